// Loading and classifying generated terminologies of 10^3 to 2x10^5 concepts.
//
// The terminology, concepts 100 + i for i = 0..N-1, in ten levels, the first
// of sixteen roots, each level a fixed factor larger than the one above
// (about 1.4 for 10^3 concepts, 2.7 for 2x10^5):
//   - a told-subsumer hierarchy with multiple inheritance: every concept below
//     the first level has a told subsumer on the level above, and three in
//     ten a second one, a neighbour of the first; told subsumers are also the
//     atoms of the description, and they are always primitive concepts;
//   - a fifth of the concepts below the first level are defined (equivalent
//     to their description): their told subsumers and an at-least or a
//     universal restriction, so the second pass and both searches run;
//   - primitive concepts carry restrictions of the same kinds (which puts
//     some of them below defined concepts), now and then a negated atom or an
//     at-most restriction, so the knowledge base can clash and satisfiability
//     is tested; an at-most below a larger inherited at-least makes a concept
//     unsatisfiable.
//
// Two benchmarks per size, reported per concept of the TBox:
//   Load: mvr_reasoner_alloc (the provider's callbacks included); counters:
//     the facts the loader put in the subsumption cache;
//   Classify: mvr_reasoner_classify on a freshly loaded reasoner; counters:
//     node tests (the cache answered or computed), the share the cache
//     answered, satisfiability tests, and the concepts found unsatisfiable.
// Both report ns per concept (timed part only) and the peak of heap bytes
// above the level at the start of the step, measured in a separate untimed
// run through a counting malloc in this binary (every allocation of the
// process goes through it).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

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

constexpr MvrEntityPtr kTop = 1, kBottom = 2, kFirstConcept = 100, kFirstFiller = 50000000;
constexpr MvrEntityPtr kFirstRole = 10;
constexpr uint32_t kLevels = 10, kFillers = 64, kRoles = 8;

struct Concept {
  bool defined = false;
  std::vector<uint32_t> told;  // concept indexes
  int negated_filler = -1;     // -1: none
  int at_least_role = -1, at_most_role = -1, universal_role = -1;
  uint32_t at_least = 0, at_most = 0, filler = 0;
};

struct Terminology {
  std::vector<Concept> concepts;
};

Terminology generate(uint32_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  auto roll = [&](uint32_t k) { return static_cast<uint32_t>(rng() % k); };
  auto chance = [&](uint32_t percent) { return roll(1000) < percent * 10; };
  // Sixteen roots and ten levels; each level is g times the one above, with
  // g chosen so that the levels hold n concepts (the last takes the rest).
  auto total = [](double g) {
    double sum = 0, w = 16;
    for (uint32_t l = 0; l < kLevels; ++l, w *= g) sum += w;
    return sum;
  };
  double g = 1.01;
  while (total(g) < n) g += 0.01;
  std::vector<uint32_t> level_start;
  uint32_t next = 0;
  double w = 16;
  for (uint32_t l = 0; l < kLevels; ++l, w *= g) {
    level_start.push_back(next);
    uint32_t size = l + 1 == kLevels ? n - next : std::min(n - next, static_cast<uint32_t>(w));
    next += size;
  }
  level_start.push_back(n);
  Terminology t;
  t.concepts.resize(n);
  // The primitive concept of level l nearest to position `pos` of that
  // level, other than `not_this`; -1 when there is none.
  auto primitive_near = [&](uint32_t l, int64_t pos, int64_t not_this) -> int64_t {
    const int64_t lo = level_start[l], size = level_start[l + 1] - level_start[l];
    for (int64_t d = 0; d < size; ++d)
      for (int64_t q : {pos + d, pos - d})
        if (q >= 0 && q < size && lo + q != not_this && !t.concepts[lo + q].defined) return lo + q;
    return -1;
  };
  for (uint32_t l = 0; l < kLevels; ++l)
    for (uint32_t i = level_start[l]; i < level_start[l + 1]; ++i) {
      Concept &c = t.concepts[i];
      c.defined = l > 0 && chance(20);
      if (l > 0) {
        // The parent sits above the concept's position; a second one, for
        // three in ten, is a neighbour of it, so that the hierarchy stays
        // close to a tree of depth ten.
        const double scale = static_cast<double>(level_start[l] - level_start[l - 1]) /
                             static_cast<double>(level_start[l + 1] - level_start[l]);
        const auto above = static_cast<int64_t>((i - level_start[l]) * scale);
        int64_t parent = primitive_near(l - 1, above, -1);
        if (parent >= 0) c.told.push_back(static_cast<uint32_t>(parent));
        if (parent >= 0 && chance(30)) {
          int64_t extra = primitive_near(l - 1, parent - level_start[l - 1] + (chance(50) ? 1 : -1), parent);
          if (extra >= 0) c.told.push_back(static_cast<uint32_t>(extra));
        }
      }
      c.filler = roll(kFillers);
      if (c.defined) {
        if (chance(50))
          c.universal_role = static_cast<int>(roll(kRoles));
        else
          c.at_least_role = static_cast<int>(roll(kRoles)), c.at_least = 1 + roll(2);
        continue;
      }
      if (chance(10)) c.at_least_role = static_cast<int>(roll(kRoles)), c.at_least = 1 + roll(4);
      if (chance(5)) c.universal_role = static_cast<int>(roll(kRoles));
      if (chance(3)) c.negated_filler = static_cast<int>(roll(kFillers));
      if (chance(2)) c.at_most_role = static_cast<int>(roll(kRoles)), c.at_most = 3 + roll(2);
    }
  return t;
}

MvrEntityPtr concept_handle(uint32_t i) { return kFirstConcept + i; }

MvrVocabulary vocabulary(void *) { return {kTop, kBottom}; }

MvrEntityPtrVector *concept_list(void *context) {
  const auto *t = static_cast<const Terminology *>(context);
  MvrEntityPtrVector *v = vector_alloc_MvrEntityPtr();
  vector_reserve_capacity_MvrEntityPtr(v, static_cast<uint32_t>(t->concepts.size() + kFillers));
  for (uint32_t i = 0; i < t->concepts.size(); ++i) vector_push_MvrEntityPtr(v, concept_handle(i));
  for (uint32_t f = 0; f < kFillers; ++f) vector_push_MvrEntityPtr(v, kFirstFiller + f);
  return v;
}

MvrSemDesc *concept_description(void *context, MvrEntityPtr h, MvrSubsumers *subsumers) {
  const auto *t = static_cast<const Terminology *>(context);
  MvrSemDesc *d = mvr_sem_desc_alloc();
  if (h < kFirstConcept || h >= kFirstConcept + t->concepts.size()) return d;
  const Concept &c = t->concepts[h - kFirstConcept];
  for (uint32_t p : c.told) {
    mvr_subsumers_add_told(subsumers, concept_handle(p));
    mvr_sem_desc_add_atom(d, concept_handle(p));
  }
  if (c.defined) mvr_subsumers_mark_equivalence_with_expression(subsumers);
  if (c.negated_filler >= 0) mvr_sem_desc_add_neg(d, kFirstFiller + c.negated_filler);
  if (c.at_least_role >= 0) mvr_sem_desc_add_gt(d, kFirstRole + c.at_least_role, c.at_least);
  if (c.at_most_role >= 0) mvr_sem_desc_add_lt(d, kFirstRole + c.at_most_role, c.at_most);
  if (c.universal_role >= 0) {
    MvrSemDesc *f = mvr_sem_desc_alloc();
    mvr_sem_desc_add_atom(f, kFirstFiller + c.filler);
    mvr_sem_desc_add_uv(d, kFirstRole + c.universal_role, f);
    mvr_sem_desc_free(f);
  }
  return d;
}

MvrEntityPtrVector *no_individuals(void *) { return nullptr; }
MvrSemDesc *no_description(void *, MvrEntityPtr) { return mvr_sem_desc_alloc(); }

MvrReasoner *load(Terminology *t) {
  MvrAxiomProvider *p = mvr_axiom_provider_alloc(t, vocabulary, concept_list, concept_description, no_individuals,
                                                 no_description, nullptr);
  MvrReasoner *r = mvr_reasoner_alloc(p);
  mvr_axiom_provider_free(p);
  return r;
}

uint32_t tbox_concepts(uint32_t n) { return n + kFillers; }

using Clock = std::chrono::steady_clock;

double ns_between(Clock::time_point a, Clock::time_point b) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count());
}

void BM_Load(benchmark::State &state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  Terminology t = generate(n, 7);
  double ns = 0, facts = 0;
  // Memory, in a run of its own. Blocks freed during the step that were
  // allocated before it count negative, which only lowers the figure.
  Peak p;
  p.start();
  mvr_reasoner_free(load(&t));
  const double peak = p.stop();
  for (auto _ : state) {
    Clock::time_point begin = Clock::now();
    MvrReasoner *r = load(&t);
    ns += ns_between(begin, Clock::now());
    state.PauseTiming();
    facts = r->cache->count;
    mvr_reasoner_free(r);
    state.ResumeTiming();
  }
  const double concepts = tbox_concepts(n);
  state.counters["ns_per_concept"] = ns / static_cast<double>(state.iterations()) / concepts;
  state.counters["cache_facts_per_concept"] = facts / concepts;
  state.counters["peak_bytes_per_concept"] = peak / concepts;
}

void BM_Classify(benchmark::State &state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  Terminology t = generate(n, 7);
  double ns = 0, tests = 0, cached = 0, sat = 0, unsatisfiable = 0;
  double peak = 0;
  {
    MvrReasoner *r = load(&t);
    Peak p;
    p.start();
    mvr_reasoner_classify(r);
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
    tests = static_cast<double>(c.cache_answers + c.computed);
    cached = static_cast<double>(c.cache_answers);
    sat = static_cast<double>(c.satisfiability_tests);
    const MvrEntityTable *eq = r->taxonomy->bottom->equivalents;
    unsatisfiable = eq ? eq->count : 0;
    mvr_reasoner_free(r);
    state.ResumeTiming();
  }
  const double concepts = tbox_concepts(n);
  state.counters["ns_per_concept"] = ns / static_cast<double>(state.iterations()) / concepts;
  state.counters["tests_per_concept"] = tests / concepts;
  state.counters["cache_share"] = tests > 0 ? cached / tests : 0;
  state.counters["sat_tests_per_concept"] = sat / concepts;
  state.counters["unsatisfiable"] = unsatisfiable;
  state.counters["peak_bytes_per_concept"] = peak / concepts;
}

BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Classify)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
