// Loading and classifying a told-subsumer chain of 10^3, 10^4 and 10^5
// concepts: concept 100 + i (i = 1..n) has concept 100 + i - 1 as told
// subsumer and as the atom of its description, so the concept at depth d
// unfolds to d atoms. The concepts are listed deepest first, so that loading
// the first one walks the whole chain.
//
// BM_DeepChainLoad/<n>: mvr_reasoner_alloc (the provider's callbacks
// included). BM_DeepChainNormalForms/<n>: the normal form of every concept,
// root first, on a freshly loaded reasoner (unfolding conjoins the parent's
// form of d - 1 atoms into each). BM_DeepChainClassify/<n>:
// mvr_reasoner_classify on a freshly loaded reasoner. All report the time per
// concept of the chain besides the total.
//
// The normal forms of a chain of depth n hold n^2 / 2 atoms together (some
// 40 GB at 10^5), and classification needs them all: at 10^5 only loading is
// measured.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "marvolt.h"

namespace {

constexpr MvrEntityPtr kTop = 1, kBottom = 2, kBase = 100;

struct Chain {
  uint32_t n;
};

MvrVocabulary vocabulary(void *) { return {kTop, kBottom}; }

MvrEntityPtrVector *concepts(void *context) {
  const auto *g = static_cast<const Chain *>(context);
  MvrEntityPtrVector *v = vector_alloc_MvrEntityPtr();
  vector_reserve_capacity_MvrEntityPtr(v, g->n);
  for (uint32_t i = g->n; i >= 1; --i) vector_push_MvrEntityPtr(v, kBase + i);
  return v;
}

MvrSemDesc *concept_description(void *context, MvrEntityPtr c, MvrSubsumers *subsumers) {
  const auto *g = static_cast<const Chain *>(context);
  MvrSemDesc *d = mvr_sem_desc_alloc();
  if (c > kBase + 1 && c <= kBase + g->n) {
    mvr_subsumers_add_told(subsumers, c - 1);
    mvr_sem_desc_add_atom(d, c - 1);
  }
  return d;
}

MvrEntityPtrVector *no_individuals(void *) { return nullptr; }

void per_concept(benchmark::State &state, uint32_t n) {
  state.counters["ns_per_concept"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["concepts"] = n;
}

void BM_DeepChainLoad(benchmark::State &state) {
  Chain g{static_cast<uint32_t>(state.range(0))};
  MvrAxiomProvider *provider =
      mvr_axiom_provider_alloc(&g, vocabulary, concepts, concept_description, no_individuals, nullptr, nullptr);
  for (auto _ : state) {
    MvrReasoner *r = mvr_reasoner_alloc(provider);
    state.PauseTiming();
    mvr_reasoner_free(r);
    state.ResumeTiming();
  }
  mvr_axiom_provider_free(provider);
  per_concept(state, g.n);
}

void BM_DeepChainNormalForms(benchmark::State &state) {
  Chain g{static_cast<uint32_t>(state.range(0))};
  MvrAxiomProvider *provider =
      mvr_axiom_provider_alloc(&g, vocabulary, concepts, concept_description, no_individuals, nullptr, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    MvrReasoner *r = mvr_reasoner_alloc(provider);
    MvrKb *kb = mvr_reasoner_get_kb(r);
    state.ResumeTiming();
    for (uint32_t i = 1; i <= g.n; ++i) benchmark::DoNotOptimize(mvr_kb_normalized_concept(kb, kBase + i));
    state.PauseTiming();
    mvr_reasoner_free(r);
    state.ResumeTiming();
  }
  mvr_axiom_provider_free(provider);
  per_concept(state, g.n);
}

void BM_DeepChainClassify(benchmark::State &state) {
  Chain g{static_cast<uint32_t>(state.range(0))};
  MvrAxiomProvider *provider =
      mvr_axiom_provider_alloc(&g, vocabulary, concepts, concept_description, no_individuals, nullptr, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    MvrReasoner *r = mvr_reasoner_alloc(provider);
    state.ResumeTiming();
    mvr_reasoner_classify(r);
    state.PauseTiming();
    mvr_reasoner_free(r);
    state.ResumeTiming();
  }
  mvr_axiom_provider_free(provider);
  per_concept(state, g.n);
}

BENCHMARK(BM_DeepChainLoad)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepChainNormalForms)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DeepChainClassify)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
