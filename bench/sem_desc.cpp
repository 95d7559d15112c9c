// Descriptions: copy+free, merge, normalization and structural subsumption of a
// realistic description (8 atoms, 2 negated atoms, 3 at-least, 3 at-most and
// 2 universal restrictions, fillers nested two deep), in ns per call with
// allocation calls per call.
#include <benchmark/benchmark.h>

#include <vector>

#include "containers/alloc.h"
#include "description/sem_desc.h"
#include "marvolt.h"

namespace {

constexpr MvrEntityPtr kBottom = 0xB0770B;

// A leaf filler: 2 atoms and a negated atom.
MvrSemDesc *leaf(MvrEntityPtr base) {
  MvrSemDesc *d = mvr_sem_desc_alloc();
  mvr_sem_desc_add_atom(d, base + 1);
  mvr_sem_desc_add_atom(d, base + 2);
  mvr_sem_desc_add_neg(d, base + 3);
  return d;
}

// A first-level filler: 4 atoms, a negated atom, one number restriction of
// each kind and a universal restriction over a leaf.
MvrSemDesc *middle(MvrEntityPtr base) {
  MvrSemDesc *d = mvr_sem_desc_alloc();
  for (MvrEntityPtr i = 1; i <= 4; ++i) mvr_sem_desc_add_atom(d, base + i);
  mvr_sem_desc_add_neg(d, base + 5);
  mvr_sem_desc_add_gt(d, 2001, 1);
  mvr_sem_desc_add_lt(d, 2002, 3);
  MvrSemDesc *f = leaf(base + 10);
  mvr_sem_desc_add_uv(d, 2003, f);
  mvr_sem_desc_free(f);
  return d;
}

// The realistic description, built with the testing additions.
MvrSemDesc *realistic(MvrEntityPtr base = 0) {
  MvrSemDesc *d = mvr_sem_desc_alloc();
  for (MvrEntityPtr i = 1; i <= 8; ++i) mvr_sem_desc_add_atom(d, base + i);
  mvr_sem_desc_add_neg(d, base + 9);
  mvr_sem_desc_add_neg(d, base + 10);
  for (MvrEntityPtr r = 1001; r <= 1003; ++r) mvr_sem_desc_add_gt(d, r, 1 + static_cast<uint32_t>(r % 3));
  for (MvrEntityPtr r = 1002; r <= 1004; ++r) mvr_sem_desc_add_lt(d, r, 4);
  for (MvrEntityPtr r = 1005; r <= 1006; ++r) {
    MvrSemDesc *f = middle(base + 100 * r);
    mvr_sem_desc_add_uv(d, r, f);
    mvr_sem_desc_free(f);
  }
  return d;
}

void report_allocations(benchmark::State &state, uint64_t calls) {
  state.counters["allocs/call"] =
      benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
}

void BM_CopyFree(benchmark::State &state) {
  MvrSemDesc *d = realistic();
  uint64_t before = mvr::mem_alloc_calls();
  for (auto _ : state) {
    MvrSemDesc *c = mvr_sem_desc_copy(d);
    benchmark::DoNotOptimize(c);
    mvr_sem_desc_free(c);
  }
  report_allocations(state, mvr::mem_alloc_calls() - before);
  mvr_sem_desc_free(d);
}
BENCHMARK(BM_CopyFree);

// Normalizes fresh copies of `source`, made in batches outside the timing;
// one iteration normalizes a whole batch. "time/call" is the time of one
// normalization; only the normalization's own allocations are counted.
void normalize_batches(benchmark::State &state, const MvrSemDesc *source) {
  constexpr size_t kBatch = 256;
  std::vector<MvrSemDesc *> batch;
  uint64_t calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < kBatch; ++i) batch.push_back(mvr_sem_desc_copy(source));
    uint64_t before = mvr::mem_alloc_calls();
    state.ResumeTiming();
    for (MvrSemDesc *d : batch) benchmark::DoNotOptimize(mvr_sem_desc_normalize(d, kBottom));
    state.PauseTiming();
    calls += mvr::mem_alloc_calls() - before;
    for (MvrSemDesc *d : batch) mvr_sem_desc_free(d);
    batch.clear();
    state.ResumeTiming();
  }
  state.counters["time/call"] = benchmark::Counter(
      static_cast<double>(kBatch), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["allocs/call"] = benchmark::Counter(static_cast<double>(calls) / kBatch,
                                                     benchmark::Counter::kAvgIterations);
}

// Merging a description into an equal one: every constituent and filler is
// looked up and nothing changes, so no allocation hides the cost of the walk.
void BM_MergeUnchanged(benchmark::State &state) {
  MvrSemDesc *d = realistic();
  MvrSemDesc *o = realistic();
  uint64_t before = mvr::mem_alloc_calls();
  for (auto _ : state) benchmark::DoNotOptimize(mvr_sem_desc_add(d, o));
  report_allocations(state, mvr::mem_alloc_calls() - before);
  mvr_sem_desc_free(o);
  mvr_sem_desc_free(d);
}
BENCHMARK(BM_MergeUnchanged);

// Merging a description with other atoms and the same roles into a fresh
// copy of the realistic one: fillers merge, every component grows. The
// copies are made in batches outside the timing.
void BM_MergeGrowing(benchmark::State &state) {
  constexpr size_t kBatch = 256;
  MvrSemDesc *d = realistic();
  MvrSemDesc *o = realistic(50);
  std::vector<MvrSemDesc *> batch;
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < kBatch; ++i) batch.push_back(mvr_sem_desc_copy(d));
    state.ResumeTiming();
    for (MvrSemDesc *t : batch) benchmark::DoNotOptimize(mvr_sem_desc_add(t, o));
    state.PauseTiming();
    for (MvrSemDesc *t : batch) mvr_sem_desc_free(t);
    batch.clear();
    state.ResumeTiming();
  }
  state.counters["time/call"] = benchmark::Counter(
      static_cast<double>(kBatch), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  mvr_sem_desc_free(o);
  mvr_sem_desc_free(d);
}
BENCHMARK(BM_MergeGrowing);

// A description already in normal form but without the mark (a copy): the
// full work runs, and nothing is allocated.
void BM_NormalizeInNormalForm(benchmark::State &state) {
  MvrSemDesc *d = realistic();
  mvr_sem_desc_normalize(d, kBottom);
  normalize_batches(state, d);
  mvr_sem_desc_free(d);
}
BENCHMARK(BM_NormalizeInNormalForm);

// An unsatisfiable one: a clash deep in the second filler rewrites it.
void BM_NormalizeClash(benchmark::State &state) {
  MvrSemDesc *d = realistic();
  mvr_sem_desc_add_gt(d, 1006, 1);
  MvrSemDesc *clash = mvr_sem_desc_alloc();
  mvr_sem_desc_add_atom(clash, 42);
  mvr_sem_desc_add_neg(clash, 42);
  mvr_sem_desc_add_uv(d, 1006, clash);
  mvr_sem_desc_free(clash);
  normalize_batches(state, d);
  mvr_sem_desc_free(d);
}
BENCHMARK(BM_NormalizeClash);

// Marked normalized: one bit test.
void BM_NormalizeMarked(benchmark::State &state) {
  MvrSemDesc *d = realistic();
  mvr_sem_desc_normalize(d, kBottom);
  uint64_t before = mvr::mem_alloc_calls();
  for (auto _ : state) benchmark::DoNotOptimize(mvr_sem_desc_normalize(d, kBottom));
  report_allocations(state, mvr::mem_alloc_calls() - before);
  mvr_sem_desc_free(d);
}
BENCHMARK(BM_NormalizeMarked);

// The subsumer is the realistic description without two atoms, one at-least
// restriction and one universal restriction: the test succeeds after
// visiting every constituent, fillers included.
void BM_SubsumesTrue(benchmark::State &state) {
  MvrSemDesc *subsumee = realistic();
  mvr_sem_desc_normalize(subsumee, kBottom);
  MvrSemDesc *subsumer = mvr_sem_desc_copy(subsumee);
  mvr_sem_desc_remove_atom(subsumer, 3);
  mvr_sem_desc_remove_atom(subsumer, 7);
  mvr_sem_desc_remove_gt(subsumer, 1002);
  mvr_sem_desc_remove_uv(subsumer, 1005);
  mvr_sem_desc_normalize(subsumer, kBottom);
  uint64_t before = mvr::mem_alloc_calls();
  for (auto _ : state) benchmark::DoNotOptimize(mvr_sem_desc_subsumes(subsumer, subsumee, kBottom));
  report_allocations(state, mvr::mem_alloc_calls() - before);
  mvr_sem_desc_free(subsumer);
  mvr_sem_desc_free(subsumee);
}
BENCHMARK(BM_SubsumesTrue);

// A description against its own copy: the longest successful walk.
void BM_SubsumesEqual(benchmark::State &state) {
  MvrSemDesc *d = realistic();
  mvr_sem_desc_normalize(d, kBottom);
  MvrSemDesc *c = mvr_sem_desc_copy(d);
  uint64_t before = mvr::mem_alloc_calls();
  for (auto _ : state) benchmark::DoNotOptimize(mvr_sem_desc_subsumes(d, c, kBottom));
  report_allocations(state, mvr::mem_alloc_calls() - before);
  mvr_sem_desc_free(c);
  mvr_sem_desc_free(d);
}
BENCHMARK(BM_SubsumesEqual);

// Fails in the deepest filler, the last thing compared.
void BM_SubsumesFalseDeep(benchmark::State &state) {
  MvrSemDesc *subsumee = realistic();
  mvr_sem_desc_normalize(subsumee, kBottom);
  MvrSemDesc *subsumer = mvr_sem_desc_copy(subsumee);
  MvrSemDesc *extra = mvr_sem_desc_alloc();
  MvrSemDesc *deep = mvr_sem_desc_alloc();
  mvr_sem_desc_add_neg(deep, 77);
  mvr_sem_desc_add_uv(extra, 2003, deep);
  mvr_sem_desc_add_uv(subsumer, 1006, extra);
  mvr_sem_desc_normalize(subsumer, kBottom);
  uint64_t before = mvr::mem_alloc_calls();
  for (auto _ : state) benchmark::DoNotOptimize(mvr_sem_desc_subsumes(subsumer, subsumee, kBottom));
  report_allocations(state, mvr::mem_alloc_calls() - before);
  mvr_sem_desc_free(deep);
  mvr_sem_desc_free(extra);
  mvr_sem_desc_free(subsumer);
  mvr_sem_desc_free(subsumee);
}
BENCHMARK(BM_SubsumesFalseDeep);

// Wide descriptions: n atoms (and, for the roles case, n at-least and n
// at-most restrictions) in the subsumee, the same in reverse order in the
// subsumer, so every lookup is a hit and a search would walk half the
// component on average. Built with plain pushes, since adding one by one
// searches for duplicates.
MvrSemDesc *wide(int64_t n, bool roles, bool reversed) {
  MvrSemDesc *d = mvr_sem_desc_alloc();
  for (int64_t k = 0; k < n; ++k) {
    MvrEntityPtr i = static_cast<MvrEntityPtr>(reversed ? n - k : k + 1);
    mvr_sem_desc_push_atom(d, i);
    if (!roles) continue;
    mvr_sem_desc_push_gt(d, 1000000 + i, 2);
    mvr_sem_desc_push_lt(d, 1000000 + i, 5);
  }
  return d;
}

void subsumes_wide(benchmark::State &state, bool roles) {
  MvrSemDesc *subsumee = wide(state.range(0), roles, false);
  MvrSemDesc *subsumer = wide(state.range(0), roles, true);
  uint64_t before = mvr::mem_alloc_calls();
  for (auto _ : state) benchmark::DoNotOptimize(mvr_sem_desc_subsumes(subsumer, subsumee, kBottom));
  report_allocations(state, mvr::mem_alloc_calls() - before);
  mvr_sem_desc_free(subsumer);
  mvr_sem_desc_free(subsumee);
}
void BM_SubsumesWideAtoms(benchmark::State &state) { subsumes_wide(state, false); }
BENCHMARK(BM_SubsumesWideAtoms)->Arg(16)->Arg(64)->Arg(1024)->Arg(16384)->Arg(150000)->Unit(benchmark::kMicrosecond);
void BM_SubsumesWideRoles(benchmark::State &state) { subsumes_wide(state, true); }
BENCHMARK(BM_SubsumesWideRoles)->Arg(16)->Arg(1024)->Arg(16384)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
