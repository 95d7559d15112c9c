// The entity set against std::unordered_set and absl::flat_hash_set: building
// a set of random handles, and looking up handles that are present (hit) or
// absent (miss). Each benchmark reports the time per operation ("per_op").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_set>
#include <vector>

#include "containers/alloc.h"
#include "containers/entity_table.h"
#include "marvolt.h"

#if MARVOLT_HAVE_ABSL
#include "absl/container/flat_hash_set.h"
#endif

namespace {

struct MarvoltSet {
  MvrEntityTable *set = uhset_alloc_MvrEntityTable();
  MarvoltSet() = default;
  MarvoltSet(const MarvoltSet &) = delete;
  ~MarvoltSet() { uhash_free_MvrEntityTable(set); }
  void insert(uint64_t k) { uhset_insert_MvrEntityTable(set, k, nullptr); }
  bool contains(uint64_t k) const { return uhash_get_MvrEntityTable(set, k) != MVR_NOT_FOUND; }
};

// The same table through the inline template the engine itself uses.
struct MarvoltInlineSet : MarvoltSet {
  bool contains(uint64_t k) const { return mvr::EntityTable::find(set, k) != MVR_NOT_FOUND; }
};

struct StdSet {
  std::unordered_set<uint64_t> set;
  void insert(uint64_t k) { set.insert(k); }
  bool contains(uint64_t k) const { return set.find(k) != set.end(); }
};

#if MARVOLT_HAVE_ABSL
struct AbslSet {
  absl::flat_hash_set<uint64_t> set;
  void insert(uint64_t k) { set.insert(k); }
  bool contains(uint64_t k) const { return set.contains(k); }
};
#endif

// n random handles from a fixed seed; different seeds give disjoint sets in
// practice (64-bit values).
std::vector<uint64_t> random_handles(size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<uint64_t> keys(n);
  for (uint64_t &k : keys) k = rng();
  return keys;
}

void report_per_op(benchmark::State &state, size_t n) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
  state.counters["per_op"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

template <class Set>
void BM_Insert(benchmark::State &state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::vector<uint64_t> keys = random_handles(n, 1);
  uint64_t allocations = 0;
  for (auto _ : state) {
    Set set;
    uint64_t before = mvr::mem_alloc_calls();
    for (uint64_t k : keys) set.insert(k);
    allocations += mvr::mem_alloc_calls() - before;
    benchmark::DoNotOptimize(set);
  }
  report_per_op(state, n);
  state.counters["engine_allocs_per_op"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations() * n);
}

// Looks up every handle of `probes` (in an order unrelated to insertion) in a
// set holding the n handles of seed 1.
template <class Set>
void lookup(benchmark::State &state, const std::vector<uint64_t> &probes, bool expect_found) {
  const size_t n = static_cast<size_t>(state.range(0));
  Set set;
  for (uint64_t k : random_handles(n, 1)) set.insert(k);
  size_t found = 0;
  for (auto _ : state) {
    for (uint64_t k : probes) found += set.contains(k);
    benchmark::DoNotOptimize(found);
  }
  if (found != (expect_found ? probes.size() * state.iterations() : 0)) state.SkipWithError("wrong lookup result");
  report_per_op(state, probes.size());
}

template <class Set>
void BM_LookupHit(benchmark::State &state) {
  std::vector<uint64_t> probes = random_handles(static_cast<size_t>(state.range(0)), 1);
  std::shuffle(probes.begin(), probes.end(), std::mt19937_64(3));
  lookup<Set>(state, probes, true);
}

template <class Set>
void BM_LookupMiss(benchmark::State &state) {
  lookup<Set>(state, random_handles(static_cast<size_t>(state.range(0)), 2), false);
}

#define MVR_SIZES ->Arg(1000)->Arg(100000)->Arg(1000000)
#if MARVOLT_HAVE_ABSL
#define MVR_ABSL_BENCHMARK(op) BENCHMARK_TEMPLATE(op, AbslSet) MVR_SIZES;
#else
#define MVR_ABSL_BENCHMARK(op)
#endif
#define MVR_SET_BENCHMARKS(op)                 \
  BENCHMARK_TEMPLATE(op, MarvoltSet) MVR_SIZES; \
  BENCHMARK_TEMPLATE(op, MarvoltInlineSet) MVR_SIZES; \
  BENCHMARK_TEMPLATE(op, StdSet) MVR_SIZES;     \
  MVR_ABSL_BENCHMARK(op)

MVR_SET_BENCHMARKS(BM_Insert)
MVR_SET_BENCHMARKS(BM_LookupHit)
MVR_SET_BENCHMARKS(BM_LookupMiss)

}  // namespace

BENCHMARK_MAIN();
