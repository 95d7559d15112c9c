// The told-subsumer record: additions by providers, and the merge and tests
// the knowledge base applies to it.
#include "kb/subsumers.h"

#include "containers/vector.h"

namespace {

using Handles = mvr::Vector<MvrEntityPtrVector>;

bool contains(const MvrEntityPtrVector *v, MvrEntityPtr h) {
  return v && Handles::index_of(v, h) != MVR_NOT_FOUND;
}

// Appends h to *slot, creating the vector when there is none. A failed
// allocation loses the addition.
void append(MvrEntityPtrVector **slot, MvrEntityPtr h) {
  if (!*slot) *slot = Handles::alloc();
  if (*slot) Handles::push(*slot, h);
}

void add_unique(MvrEntityPtrVector **slot, MvrEntityPtr h) {
  if (!contains(*slot, h)) append(slot, h);
}

// Appends the handles of `source` that *slot lacks; the number taken is fixed
// first, so a source that is *slot itself adds nothing.
void merge_into(MvrEntityPtrVector **slot, const MvrEntityPtrVector *source) {
  if (!source || source->count == 0) return;
  uint32_t n = source->count;
  for (uint32_t i = 0; i < n; ++i) add_unique(slot, source->storage[i]);
}

}  // namespace

extern "C" {

void mvr_subsumers_add_told(MvrSubsumers *subsumers, MvrEntityPtr concept_ptr) {
  add_unique(&subsumers->told_subsumers, concept_ptr);
}

void mvr_subsumers_add_told_aided(MvrSubsumers *subsumers, MvrEntityPtr concept_ptr, MvrEntityTable *seen) {
  if (!seen) {
    mvr_subsumers_add_told(subsumers, concept_ptr);
    return;
  }
  if (uhset_insert_MvrEntityTable(seen, concept_ptr, nullptr) == 1) append(&subsumers->told_subsumers, concept_ptr);
}

void mvr_subsumers_add_named_equivalence(MvrSubsumers *subsumers, MvrEntityPtr concept_ptr) {
  subsumers->flags |= mvr::kNamedEquivalence;
  add_unique(&subsumers->named_equivalences, concept_ptr);
}

void mvr_subsumers_mark_equivalence_with_expression(MvrSubsumers *subsumers) {
  subsumers->flags |= mvr::kEquivalentToExpression;
}

void mvr_subsumers_populate(MvrSubsumers *subsumers, MvrEntityPtrVector *told_subsumers,
                            MvrEntityPtrVector *named_equivalences, bool equivalent_to_expression) {
  if (named_equivalences && named_equivalences->count) subsumers->flags |= mvr::kNamedEquivalence;
  // One vector given for both slots: the named equivalences get a copy of it,
  // so that each slot owns its own.
  if (told_subsumers && told_subsumers == named_equivalences) named_equivalences = Handles::copy(told_subsumers);
  MvrEntityPtrVector *old_told = subsumers->told_subsumers, *old_named = subsumers->named_equivalences;
  subsumers->told_subsumers = told_subsumers;
  subsumers->named_equivalences = named_equivalences;
  // The vectors held before are freed unless the record keeps them (in
  // either slot: they may have been given back swapped).
  auto kept = [&](const MvrEntityPtrVector *v) { return v == told_subsumers || v == named_equivalences; };
  if (!kept(old_told)) Handles::free(old_told);
  if (old_named != old_told && !kept(old_named)) Handles::free(old_named);
  if (equivalent_to_expression) subsumers->flags |= mvr::kEquivalentToExpression;
}

}  // extern "C"

bool mvr_subsumers_has_named_equivalence(const MvrSubsumers *subsumers, MvrEntityPtr concept_ptr) {
  return (subsumers->flags & mvr::kNamedEquivalence) && contains(subsumers->named_equivalences, concept_ptr);
}

void mvr_subsumers_merge(MvrSubsumers *target, const MvrSubsumers *source) {
  target->flags |= source->flags;
  merge_into(&target->named_equivalences, source->named_equivalences);
  merge_into(&target->told_subsumers, source->told_subsumers);
}

bool mvr_subsumers_is_synonym(const MvrSubsumers *subsumers) {
  return (subsumers->flags & (mvr::kEquivalentToExpression | mvr::kNamedEquivalence)) == mvr::kNamedEquivalence &&
         subsumers->named_equivalences && subsumers->named_equivalences->count > 0 &&
         (!subsumers->told_subsumers || subsumers->told_subsumers->count == 0);
}

void mvr_subsumers_release(MvrSubsumers *subsumers) {
  Handles::free(subsumers->named_equivalences);
  Handles::free(subsumers->told_subsumers);
  *subsumers = {};
}
