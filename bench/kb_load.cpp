// Loading a generated terminology and normalizing every concept of it.
//
// The terminology: concepts 100 + i for i = 1..N in a told-subsumer tree of
// depth about 10 (each concept's parent is its told subsumer and an atom of
// its description). Every concept adds a primitive atom of its own, some a
// negated atom, at-least and at-most restrictions on ten roles, and a
// universal restriction whose filler names one of the root concepts; every
// fifth concept is defined (equivalent to its description). Above 100000
// concepts the knowledge base takes its large path.
//
// Reported per concept: time (load plus every normal form; the release of the
// knowledge base is not timed), allocation calls,
// the bytes the knowledge base holds afterwards (glibc's count of allocated
// bytes, measured outside the timing) and, for comparison, the bytes of the
// concept's normal form itself.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdint>

#include "containers/alloc.h"
#include "kb/kb.h"
#include "kb/load.h"
#include "marvolt.h"

namespace {

constexpr MvrEntityPtr kTop = 1, kBottom = 2, kFirstConcept = 100, kFirstRole = 10;
constexpr MvrEntityPtr kOwnAtoms = 60000000, kNegatedAtoms = 50000000, kFillerAtoms = 70000000;

struct Generated {
  uint32_t n;
  uint32_t branching;  // children per concept; depth is about 10
};

MvrEntityPtr concept_handle(uint32_t i) { return kFirstConcept + i; }

// Parent index of concept i (1-based), or 0 for a root.
uint32_t parent_of(const Generated &g, uint32_t i) { return i <= g.branching ? 0 : (i - 1) / g.branching; }

MvrVocabulary vocabulary(void *) { return {kTop, kBottom}; }

MvrEntityPtrVector *concepts(void *context) {
  const auto *g = static_cast<const Generated *>(context);
  MvrEntityPtrVector *v = vector_alloc_MvrEntityPtr();
  vector_reserve_capacity_MvrEntityPtr(v, g->n);
  for (uint32_t i = 1; i <= g->n; ++i) vector_push_MvrEntityPtr(v, concept_handle(i));
  return v;
}

MvrSemDesc *concept_description(void *context, MvrEntityPtr c, MvrSubsumers *subsumers) {
  const auto *g = static_cast<const Generated *>(context);
  MvrSemDesc *d = mvr_sem_desc_alloc();
  if (c < kFirstConcept || c > kFirstConcept + g->n) return d;
  uint32_t i = static_cast<uint32_t>(c - kFirstConcept);
  if (uint32_t p = parent_of(*g, i)) {
    mvr_subsumers_add_told(subsumers, concept_handle(p));
    mvr_sem_desc_add_atom(d, concept_handle(p));
  }
  if (i % 5 == 0) mvr_subsumers_mark_equivalence_with_expression(subsumers);
  mvr_sem_desc_add_atom(d, kOwnAtoms + i);
  if (i % 3 == 0) mvr_sem_desc_add_neg(d, kNegatedAtoms + i % 97);
  mvr_sem_desc_add_gt(d, kFirstRole + i % 10, 1 + i % 3);
  if (i % 2) mvr_sem_desc_add_lt(d, kFirstRole + (i + 3) % 10, 3 + i % 4);
  MvrSemDesc *filler = mvr_sem_desc_alloc();
  mvr_sem_desc_add_atom(filler, kFillerAtoms + i % 50);
  mvr_sem_desc_add_atom(filler, concept_handle(1 + i % g->branching));
  mvr_sem_desc_add_uv(d, kFirstRole + i % 7, filler);
  mvr_sem_desc_free(filler);
  return d;
}

MvrEntityPtrVector *individuals(void *) { return nullptr; }
MvrSemDesc *individual_description(void *, MvrEntityPtr) { return mvr_sem_desc_alloc(); }

size_t allocated_bytes() { return mallinfo2().uordblks; }

// Bytes of a description: the record, its table and element storage, and
// its fillers.
size_t desc_bytes(const MvrSemDesc *d) {
  if (!d) return 0;
  size_t bytes = sizeof(MvrSemDesc) + sizeof(MvrSemDescComponent) * __builtin_popcount(d->header & 0x1F);
  if (auto *v = mvr_sem_desc_get_atoms(d)) bytes += v->capacity * sizeof(MvrEntityPtr);
  if (auto *v = mvr_sem_desc_get_negs(d)) bytes += v->capacity * sizeof(MvrEntityPtr);
  if (auto *v = mvr_sem_desc_get_gts(d)) bytes += v->capacity * sizeof(MvrCardinalityRole);
  if (auto *v = mvr_sem_desc_get_lts(d)) bytes += v->capacity * sizeof(MvrCardinalityRole);
  if (auto *v = mvr_sem_desc_get_uvs(d)) {
    bytes += v->capacity * sizeof(MvrUniversalRole);
    for (uint32_t i = 0; i < v->count; ++i) bytes += desc_bytes(v->storage[i].filler);
  }
  return bytes;
}

void BM_LoadAndNormalizeAll(benchmark::State &state) {
  Generated g{static_cast<uint32_t>(state.range(0)), 0};
  g.branching = static_cast<uint32_t>(std::ceil(std::pow(static_cast<double>(g.n), 0.1)));
  if (g.branching < 2) g.branching = 2;
  MvrAxiomProvider *provider = mvr_axiom_provider_alloc(&g, vocabulary, concepts, concept_description, individuals,
                                                        individual_description, nullptr);
  uint64_t allocation_calls = 0;
  double kb_bytes = 0, normal_form_bytes = 0;
  for (auto _ : state) {
    uint64_t calls_before = mvr::mem_alloc_calls();
    size_t bytes_before = allocated_bytes();
    MvrKb *kb = mvr_kb_alloc(mvr_axiom_provider_get_vocabulary(provider));
    MvrKbLoadContext context;
    mvr_kb_load_context_init(&context);
    mvr_kb_load(kb, provider, &context);
    for (uint32_t i = 1; i <= g.n; ++i) benchmark::DoNotOptimize(mvr_kb_normalized_concept(kb, concept_handle(i)));
    allocation_calls += mvr::mem_alloc_calls() - calls_before;

    state.PauseTiming();
    kb_bytes = static_cast<double>(allocated_bytes() - bytes_before);
    size_t sum = 0;
    for (uint32_t i = 1; i <= g.n; ++i) sum += desc_bytes(mvr_kb_normalized_concept(kb, concept_handle(i)));
    normal_form_bytes = static_cast<double>(sum);
    mvr_kb_load_context_destroy(&context);
    mvr_kb_free(kb);
    state.ResumeTiming();
  }
  mvr_axiom_provider_free(provider);
  double per = static_cast<double>(g.n);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * g.n);
  state.counters["ns_per_concept"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * per, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_concept"] = static_cast<double>(allocation_calls) / state.iterations() / per;
  state.counters["kb_bytes_per_concept"] = kb_bytes / per;
  state.counters["nf_bytes_per_concept"] = normal_form_bytes / per;
  state.counters["depth_branching"] = g.branching;
}

}  // namespace

BENCHMARK(BM_LoadAndNormalizeAll)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
