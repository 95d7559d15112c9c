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
#include "tests/support/told_chain.h"

namespace {

using mvr::test::ToldChain;

void per_concept(benchmark::State &state, uint32_t n) {
  state.counters["ns_per_concept"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["concepts"] = n;
}

// Times `measure(reasoner)` on a freshly loaded reasoner of the chain of
// state.range(0) concepts; loading and release are outside the timing.
template <class Measure>
void on_fresh_reasoner(benchmark::State &state, Measure measure) {
  ToldChain chain(static_cast<uint32_t>(state.range(0)));
  MvrAxiomProvider *provider = chain.provider();
  for (auto _ : state) {
    state.PauseTiming();
    MvrReasoner *r = mvr_reasoner_alloc(provider);
    state.ResumeTiming();
    measure(r, chain.size());
    state.PauseTiming();
    mvr_reasoner_free(r);
    state.ResumeTiming();
  }
  mvr_axiom_provider_free(provider);
  per_concept(state, chain.size());
}

void BM_DeepChainLoad(benchmark::State &state) {
  ToldChain chain(static_cast<uint32_t>(state.range(0)));
  MvrAxiomProvider *provider = chain.provider();
  for (auto _ : state) {
    MvrReasoner *r = mvr_reasoner_alloc(provider);
    state.PauseTiming();
    mvr_reasoner_free(r);
    state.ResumeTiming();
  }
  mvr_axiom_provider_free(provider);
  per_concept(state, chain.size());
}

void BM_DeepChainNormalForms(benchmark::State &state) {
  on_fresh_reasoner(state, [](MvrReasoner *r, uint32_t n) {
    MvrKb *kb = mvr_reasoner_get_kb(r);
    for (uint32_t i = 1; i <= n; ++i) benchmark::DoNotOptimize(mvr_kb_normalized_concept(kb, ToldChain::concept_at(i)));
  });
}

void BM_DeepChainClassify(benchmark::State &state) {
  on_fresh_reasoner(state, [](MvrReasoner *r, uint32_t) { mvr_reasoner_classify(r); });
}

BENCHMARK(BM_DeepChainLoad)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepChainNormalForms)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DeepChainClassify)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
