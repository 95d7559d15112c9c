// The knowledge base model: what the axiom provider told, one entry per
// concept and one per individual, with the vocabulary and the flags that
// summarise the terminology.
//
// Ownership: the knowledge base owns every entry, the entries' descriptions
// (fillers included) and the vectors of their told-subsumer records. After the
// terminology is loaded, concepts told equivalent share one entry: several
// handles of `concepts` map to the same MvrConceptEntry, which is freed once.
// Both maps are walked in bucket order, the order of every list reported from
// them.
#pragma once

#include <cstdint>

#include "kb/subsumers.h"
#include "marvolt.h"

namespace mvr {
struct OfferForms;
}

struct MvrConceptEntry {
  MvrSemDesc *description;  // told description; unfolded and normalized in place later
  MvrSubsumers subsumers;   // flags and the two adopted vectors
  // Language bits (kKbAtLeast, kKbAtMost, kKbNegation, kKbBottomAtom) of
  // everything the concept unfolds to, recorded at the end of loading; all
  // bits until then. Classification tests satisfiability from them.
  uint8_t unfolds_to;
  // Constituents the normal form had reached when it passed the size limit,
  // its description then emptied; 0 while it has not.
  uint64_t too_large;
};

struct MvrIndividualEntry {
  MvrSemDesc *description;
  uint8_t type;  // kind bits chosen by the host; the base gives them no meaning
  uint64_t too_large;  // as for concepts
  uint32_t form;       // its compact record in kb->offer_forms, + 1; 0 when none (kb/offer_forms.h)
};

struct MvrKb {
  uint8_t flags;  // mvr::kKb* bits, set while the terminology is loaded
  MvrVocabulary vocabulary;
  MvrEntityTable *concepts;     // map: concept handle -> MvrConceptEntry *
  MvrEntityTable *individuals;  // map: individual handle -> MvrIndividualEntry *
  uint64_t max_normal_form;     // bound on the constituents of one normal form
  // The reason of the most recent normal-form request; its kind, when not
  // MVR_FAILURE_NONE, also tells an unfolding under way to stop.
  MvrFailure failure;
  uint32_t requests;  // calls under way that make normal-form requests (mvr::RequestScope)
  mvr::OfferForms *offer_forms;  // compact records of the individuals; null until a scan needs them
  // The names the terminology negates (kb/negations.h), their normal forms
  // once computed (borrowed), and whether those are not computed (0), under
  // way (1) or ready (2).
  MvrEntityPtrVector *negated;
  MvrSemDesc **negated_forms;
  uint8_t negated_state;
  // Whether the ranking scan may repair contraction's K itself (no told
  // cycle, every concept's normal form closed under unfolding): not known
  // (0), yes (1), no (2).
  uint8_t repairable;
};

namespace mvr {

// Flag bits of MvrKb.
constexpr uint8_t kKbTopDescription = 0x01;    // the top concept's normal form is not empty
constexpr uint8_t kKbBottomEquivalence = 0x02; // some named concept is told equivalent to bottom
constexpr uint8_t kKbAtLeast = 0x04;           // a told description has an at-least restriction
constexpr uint8_t kKbAtMost = 0x08;            // ... an at-most restriction
constexpr uint8_t kKbNegation = 0x10;          // ... a negated atom (all at any filler depth)
constexpr uint8_t kKbLarge = 0x20;             // the provider listed more than kKbLargeConcepts
constexpr uint8_t kKbBottomAtom = 0x40;        // a told description names the bottom concept
// The language bits, which a description can have as well as the base.
constexpr uint8_t kKbLanguage = kKbAtLeast | kKbAtMost | kKbNegation | kKbBottomAtom;
constexpr uint32_t kKbLargeConcepts = 100000;

// One call that makes normal-form requests, for as long as it runs: the
// outermost one clears the last failure, nested ones keep it, so that the
// first failure of a call stays readable after it and stops its other
// requests.
class RequestScope {
 public:
  explicit RequestScope(MvrKb *kb) : kb_(kb) {
    if (kb_->requests++ == 0) kb_->failure = {};
  }
  ~RequestScope() { --kb_->requests; }
  RequestScope(const RequestScope &) = delete;
  RequestScope &operator=(const RequestScope &) = delete;
  bool failed() const { return kb_->failure.kind != MVR_FAILURE_NONE; }

 private:
  MvrKb *kb_;
};

}  // namespace mvr

// A knowledge base with clear flags, the vocabulary and two empty maps; NULL
// when memory runs out (nothing leaked).
MvrKb *mvr_kb_alloc(MvrVocabulary vocabulary);
// Frees every concept entry once, however many handles share it, then every
// individual entry, both maps and the record. NULL is ignored.
void mvr_kb_free(MvrKb *kb);

// Whether the current call stopped at the size limit: its later requests
// fail at once, and it gives its failure result.
inline bool mvr_kb_request_failed(const MvrKb *kb) { return kb->failure.kind != MVR_FAILURE_NONE; }
// Starts a call that reports its failure in the record but holds no request
// scope through the host's callbacks: the outermost call clears the record.
inline void mvr_kb_begin_call(MvrKb *kb) {
  if (kb->requests == 0) kb->failure = {};
}
// Records exhausted memory as the call's failure, unless it has one already
// (the size limit, which is the cause to report).
inline void mvr_kb_fail_out_of_memory(MvrKb *kb) {
  if (kb->failure.kind == MVR_FAILURE_NONE) kb->failure = {MVR_FAILURE_OUT_OF_MEMORY, MVR_FAILURE_SUBJECT_NONE, 0, 0, 0};
}
// Records that the normal form of `entity` (of the given subject kind) passed
// the limit with `size` constituents.
void mvr_kb_fail_too_large(MvrKb *kb, int32_t subject, MvrEntityPtr entity, uint64_t size);

// The entry of a concept or individual, or NULL when the handle has none.
MvrConceptEntry *mvr_kb_find_concept(const MvrKb *kb, MvrEntityPtr concept_ptr);
MvrIndividualEntry *mvr_kb_find_individual(const MvrKb *kb, MvrEntityPtr individual);

// A new entry adopting description and the record's vectors; NULL when memory
// runs out, after freeing what it would have adopted.
MvrConceptEntry *mvr_kb_concept_entry_alloc(MvrSemDesc *description, MvrSubsumers subsumers);
// Frees the description, both vectors and the entry. NULL is ignored. Remove or
// re-map every handle mapping to the entry first.
void mvr_kb_concept_entry_free(MvrConceptEntry *entry);
// Creates an entry as above and maps concept to it, which must not have one
// yet. Returns the entry, or NULL when memory runs out (everything it would have
// adopted is freed).
MvrConceptEntry *mvr_kb_add_concept_entry(MvrKb *kb, MvrEntityPtr concept_ptr, MvrSemDesc *description,
                                          MvrSubsumers subsumers);

// True when the concept has an entry with the cycle flag.
bool mvr_kb_concept_is_cyclic(const MvrKb *kb, MvrEntityPtr concept_ptr);
// Sets the cycle flag of the concept's entry and returns it; NULL (nothing set)
// when the concept has no entry.
MvrConceptEntry *mvr_kb_mark_cyclic(MvrKb *kb, MvrEntityPtr concept_ptr);
// Some named concept is told equivalent to the bottom concept.
bool mvr_kb_has_bottom_equivalents(const MvrKb *kb);
// No told description can clash: not (at-least and at-most), no bottom
// equivalence, no negation, no description naming bottom.
bool mvr_kb_is_clash_free(const MvrKb *kb);

// The language bits (kKbLanguage) of a description at any filler depth: its
// negated atoms, number restrictions and an atom that is `bottom`.
uint8_t mvr_kb_language_of(const MvrSemDesc *description, MvrEntityPtr bottom);
// Whether language bits allow a clash: a negation, the bottom atom, or both
// kinds of number restrictions.
bool mvr_kb_language_may_clash(uint8_t bits);
// Whether the concept's normal form may be unsatisfiable, judged from what it
// unfolds to (true for a handle without an entry only when it is bottom).
bool mvr_kb_concept_may_clash(const MvrKb *kb, MvrEntityPtr concept_ptr);
