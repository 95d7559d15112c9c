// Compact copies of the individuals' normal forms, for scans that read many
// of them in a row (the ranking).
//
// One record per individual whose stored description is in normal form, in
// one contiguous array, made before a scan (mvr::offer_forms_refresh) for
// the individuals loaded or normalized since the last one; names and roles
// are replaced by dense ids (so a scan looks them up by index), and universal
// fillers are interned: equal fillers are one record, named by its position
// (the filler id). A filler's record is written where it is first met, just
// before the record that names it, so a scan reads the records of fillers
// met once in the same pass as the offers'. An entry links to its record
// through MvrIndividualEntry::form. The link is dropped when the individual
// is loaded again, unloaded, or its stored description is normalized again
// by the knowledge base, so a linked record always says what the stored
// normal form says (stored descriptions are never edited in place).
//
// Records are written only on the thread that owns the knowledge base, never
// during a scan; reading them writes nothing, so any number of threads may
// read at once.
#pragma once

#include <cstdint>
#include <cstring>

#include "containers/buffer.h"
#include "marvolt.h"

struct MvrIndividualEntry;

namespace mvr {

constexpr uint32_t kNoFormId = 0xFFFFFFFFu;

// The head of a record; its arrays follow it, in 32-bit words: atom ids,
// negated atom ids, at-least (role id, number) pairs, at-most pairs,
// universal (role id, filler id) pairs, each in the description's order.
// Records start at any word, so the head holds its double as two words.
struct FormHead {
  uint8_t n[5];                 // elements per kind: atoms, negations, at-least, at-most, universal
  uint8_t flags;                // kFormBottom, kFormZeroAtMost
  uint16_t words;               // of the whole record, head included
  uint32_t max_penalty_bits[2]; // mvr_sem_desc_abduction_max_penalty of the description
};
static_assert(sizeof(FormHead) == 16 && alignof(FormHead) == 4, "a record head is four words");

constexpr uint8_t kFormBottom = 1;      // the first atom is the bottom handle
constexpr uint8_t kFormZeroAtMost = 2;  // some at-most number is 0
constexpr uint8_t kFormShared = 4;      // an interned filler named by more than one record

inline constexpr uint32_t kFormHeadWords = sizeof(FormHead) / 4;

inline FormHead form_head(const uint32_t *record) {
  FormHead h;
  std::memcpy(&h, record, sizeof h);
  return h;
}
inline double form_max_penalty(const FormHead &h) {
  double p;
  std::memcpy(&p, h.max_penalty_bits, sizeof p);
  return p;
}
inline uint32_t form_constituents(const FormHead &h) {
  return uint32_t{h.n[0]} + h.n[1] + h.n[2] + h.n[3] + h.n[4];
}
// The first word of kind k's array (pairs count two words each).
inline const uint32_t *form_array(const uint32_t *record, uint32_t k) {
  const FormHead h = form_head(record);
  uint32_t at = kFormHeadWords;
  for (uint32_t i = 0; i < k; ++i) at += i < 2 ? h.n[i] : 2u * h.n[i];
  return record + at;
}

// What a scan needs of one bucket of the individuals' table without reading
// its entry: the entry's record (offset + 1, 0 when none) and type (0 for a
// bucket without an individual).
struct FormSlot {
  uint32_t form;
  uint8_t type;
};

struct OfferForms {
  MvrEntityTable *names = nullptr;    // atom or negated handle -> id + 1
  MvrEntityTable *roles = nullptr;    // role handle -> id + 1
  MvrEntityTable *interned = nullptr; // content hash -> filler id + 1
  uint32_t name_count = 0, role_count = 0;
  Buffer<uint32_t> records;  // the individuals' and the interned fillers' records
  Buffer<FormSlot> slots;    // per bucket of the individuals' table, while not stale
  uint64_t live = 0;         // words of the records entries link to
  uint64_t dead = 0;         // words of the individuals' records no entry links to any more
  uint64_t linked = 0;       // entries linked
  bool stale = true;         // an individual may have no record it could have
};

// The knowledge base's forms, made empty on first use; null when memory runs
// out.
OfferForms *offer_forms_of(MvrKb *kb);
void offer_forms_free(OfferForms *forms);

// Before a scan: links every individual whose stored description is a
// satisfiable normal form (both marks) to a record of it, unless it has one,
// and fills the slots, unless nothing changed since the last call. When most
// of the records are no longer linked, the records start again first. False
// when memory ran out (the next call tries again). Some descriptions get no record (more than
// 255 elements of a kind, a handle or role twice in one kind): a scan reads
// them themselves.
bool offer_forms_refresh(MvrKb *kb);

// Drops the entry's link: its description is about to change or go.
void offer_forms_unlink(MvrKb *kb, MvrIndividualEntry *entry);
// An individual was loaded or retyped, or its description was normalized.
void offer_forms_touch(MvrKb *kb);

// The id of a name or role, or kNoFormId when no record uses it.
uint32_t offer_forms_name_id(const OfferForms &forms, MvrEntityPtr name);
uint32_t offer_forms_role_id(const OfferForms &forms, MvrEntityPtr role);

// Bytes of the records per linked entry (0 when none is linked).
double offer_forms_bytes_per_offer(const MvrKb *kb);

}  // namespace mvr
