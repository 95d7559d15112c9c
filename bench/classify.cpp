// Loading and classifying generated terminologies of 10^3 to 2x10^5 concepts,
// of two shapes (bench/terminology_shapes.h): the layered one, ten levels
// below sixteen roots, and the hard one, a wide forest with thousands of roots
// whose defined concepts are built from atoms with many descendants.
//
// Two benchmarks per shape and size, BM_Load/<shape>/<n> and
// BM_Classify/<shape>/<n>, reported per concept of the TBox:
//   Load: mvr_reasoner_alloc (the provider's callbacks included); counters:
//     the facts the loader put in the subsumption cache, the peak of heap
//     bytes during loading and the bytes the loaded reasoner holds;
//   Classify: mvr_reasoner_classify on a freshly loaded reasoner; counters:
//     node tests (the cache answered or computed), the share the cache
//     answered, satisfiability tests, the concepts found unsatisfiable, and
//     memory: the bytes the normal forms of all concepts add to the loaded
//     reasoner, the peak above the loaded reasoner, and the peak beyond the
//     normal forms (the classification's own structures).
// ns_per_concept counts the timed part only. Memory is measured in a separate
// untimed run through a counting malloc in this binary (every allocation of
// the process goes through it); there all normal forms are computed first, so
// that what classification adds can be told apart from them.
//
// Besides the benchmarks, two modes for comparing with FaCT++
// (scripts/bench_fact.sh):
//   bench_classify --write-fact SHAPE N FILE   writes the terminology in
//                                              FaCT++'s LISP syntax
//   bench_classify --time SHAPE N              prints "load_ns classify_ns"
//                                              of one load and classification
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/terminology_shapes.h"
#include "marvolt.h"
#include "reasoner/reasoner.h"

// ---- counting malloc ----
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
}

namespace {
// Counting costs a size lookup per call, so it is on only for the untimed
// run that measures memory.
bool counting = false;
int64_t heap_bytes = 0, heap_peak = 0;
inline void heap_add(void *p) {
  if (!p || !counting) return;
  heap_bytes += static_cast<int64_t>(malloc_usable_size(p));
  if (heap_bytes > heap_peak) heap_peak = heap_bytes;
}
inline void heap_remove(void *p) {
  if (p && counting) heap_bytes -= static_cast<int64_t>(malloc_usable_size(p));
}
}  // namespace

extern "C" {
void *malloc(size_t n) {
  void *p = __libc_malloc(n);
  heap_add(p);
  return p;
}
void *calloc(size_t n, size_t size) {
  void *p = __libc_calloc(n, size);
  heap_add(p);
  return p;
}
void *realloc(void *old, size_t n) {
  int64_t before = old && counting ? static_cast<int64_t>(malloc_usable_size(old)) : 0;
  void *p = __libc_realloc(old, n);
  if (p) {
    heap_bytes -= before;
    heap_add(p);
  } else if (n == 0) {
    heap_bytes -= before;
  }
  return p;
}
void free(void *p) {
  heap_remove(p);
  __libc_free(p);
}
}

namespace {

using namespace shapes;

// The peak of heap bytes above the level when start() was called; counts
// until stop().
struct Peak {
  int64_t base = 0;
  void start() {
    heap_bytes = heap_peak = base = 0;
    counting = true;
  }
  double stop() {
    counting = false;
    return static_cast<double>(heap_peak - base);
  }
};

using Clock = std::chrono::steady_clock;

double ns_between(Clock::time_point a, Clock::time_point b) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count());
}

// Brings every concept of t to normal form in r's knowledge base.
void normalize_all(MvrReasoner *r, const Terminology &t) {
  MvrKb *kb = mvr_reasoner_get_kb(r);
  for (uint32_t i = 0; i < t.concepts.size(); ++i) mvr_kb_normalized_concept(kb, concept_handle(i));
  for (uint32_t f = 0; f < kFillers; ++f) mvr_kb_normalized_concept(kb, kFirstFiller + f);
}

double unsatisfiable_count(MvrReasoner *r) {
  double count = 0;
  MvrEntityIterator it{&count, [](void *c, MvrEntityPtr h) {
                         if (h != kBottom) *static_cast<double *>(c) += 1;
                         return true;
                       }};
  mvr_reasoner_iterate_equivalents(r, kBottom, &it);
  return count;
}

void BM_Load(benchmark::State &state, Shape shape) {
  const auto n = static_cast<uint32_t>(state.range(0));
  Terminology t = generate(shape, n);
  double ns = 0, facts = 0;
  // Memory, in a run of its own. Blocks freed during the step that were
  // allocated before it count negative, which only lowers the figure.
  Peak p;
  p.start();
  MvrReasoner *loaded = load(&t);
  const auto retained = static_cast<double>(heap_bytes);
  const double peak = p.stop();
  mvr_reasoner_free(loaded);
  for (auto _ : state) {
    Clock::time_point begin = Clock::now();
    MvrReasoner *r = load(&t);
    ns += ns_between(begin, Clock::now());
    state.PauseTiming();
    facts = r->cache->count;
    mvr_reasoner_free(r);
    state.ResumeTiming();
  }
  const double concepts = tbox_concepts(t);
  state.counters["ns_per_concept"] = ns / static_cast<double>(state.iterations()) / concepts;
  state.counters["cache_facts_per_concept"] = facts / concepts;
  state.counters["peak_bytes_per_concept"] = peak / concepts;
  state.counters["retained_bytes_per_concept"] = retained / concepts;
}

void BM_Classify(benchmark::State &state, Shape shape) {
  const auto n = static_cast<uint32_t>(state.range(0));
  Terminology t = generate(shape, n);
  double ns = 0, tests = 0, sat = 0, unsatisfiable = 0;
  double normal_forms = 0, peak = 0, peak_beyond = 0;
  {
    MvrReasoner *r = load(&t);
    Peak p;
    p.start();
    normalize_all(r, t);
    normal_forms = static_cast<double>(heap_bytes);
    const int64_t normalizing_peak = heap_peak;
    heap_peak = heap_bytes;  // from here on, the peak of classification itself
    mvr_reasoner_classify(r);
    peak_beyond = static_cast<double>(heap_peak) - normal_forms;
    heap_peak = std::max(heap_peak, normalizing_peak);
    peak = p.stop();
    mvr_reasoner_free(r);
  }
  for (auto _ : state) {
    state.PauseTiming();
    MvrReasoner *r = load(&t);
    state.ResumeTiming();
    Clock::time_point begin = Clock::now();
    mvr_reasoner_classify(r);
    ns += ns_between(begin, Clock::now());
    state.PauseTiming();
    const mvr::ClassificationCounters &c = r->counters;
    tests = static_cast<double>(c.computed);
    sat = static_cast<double>(c.satisfiability_tests);
    unsatisfiable = unsatisfiable_count(r);
    mvr_reasoner_free(r);
    state.ResumeTiming();
  }
  const double concepts = tbox_concepts(t);
  state.counters["ns_per_concept"] = ns / static_cast<double>(state.iterations()) / concepts;
  state.counters["tests_per_concept"] = tests / concepts;
  state.counters["sat_tests_per_concept"] = sat / concepts;
  state.counters["unsatisfiable"] = unsatisfiable;
  state.counters["nf_bytes_per_concept"] = normal_forms / concepts;
  state.counters["peak_bytes_per_concept"] = peak / concepts;
  state.counters["peak_beyond_nf_bytes_per_concept"] = peak_beyond / concepts;
}

// Sizes 10^3 and 10^4 run as often as the library decides; 10^5 and 2x10^5
// once (their names end in /iterations:1), as the hard shape takes minutes
// there with a quadratic classification. Iterations are set per
// registration, so the large sizes are registrations of their own.
void register_benchmarks() {
  for (int64_t n : {1000, 10000, 100000, 200000})
    for (Shape shape : {Shape::layered, Shape::hard}) {
      const std::string suffix = std::string("/") + shape_name(shape);
      for (auto *b : {benchmark::RegisterBenchmark(("BM_Load" + suffix).c_str(), BM_Load, shape),
                      benchmark::RegisterBenchmark(("BM_Classify" + suffix).c_str(), BM_Classify, shape)}) {
        b->Arg(n)->Unit(benchmark::kMillisecond);
        if (n >= 100000) b->Iterations(1);
      }
    }
}

bool parse_shape(const char *text, Shape *shape) {
  if (std::strcmp(text, "layered") == 0) *shape = Shape::layered;
  else if (std::strcmp(text, "hard") == 0) *shape = Shape::hard;
  else return false;
  return true;
}

// The FaCT++ comparison modes; returns the exit status, or -1 when argv asks
// for the benchmarks.
int comparison_mode(int argc, char **argv) {
  if (argc < 2 || (std::strcmp(argv[1], "--write-fact") != 0 && std::strcmp(argv[1], "--time") != 0)) return -1;
  const bool write = std::strcmp(argv[1], "--write-fact") == 0;
  Shape shape;
  if (argc != (write ? 5 : 4) || !parse_shape(argv[2], &shape) || std::atol(argv[3]) <= 0) {
    std::fprintf(stderr, "usage: %s --write-fact layered|hard N FILE\n       %s --time layered|hard N\n", argv[0],
                 argv[0]);
    return 2;
  }
  Terminology t = generate(shape, static_cast<uint32_t>(std::atol(argv[3])));
  if (write) {
    if (write_fact_lisp(t, argv[4])) return 0;
    std::fprintf(stderr, "cannot write %s\n", argv[4]);
    return 1;
  }
  Clock::time_point begin = Clock::now();
  MvrReasoner *r = load(&t);
  Clock::time_point loaded = Clock::now();
  mvr_reasoner_classify(r);
  Clock::time_point classified = Clock::now();
  mvr_reasoner_free(r);
  std::printf("%.0f %.0f\n", ns_between(begin, loaded), ns_between(loaded, classified));
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const int status = comparison_mode(argc, argv);
  if (status >= 0) return status;
  register_benchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
