// The cost of crossing into the library from Java. One process hosts a Java
// virtual machine that loads the library; on one thread it times the same
// description abduction (hypothesis released) and compatibility test on the
// same offer/request pair, called from C and through the natives
// (java/src/bench/.../CrossingBenchmark.java). Process, thread, allocator
// state and descriptions are shared, so the difference is the crossing.
// scripts/bench_jni.sh runs it and prints the crossing's share of the call.
//
// Every case times batches of kBatch calls; see time_batches. The ranking
// cases time one ranking per iteration instead: the best 10 of 10^5 or 10^6
// loaded offers for a loaded request, descriptions built for those 10, by
// mvr_reasoner_individual_rank from C and by Matchmaker.top from Java (one
// native call, the offers handed over as a List<Long>) on one reasoner.
#include <benchmark/benchmark.h>
#include <jni.h>

#include <algorithm>
#include <chrono>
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
  jmethodID top = nullptr;
};

Java java;
Pair *pair;

constexpr MvrEntityPtr kRankRequest = 10, kFirstOffer = 1000;
constexpr uint32_t kRankOffers = 1000000, kRankK = 10;

// An apartment offer, one of many variants: more or fewer rooms, other
// kitchens, extra atoms; every 11th names what the request excludes and every
// 13th has more floors than it allows (incompatible), every 101st contradicts
// itself (inconsistent).
MvrSemDesc *make_offer_variant(uint32_t i) {
  MvrSemDesc *d = mvr_sem_desc_alloc();
  for (MvrEntityPtr c : {MvrEntityPtr{4}, MvrEntityPtr{43}, MvrEntityPtr{100 + i % 50}, MvrEntityPtr{200 + i % 7}})
    mvr_sem_desc_add_atom(d, c);
  if (i % 3 == 0) mvr_sem_desc_add_atom(d, 18);
  if (i % 5 == 0) mvr_sem_desc_add_atom(d, 9);
  if (i % 11 == 0) mvr_sem_desc_add_atom(d, 6);
  if (i % 101 == 0) mvr_sem_desc_add_neg(d, 4);
  mvr_sem_desc_add_neg(d, 71);
  mvr_sem_desc_add_gt(d, 10001, 1 + i % 4);
  mvr_sem_desc_add_lt(d, 10003, 2 + i % 5);
  if (i % 13 == 0) mvr_sem_desc_add_gt(d, 10004, 3);
  add_filler(d, 10005, {91, i % 2 ? MvrEntityPtr{92} : MvrEntityPtr{94}}, 10008, i % 3);
  return d;
}

// The ranking cases' reasoner: made by the Java side (so that Matchmaker can
// rank on it), its request and offers loaded here.
MvrReasoner *rank_reasoner;

// Times each batch of `calls` calls made by batch() (kBatch, or one ranking);
// false stops the case. Reports items per second (`items` per batch) and
// best_ns: ns per call in the fastest batch, which a busy machine disturbs
// least (a batch of small calls is shorter than a time slice).
template <class Batch>
void time_batches(benchmark::State &state, Batch batch, int64_t calls = kBatch, int64_t items = kBatch) {
  double best = 1e300;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    bool ok = batch();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) return;
    state.SetIterationTime(seconds);
    best = std::min(best, seconds);
  }
  state.SetItemsProcessed(state.iterations() * items);
  state.counters["best_ns"] = best * 1e9 / static_cast<double>(calls);
}

// Fails the case when a Java loop threw.
bool java_failed(benchmark::State &state) {
  if (!java.env->ExceptionCheck()) return false;
  java.env->ExceptionDescribe();
  state.SkipWithError("the Java loop threw");
  return true;
}

void BM_Abduction_C(benchmark::State &state) {
  time_batches(state, [] {
    double sum = 0;
    for (int i = 0; i < kBatch; ++i) {
      MvrAbductionResult a = mvr_sem_desc_abduce(pair->offer, pair->request);
      sum += a.penalty;
      mvr_sem_desc_free(a.hypothesis);
    }
    benchmark::DoNotOptimize(sum);
    return true;
  });
}

void BM_Abduction_Java(benchmark::State &state) {
  time_batches(state, [&] {
    benchmark::DoNotOptimize(java.env->CallStaticLongMethod(java.loops, java.abduction, handle(pair->offer),
                                                            handle(pair->request), kBatch));
    return !java_failed(state);
  });
}

void BM_Compatibility_C(benchmark::State &state) {
  time_batches(state, [] {
    int sum = 0;
    for (int i = 0; i < kBatch; ++i) sum += mvr_reasoner_sem_desc_is_compatible(pair->r, pair->offer, pair->request);
    benchmark::DoNotOptimize(sum);
    return true;
  });
}

void BM_Compatibility_Java(benchmark::State &state) {
  time_batches(state, [&] {
    benchmark::DoNotOptimize(java.env->CallStaticLongMethod(java.loops, java.compatibility, handle(pair->r),
                                                            handle(pair->offer), handle(pair->request), kBatch));
    return !java_failed(state);
  });
}

void BM_BareCall_Java(benchmark::State &state) {
  time_batches(state, [&] {
    benchmark::DoNotOptimize(java.env->CallStaticLongMethod(java.loops, java.bare_call, kBatch));
    return !java_failed(state);
  });
}

// Ranking: range(0) offers, range(1) threads (0: one per core).
bool rank_from_c(benchmark::State &state) {
  static std::vector<MvrEntityPtr> offers;
  offers.resize(static_cast<size_t>(state.range(0)));
  for (size_t i = 0; i < offers.size(); ++i) offers[i] = kFirstOffer + i;
  const MvrRankOptions options{kRankK, static_cast<uint32_t>(state.range(1)), MVR_RANK_EXPLAIN | MVR_RANK_BONUS};
  MvrRanking *ranking =
      mvr_reasoner_individual_rank(rank_reasoner, kRankRequest, offers.data(), offers.size(), 0, &options);
  if (!ranking) {
    state.SkipWithError("the ranking ran out of memory");
    return false;
  }
  benchmark::DoNotOptimize(ranking->offers[0].offer);
  mvr_ranking_free(ranking);
  return true;
}

bool rank_from_java(benchmark::State &state) {
  benchmark::DoNotOptimize(java.env->CallStaticLongMethod(java.loops, java.top, jlong{kRankRequest},
                                                          static_cast<jint>(state.range(0)), jint{kRankK},
                                                          static_cast<jint>(state.range(1))));
  return !java_failed(state);
}

void BM_Top_C(benchmark::State &state) {
  time_batches(state, [&] { return rank_from_c(state); }, 1, state.range(0));
}

void BM_Top_Java(benchmark::State &state) {
  time_batches(state, [&] { return rank_from_java(state); }, 1, state.range(0));
}

// The two back to back in each iteration, in turns first. The label is the
// median of the iterations' Java/C ratios, which a load that drifts over
// seconds disturbs less than two separate cases; best_ns the fastest Java
// ranking.
void BM_Top_Pair(benchmark::State &state) {
  std::vector<double> ratios;
  double best_java = 1e300;
  for (auto _ : state) {
    double seconds[2];
    bool java_first = ratios.size() % 2 == 1;
    for (int side = 0; side < 2; ++side) {
      bool java_side = (side == 0) == java_first;
      auto start = std::chrono::steady_clock::now();
      if (!(java_side ? rank_from_java(state) : rank_from_c(state))) return;
      seconds[java_side] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetIterationTime(seconds[0] + seconds[1]);
    ratios.push_back(seconds[1] / seconds[0]);
    best_java = std::min(best_java, seconds[1]);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["best_ns"] = best_java * 1e9;
  char label[32];
  std::snprintf(label, sizeof label, "java/c %.3f", ratios[ratios.size() / 2]);
  state.SetLabel(label);
}

// Loads the request and the offers into the Java side's ranking reasoner and
// hands Java the offers' handles; ranks once from each side, which normalizes
// the offers and compiles the Java path. False after printing why not.
bool set_up_ranking() {
  JNIEnv *env = java.env;
  jmethodID make = env->GetStaticMethodID(java.loops, "rankingReasoner", "()J");
  jmethodID hand_over = env->GetStaticMethodID(java.loops, "rankingOffers", "([J)V");
  java.top = env->GetStaticMethodID(java.loops, "top", "(JIII)J");
  if (!make || !hand_over || !java.top) return false;
  rank_reasoner = reinterpret_cast<MvrReasoner *>(static_cast<uintptr_t>(env->CallStaticLongMethod(java.loops, make)));
  if (env->ExceptionCheck()) return false;
  MvrKb *kb = mvr_reasoner_get_kb(rank_reasoner);
  mvr_kb_load_individual(kb, kRankRequest, make_request(rank_reasoner), 1);
  std::vector<jlong> handles(kRankOffers);
  for (uint32_t i = 0; i < kRankOffers; ++i) {
    handles[i] = static_cast<jlong>(kFirstOffer + i);
    mvr_kb_load_individual(kb, kFirstOffer + i, make_offer_variant(i), 1);
  }
  jlongArray array = env->NewLongArray(static_cast<jsize>(kRankOffers));
  if (!array) return false;
  env->SetLongArrayRegion(array, 0, static_cast<jsize>(kRankOffers), handles.data());
  env->CallStaticVoidMethod(java.loops, hand_over, array);
  env->DeleteLocalRef(array);
  if (env->ExceptionCheck()) return false;
  const MvrRankOptions options{kRankK, 1, MVR_RANK_EXPLAIN | MVR_RANK_BONUS};
  mvr_ranking_free(mvr_reasoner_individual_rank(rank_reasoner, kRankRequest, reinterpret_cast<MvrEntityPtr *>(handles.data()),
                                                kRankOffers, 0, &options));
  for (int i = 0; i < 20; ++i) env->CallStaticLongMethod(java.loops, java.top, jlong{kRankRequest}, jint{1000}, jint{kRankK}, jint{1});
  env->CallStaticLongMethod(java.loops, java.top, jlong{kRankRequest}, jint{kRankOffers}, jint{kRankK}, jint{1});
  return !env->ExceptionCheck();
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
  if (env->ExceptionCheck() || !set_up_ranking()) {
    if (env->ExceptionCheck()) env->ExceptionDescribe();
    std::fprintf(stderr, "cannot set up the benchmark\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RegisterBenchmark("BM_Top_Pair", BM_Top_Pair)
      ->ArgsProduct({{100000, kRankOffers}, {1, 0}})
      ->Iterations(20)
      ->Repetitions(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  for (auto *b : {benchmark::RegisterBenchmark("BM_Top_C", BM_Top_C),
                  benchmark::RegisterBenchmark("BM_Top_Java", BM_Top_Java)}) {
    b->ArgsProduct({{100000, kRankOffers}, {1, 0}})->UseManualTime()->Unit(benchmark::kMillisecond);
    b->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); });
  }
  for (auto *b : {
           benchmark::RegisterBenchmark("BM_Abduction_C", BM_Abduction_C),
           benchmark::RegisterBenchmark("BM_Abduction_Java", BM_Abduction_Java),
           benchmark::RegisterBenchmark("BM_Compatibility_C", BM_Compatibility_C),
           benchmark::RegisterBenchmark("BM_Compatibility_Java", BM_Compatibility_Java),
           benchmark::RegisterBenchmark("BM_BareCall_Java", BM_BareCall_Java),
       }) {
    b->UseManualTime();
    // Over repetitions, the fastest (of every column, best_ns included).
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
