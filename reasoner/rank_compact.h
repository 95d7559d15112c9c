// Scoring an offer's compact record (kb/offer_forms.h) against a request:
// whether it is compatible, and then the penalties of abduction (what it
// misses of the request) and of the bonus, added up exactly as
// mvr_sem_desc_is_compatible and mvr_sem_desc_abduce do (same additions,
// same order), with no allocation.
//
// The request is compiled once per call against the records' ids: per level
// (the request and each universal filler) a byte per name id (atom, negated
// atom), and per role id its at-least and at-most numbers and universal
// filler, so that each element of an offer is looked up by index. What a
// pair (offer filler, request level) gives is kept in a per-thread memo
// indexed by the filler's id, since interned fillers recur across offers.
// Incompatible offers are left to the caller (contraction).
#pragma once

#include <cstdint>

#include "kb/offer_forms.h"
#include "marvolt.h"

namespace mvr::compact {

struct Query;  // the compiled request
struct Memo;   // one thread's memo of filler pairs

// Compiles a satisfiable request in normal form against the records of
// `forms`, which must not change while the query is used. Null when memory
// runs out; a query that is not usable (a handle or role twice in one kind
// of some level) when the records cannot be scored against the request.
Query *compile(const OfferForms &forms, const MvrSemDesc *request, MvrEntityPtr bottom);
bool usable(const Query &query);
void release(Query *query);

Memo *memo_alloc();
void memo_free(Memo *memo);

// Fetches ahead what scoring the record will read first: its fillers'
// records and their memo slots.
void prefetch(const Query &query, const Memo &memo, const uint32_t *record);

// Scores an offer's record. True when the offer is compatible with the
// request, with `missing` (mvr_sem_desc_abduce(offer, request)) and `bonus`
// (mvr_sem_desc_abduce(request, offer)) penalties; false when it is not.
bool score(const Query &query, Memo &memo, const uint32_t *record, double &missing, double &bonus);

}  // namespace mvr::compact
