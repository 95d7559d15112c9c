// Matchmaking on descriptions: abduction and compatibility of realistic
// supply/demand pairs, and ranking a catalogue of offers against one request.
//
// Counters: allocs/call is the number of allocation calls per operation
// (mvr::mem_alloc_calls); offers/s in the ranking loop is items_per_second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "containers/alloc.h"
#include "marvolt.h"

namespace {

using bench_support::Desc;
using bench_support::report_allocations;

constexpr MvrEntityPtr kBottom = 0xB0770B;

// Handles: concepts from 1, roles from 10001.
constexpr MvrEntityPtr concept_handle(uint32_t i) { return 1 + i; }
constexpr MvrEntityPtr role_handle(uint32_t i) { return 10001 + i; }

void add_filler(MvrSemDesc *d, MvrEntityPtr role, std::initializer_list<MvrEntityPtr> atoms, MvrEntityPtr number_role,
                uint32_t at_least) {
  Desc f;
  for (MvrEntityPtr a : atoms) mvr_sem_desc_add_atom(f.d, a);
  if (at_least) mvr_sem_desc_add_gt(f.d, number_role, at_least);
  mvr_sem_desc_add_uv(d, role, f.d);
}

// An apartment request: what it must be, must not be, how many rooms, at most
// how many floors, and what its kitchen and neighbourhood must offer.
Desc make_request() {
  Desc r;
  for (uint32_t c : {3u, 17u, 42u, 8u}) mvr_sem_desc_add_atom(r.d, concept_handle(c));
  for (uint32_t c : {5u, 61u}) mvr_sem_desc_add_neg(r.d, concept_handle(c));
  mvr_sem_desc_add_gt(r.d, role_handle(0), 3);  // rooms
  mvr_sem_desc_add_gt(r.d, role_handle(1), 1);  // balconies
  mvr_sem_desc_add_lt(r.d, role_handle(2), 4);  // floors
  mvr_sem_desc_add_lt(r.d, role_handle(3), 2);  // flatmates
  add_filler(r.d, role_handle(4), {concept_handle(90), concept_handle(91)}, role_handle(7), 2);
  add_filler(r.d, role_handle(5), {concept_handle(95)}, 0, 0);
  mvr_sem_desc_normalize(r.d, kBottom);
  return r;
}

// A matching but incomplete offer: a few demanded atoms and many others,
// weaker numbers, one of the two fillers.
Desc make_offer() {
  Desc o;
  for (uint32_t c : {3u, 11u, 42u, 12u, 13u, 14u, 15u, 16u}) mvr_sem_desc_add_atom(o.d, concept_handle(c));
  for (uint32_t c : {5u, 70u, 71u}) mvr_sem_desc_add_neg(o.d, concept_handle(c));
  mvr_sem_desc_add_gt(o.d, role_handle(0), 2);
  mvr_sem_desc_add_gt(o.d, role_handle(6), 1);
  mvr_sem_desc_add_lt(o.d, role_handle(2), 6);
  add_filler(o.d, role_handle(4), {concept_handle(90), concept_handle(93)}, role_handle(7), 1);
  mvr_sem_desc_normalize(o.d, kBottom);
  return o;
}

// An offer that provides everything the request asks for.
Desc make_full_offer(const Desc &request) {
  Desc o = make_offer();
  mvr_sem_desc_add(o.d, request.d);
  mvr_sem_desc_normalize(o.d, kBottom);
  return o;
}

// Random offers over the request's vocabulary: 100 concepts, 8 roles.
class OfferGenerator {
 public:
  explicit OfferGenerator(uint64_t seed) : rng_(seed) {}

  Desc next() {
    Desc o;
    fill(o.d, 0);
    mvr_sem_desc_normalize(o.d, kBottom);
    return o;
  }

 private:
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

  void fill(MvrSemDesc *d, int depth) {
    for (uint32_t i = 3 + below(8); i > 0; --i) mvr_sem_desc_add_atom(d, concept_handle(below(100)));
    for (uint32_t i = below(4); i > 0; --i) mvr_sem_desc_add_neg(d, concept_handle(below(100)));
    for (uint32_t i = below(3); i > 0; --i) mvr_sem_desc_add_gt(d, role_handle(below(8)), 1 + below(5));
    for (uint32_t i = below(3); i > 0; --i) mvr_sem_desc_add_lt(d, role_handle(below(8)), 1 + below(8));
    if (depth > 0) return;
    for (uint32_t i = below(3); i > 0; --i) {
      Desc f;
      fill(f.d, depth + 1);
      mvr_sem_desc_add_uv(d, role_handle(4 + below(4)), f.d);
    }
  }

  std::mt19937_64 rng_;
};

// Abduces `demand` against `supply` once per iteration, freeing the result.
void run_abduction(benchmark::State &state, const MvrSemDesc *supply, const MvrSemDesc *demand) {
  uint64_t before = mvr::mem_alloc_calls();
  for (auto _ : state) {
    MvrAbductionResult r = mvr_sem_desc_abduce(supply, demand);
    benchmark::DoNotOptimize(r.penalty);
    mvr_sem_desc_free(r.hypothesis);
  }
  report_allocations(state, before, 1);
}

void BM_Abduce(benchmark::State &state) {
  Desc request = make_request(), offer = make_offer();
  run_abduction(state, offer.d, request.d);
}
BENCHMARK(BM_Abduce);

void BM_AbduceFullMatch(benchmark::State &state) {
  Desc request = make_request();
  Desc offer = make_full_offer(request);
  run_abduction(state, offer.d, request.d);
}
BENCHMARK(BM_AbduceFullMatch);

void BM_AbduceEmptySupply(benchmark::State &state) {
  Desc request = make_request(), empty;
  run_abduction(state, empty.d, request.d);
}
BENCHMARK(BM_AbduceEmptySupply);

void BM_MaxPenalty(benchmark::State &state) {
  Desc request = make_request();
  for (auto _ : state) benchmark::DoNotOptimize(mvr_sem_desc_abduction_max_penalty(request.d));
}
BENCHMARK(BM_MaxPenalty);

void BM_Compatible(benchmark::State &state) {
  Desc request = make_request(), offer = make_offer();
  uint64_t before = mvr::mem_alloc_calls();
  for (auto _ : state) benchmark::DoNotOptimize(mvr_sem_desc_is_compatible(offer.d, request.d, kBottom));
  report_allocations(state, before, 1);
}
BENCHMARK(BM_Compatible);

void BM_CompatibleClash(benchmark::State &state) {
  Desc request = make_request(), offer = make_offer();
  mvr_sem_desc_add_lt(offer.d, role_handle(0), 1);  // fewer rooms than demanded
  mvr_sem_desc_normalize(offer.d, kBottom);
  for (auto _ : state) benchmark::DoNotOptimize(mvr_sem_desc_is_compatible(offer.d, request.d, kBottom));
}
BENCHMARK(BM_CompatibleClash);

// Abduces the request against every offer of a catalogue and sorts the
// offers by penalty, best first.
void BM_RankOffers(benchmark::State &state) {
  const size_t n = static_cast<size_t>(state.range(0));
  Desc request = make_request();
  OfferGenerator generate(42);
  std::vector<Desc> offers;
  offers.reserve(n);
  for (size_t i = 0; i < n; ++i) offers.push_back(generate.next());
  std::vector<std::pair<double, uint32_t>> ranking(n);
  uint64_t before = mvr::mem_alloc_calls();
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) {
      MvrAbductionResult r = mvr_sem_desc_abduce(offers[i].d, request.d);
      ranking[i] = {r.penalty, static_cast<uint32_t>(i)};
      mvr_sem_desc_free(r.hypothesis);
    }
    std::sort(ranking.begin(), ranking.end());
    benchmark::DoNotOptimize(ranking.data());
  }
  report_allocations(state, before, static_cast<double>(n));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}
BENCHMARK(BM_RankOffers)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
