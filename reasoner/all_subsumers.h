// Every subsumption between the named concepts of a knowledge base, found
// without testing every pair: the subsumer's normal form must share one
// chosen constituent (its key) with the subsumee's, so each concept is tested
// only against the concepts keyed by a constituent of its own normal form.
// The answers are exactly those of mvr_reasoner_concept_subsumes and
// mvr_reasoner_concept_is_satisfiable.
#pragma once

#include <cstdint>

#include "containers/buffer.h"
#include "reasoner/reasoner.h"

namespace mvr {

struct ConceptGraph {
  // Every concept handle of the knowledge base (top and bottom included), by
  // index, with its normal form as the knowledge base holds it.
  Buffer<MvrEntityPtr> handles;
  Buffer<const MvrSemDesc *> forms;
  Buffer<uint8_t> unsatisfiable;
  // A digest of the sizes of each normal form's atom, negated-atom, at-least
  // and at-most components. The structural test fails on a subsumer with a
  // larger component, so two forms that subsume each other have equal sizes.
  Buffer<uint32_t> sizes;
  // The order in which concepts are tested (each index once).
  Buffer<uint32_t> visit;
  // Each concept's told subsumers among the others, by index:
  // told[told_first[i] .. told_first[i + 1]).
  Buffer<uint32_t> told_first, told;
  // For each satisfiable concept i, the indices of the other concepts whose
  // normal forms subsume its own, ascending: subsumers[first[i] .. last[i]).
  // Unsatisfiable concepts get an empty list (everything subsumes them).
  Buffer<uint32_t> first, last;
  Buffer<uint32_t> subsumers;

  uint32_t size() const { return handles.size(); }
  const uint32_t *subsumers_begin(uint32_t i) const { return subsumers.data() + first[i]; }
  const uint32_t *subsumers_end(uint32_t i) const { return subsumers.data() + last[i]; }
  // Whether concept a is in the subsumer list of concept b.
  bool subsumes(uint32_t a, uint32_t b) const;
};

// Brings every concept of the knowledge base to normal form, the concepts of
// `order` (may be null) first and in that order, and records handles, forms
// and satisfiability, and the order in which to test them. False when memory
// ran out.
bool collect_concepts(MvrReasoner *r, const MvrEntityPtrVector *order, ConceptGraph *g);

// Fills the subsumer lists of a collected graph; counts the structural tests
// in r->counters. False when memory ran out.
bool find_all_subsumers(MvrReasoner *r, ConceptGraph *g);

}  // namespace mvr
