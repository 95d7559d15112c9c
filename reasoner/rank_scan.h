// Scoring offers against one request without building descriptions.
//
// The request is compiled once per ranking call: per level (the request and
// each universal filler, recursively) its components, the normal forms of its
// atoms with what contraction asks of them (which atoms each atom subsumes,
// which atoms imply each number restriction, which constituents each atom's
// normal form touches), its maximum penalty and whether its names are closed
// under unfolding. An offer is then scored by walking its normal form against
// the compiled request: compatibility, the penalties of abduction, bonus and
// contraction are added up exactly as the services add them (same additions,
// same order), and what contraction keeps is a cut of the request (removal
// bits per level) instead of a new description. Scoring reads only the
// offer, the compiled request and the thread's own cut storage: it neither
// allocates nor writes shared state, so several threads may score at once.
//
// Where contraction goes on to repair what it keeps against the terminology
// (a name kept whose definition still clashes), the repair runs on the cut
// too (rank_repair.h); where the request or the terminology has a shape it
// cannot follow there, the offer is left to the services.
#pragma once

#include <cstdint>

#include "marvolt.h"

namespace mvr::scan {

struct Request;  // the compiled request
struct Cuts;     // one thread's storage for what contraction takes away

// The penalties of one consistent offer, as the services give them.
struct Penalties {
  MvrRankStatus status;  // COMPATIBLE or INCOMPATIBLE
  double missing, give_up, bonus;
};

// Compiles a satisfiable request in normal form against the reasoner's
// knowledge base (normalizing the concepts its atoms name, in place); null
// when memory runs out.
Request *compile(MvrReasoner *reasoner, const MvrSemDesc *request);
void release(Request *request);

Cuts *cuts_alloc(const Request *request);
void cuts_free(Cuts *cuts);

// Scores `offer`, a satisfiable normal form with both marks set; with
// `incompatible`, the caller knows it is not compatible with the request.
// False when only the services can score it.
bool score(const Request &request, Cuts &cuts, const MvrSemDesc *offer, Penalties &out, bool incompatible = false);

// The penalty of mvr_sem_desc_abduce(supply, demand), without building the
// hypothesis.
double abduction_penalty(const MvrSemDesc *supply, const MvrSemDesc *demand);

}  // namespace mvr::scan
