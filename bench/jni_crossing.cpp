// The C side of the Java-crossing comparison: the calls that the natives
// nDescAbduction (with the hypothesis released) and nDescIsCompatible make,
// on the same offer/request pair that the Java driver builds
// (java/src/bench/.../CrossingBenchmark.java). scripts/bench_jni.sh runs both
// and reports the share of a Java call spent crossing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>

#include "marvolt.h"

namespace {

constexpr MvrEntityPtr kTop = 1, kBottom = 2;

MvrVocabulary vocabulary(void *) { return {kTop, kBottom}; }
MvrEntityPtrVector *no_list(void *) { return nullptr; }
MvrSemDesc *empty_concept(void *, MvrEntityPtr, MvrSubsumers *) { return mvr_sem_desc_alloc(); }
MvrSemDesc *empty_individual(void *, MvrEntityPtr) { return mvr_sem_desc_alloc(); }

// A reasoner over an empty terminology, as the Java driver's provider gives.
MvrReasoner *empty_reasoner() {
  MvrAxiomProvider *p = mvr_axiom_provider_alloc(nullptr, vocabulary, no_list, empty_concept, no_list,
                                                 empty_individual, nullptr);
  MvrReasoner *r = mvr_reasoner_alloc(p);
  mvr_axiom_provider_free(p);
  return r;
}

void add_filler(MvrSemDesc *d, MvrEntityPtr role, std::initializer_list<MvrEntityPtr> atoms, MvrEntityPtr number_role,
                uint32_t at_least) {
  MvrSemDesc *f = mvr_sem_desc_alloc();
  for (MvrEntityPtr a : atoms) mvr_sem_desc_add_atom(f, a);
  if (at_least) mvr_sem_desc_add_gt(f, number_role, at_least);
  mvr_sem_desc_add_uv(d, role, f);
  mvr_sem_desc_free(f);
}

// An apartment request: atoms, exclusions, numbers of rooms, balconies,
// floors and flatmates, and what the kitchen and the neighbourhood offer.
MvrSemDesc *make_request(MvrReasoner *r) {
  MvrSemDesc *d = mvr_sem_desc_alloc();
  for (MvrEntityPtr c : {4, 18, 43, 9}) mvr_sem_desc_add_atom(d, c);
  for (MvrEntityPtr c : {6, 62}) mvr_sem_desc_add_neg(d, c);
  mvr_sem_desc_add_gt(d, 10001, 3);
  mvr_sem_desc_add_gt(d, 10002, 1);
  mvr_sem_desc_add_lt(d, 10003, 4);
  mvr_sem_desc_add_lt(d, 10004, 2);
  add_filler(d, 10005, {91, 92}, 10008, 2);
  add_filler(d, 10006, {96}, 0, 0);
  mvr_kb_sem_desc_normalize(mvr_reasoner_get_kb(r), d);
  return d;
}

// A compatible, incomplete offer.
MvrSemDesc *make_offer(MvrReasoner *r) {
  MvrSemDesc *d = mvr_sem_desc_alloc();
  for (MvrEntityPtr c : {4, 12, 43, 13, 14, 15, 16, 17}) mvr_sem_desc_add_atom(d, c);
  for (MvrEntityPtr c : {6, 71, 72}) mvr_sem_desc_add_neg(d, c);
  mvr_sem_desc_add_gt(d, 10001, 2);
  mvr_sem_desc_add_gt(d, 10007, 1);
  mvr_sem_desc_add_lt(d, 10003, 6);
  add_filler(d, 10005, {91, 94}, 10008, 1);
  mvr_kb_sem_desc_normalize(mvr_reasoner_get_kb(r), d);
  return d;
}

struct Pair {
  MvrReasoner *r = empty_reasoner();
  MvrSemDesc *request = make_request(r);
  MvrSemDesc *offer = make_offer(r);
  ~Pair() {
    mvr_sem_desc_free(request);
    mvr_sem_desc_free(offer);
    mvr_reasoner_free(r);
  }
};

void BM_CrossingAbduction(benchmark::State &state) {
  Pair p;
  for (auto _ : state) {
    MvrAbductionResult a = mvr_sem_desc_abduce(p.offer, p.request);
    benchmark::DoNotOptimize(a.penalty);
    mvr_sem_desc_free(a.hypothesis);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CrossingAbduction);

void BM_CrossingCompatibility(benchmark::State &state) {
  Pair p;
  for (auto _ : state) benchmark::DoNotOptimize(mvr_reasoner_sem_desc_is_compatible(p.r, p.offer, p.request));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CrossingCompatibility);

}  // namespace

BENCHMARK_MAIN();
