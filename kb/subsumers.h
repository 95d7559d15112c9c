// Internal operations on the told-subsumer record (MvrSubsumers) that loading,
// unfolding and classification read back.
#pragma once

#include "marvolt.h"

namespace mvr {

constexpr uint8_t kEquivalentToExpression = MVR_SUBSUMERS_EQUIVALENT_TO_EXPRESSION;
constexpr uint8_t kNamedEquivalence = MVR_SUBSUMERS_NAMED_EQUIVALENCE;
constexpr uint8_t kToldSubsumer = MVR_SUBSUMERS_TOLD_SUBSUMER;
constexpr uint8_t kCycle = MVR_SUBSUMERS_CYCLE;

// A defined concept: equivalent to its description, without named equivalences.
inline bool is_defined(const MvrSubsumers *s) {
  return (s->flags & (kEquivalentToExpression | kNamedEquivalence)) == kEquivalentToExpression;
}

}  // namespace mvr

// True when the named-equivalence flag is set and named_equivalences holds
// concept.
bool mvr_subsumers_has_named_equivalence(const MvrSubsumers *subsumers, MvrEntityPtr concept_ptr);
// ORs source's flags into target's, then appends to target's named equivalences
// and told subsumers (each created when needed) the handles of source's that
// target lacks, in source's order. Source is unchanged; it may be target.
void mvr_subsumers_merge(MvrSubsumers *target, const MvrSubsumers *source);
// A synonym entry: named equivalences only. True exactly when the flags have the
// named-equivalence bit without the equivalent-to-expression bit,
// named_equivalences is not empty, and told_subsumers is NULL or empty.
bool mvr_subsumers_is_synonym(const MvrSubsumers *subsumers);
// Frees both vectors and clears the record.
void mvr_subsumers_release(MvrSubsumers *subsumers);
