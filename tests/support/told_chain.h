// An axiom provider for a chain of told subsumers, C1 above C2 above ... Cn,
// each concept's description the atom of the one above it, listed deepest
// first: the deepest hierarchy there is, for loading on a small stack and for
// the cost of depth. Header only, so that benchmarks can use it too.
#pragma once

#include <cstdint>

#include "marvolt.h"

namespace mvr::test {

class ToldChain {
 public:
  static constexpr MvrEntityPtr kTop = 1, kBottom = 2, kBase = 100;

  explicit ToldChain(uint32_t n) : n_(n) {}
  uint32_t size() const { return n_; }
  // The concept at depth i, 1 for the root.
  static MvrEntityPtr concept_at(uint32_t i) { return kBase + i; }

  // A new provider reading this chain, which must outlive it; release it with
  // mvr_axiom_provider_free.
  MvrAxiomProvider *provider() {
    return mvr_axiom_provider_alloc(this, vocabulary, concepts, description, no_individuals, nullptr, nullptr);
  }

 private:
  static MvrVocabulary vocabulary(void *) { return {kTop, kBottom}; }

  static MvrEntityPtrVector *concepts(void *context) {
    const auto *g = static_cast<const ToldChain *>(context);
    MvrEntityPtrVector *v = vector_alloc_MvrEntityPtr();
    vector_reserve_capacity_MvrEntityPtr(v, g->n_);
    for (uint32_t i = g->n_; i >= 1; --i) vector_push_MvrEntityPtr(v, concept_at(i));
    return v;
  }

  static MvrSemDesc *description(void *context, MvrEntityPtr c, MvrSubsumers *subsumers) {
    const auto *g = static_cast<const ToldChain *>(context);
    MvrSemDesc *d = mvr_sem_desc_alloc();
    if (c > concept_at(1) && c <= concept_at(g->n_)) {
      mvr_subsumers_add_told(subsumers, c - 1);
      mvr_sem_desc_add_atom(d, c - 1);
    }
    return d;
  }

  static MvrEntityPtrVector *no_individuals(void *) { return nullptr; }

  uint32_t n_;
};

}  // namespace mvr::test
