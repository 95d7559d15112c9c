// The cost of crossing into the library from Java. One process hosts a Java
// virtual machine that loads the library; on one thread it times the same
// description abduction (hypothesis released) and compatibility test on the
// same offer/request pair, called from C and through the natives
// (java/src/bench/.../CrossingBenchmark.java). Process, thread, allocator
// state and descriptions are shared, so the difference is the crossing.
// scripts/bench_jni.sh runs it and prints the crossing's share of the call.
//
// Every case times batches of kBatch calls and reports calls per second.
#include <benchmark/benchmark.h>
#include <jni.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "marvolt.h"

namespace {

constexpr int kBatch = 1000;
constexpr MvrEntityPtr kTop = 1, kBottom = 2;

MvrVocabulary vocabulary(void *) { return {kTop, kBottom}; }
MvrEntityPtrVector *no_list(void *) { return nullptr; }
MvrSemDesc *empty_concept(void *, MvrEntityPtr, MvrSubsumers *) { return mvr_sem_desc_alloc(); }
MvrSemDesc *empty_individual(void *, MvrEntityPtr) { return mvr_sem_desc_alloc(); }

// A reasoner over an empty terminology.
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

jlong handle(const void *p) { return static_cast<jlong>(reinterpret_cast<uintptr_t>(p)); }

// The virtual machine and the Java loops, set up once by run().
struct Java {
  JavaVM *vm = nullptr;
  JNIEnv *env = nullptr;
  jclass loops = nullptr;
  jmethodID abduction = nullptr;
  jmethodID compatibility = nullptr;
  jmethodID bare_call = nullptr;
};

Java java;
Pair *pair;

// Calls per second, from which scripts/bench_jni.sh takes ns per call.
void per_call(benchmark::State &state) { state.SetItemsProcessed(state.iterations() * kBatch); }

// Fails the case when a Java loop threw.
bool java_failed(benchmark::State &state) {
  if (!java.env->ExceptionCheck()) return false;
  java.env->ExceptionDescribe();
  state.SkipWithError("the Java loop threw");
  return true;
}

void BM_Abduction_C(benchmark::State &state) {
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kBatch; ++i) {
      MvrAbductionResult a = mvr_sem_desc_abduce(pair->offer, pair->request);
      sum += a.penalty;
      mvr_sem_desc_free(a.hypothesis);
    }
    benchmark::DoNotOptimize(sum);
  }
  per_call(state);
}

void BM_Abduction_Java(benchmark::State &state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(java.env->CallStaticLongMethod(java.loops, java.abduction, handle(pair->offer),
                                                            handle(pair->request), kBatch));
    if (java_failed(state)) return;
  }
  per_call(state);
}

void BM_Compatibility_C(benchmark::State &state) {
  for (auto _ : state) {
    int sum = 0;
    for (int i = 0; i < kBatch; ++i) sum += mvr_reasoner_sem_desc_is_compatible(pair->r, pair->offer, pair->request);
    benchmark::DoNotOptimize(sum);
  }
  per_call(state);
}

void BM_Compatibility_Java(benchmark::State &state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(java.env->CallStaticLongMethod(java.loops, java.compatibility, handle(pair->r),
                                                            handle(pair->offer), handle(pair->request), kBatch));
    if (java_failed(state)) return;
  }
  per_call(state);
}

void BM_BareCall_Java(benchmark::State &state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(java.env->CallStaticLongMethod(java.loops, java.bare_call, kBatch));
    if (java_failed(state)) return;
  }
  per_call(state);
}

// Starts the virtual machine with the binding's jars and has it load this
// same library (the one the C calls go to). False after printing why not.
bool start_java() {
  std::string class_path = "-Djava.class.path=" MARVOLT_BENCH_CLASS_PATH;
  std::string library = "-Dmarvolt.library=" MARVOLT_BENCH_LIBRARY;
  JavaVMOption options[] = {{class_path.data(), nullptr}, {library.data(), nullptr}};
  JavaVMInitArgs args = {JNI_VERSION_1_6, 2, options, JNI_FALSE};
  if (JNI_CreateJavaVM(&java.vm, reinterpret_cast<void **>(&java.env), &args) != JNI_OK) {
    std::fprintf(stderr, "cannot start a Java virtual machine\n");
    return false;
  }
  JNIEnv *env = java.env;
  java.loops = env->FindClass("com/velqor/marvolt/CrossingBenchmark");
  if (java.loops) {
    java.abduction = env->GetStaticMethodID(java.loops, "abduction", "(JJI)J");
    java.compatibility = env->GetStaticMethodID(java.loops, "compatibility", "(JJJI)J");
    java.bare_call = env->GetStaticMethodID(java.loops, "bareCall", "(I)J");
  }
  // One call loads the library through the binding before any case runs.
  if (java.bare_call) env->CallStaticLongMethod(java.loops, java.bare_call, 1);
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    return false;
  }
  return true;
}

int run(int argc, char **argv) {
  if (!start_java()) return 1;
  Pair p;
  pair = &p;
  // Compiled Java loops from the first timed batch on.
  JNIEnv *env = java.env;
  env->CallStaticLongMethod(java.loops, java.abduction, handle(p.offer), handle(p.request), 20 * kBatch);
  env->CallStaticLongMethod(java.loops, java.compatibility, handle(p.r), handle(p.offer), handle(p.request), 20 * kBatch);
  env->CallStaticLongMethod(java.loops, java.bare_call, 20 * kBatch);
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (auto *b : {
           benchmark::RegisterBenchmark("BM_Abduction_C", BM_Abduction_C),
           benchmark::RegisterBenchmark("BM_Abduction_Java", BM_Abduction_Java),
           benchmark::RegisterBenchmark("BM_Compatibility_C", BM_Compatibility_C),
           benchmark::RegisterBenchmark("BM_Compatibility_Java", BM_Compatibility_Java),
           benchmark::RegisterBenchmark("BM_BareCall_Java", BM_BareCall_Java),
       }) {
    // The least disturbed repetition, for a machine that is not idle.
    b->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); });
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  // A thread of its own, as Java code runs on a thread other than the
  // process's first; the virtual machine stays until the process ends.
  int status = 1;
  std::thread t([&] { status = run(argc, argv); });
  t.join();
  return status;
}
