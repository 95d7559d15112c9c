// Matchmaking against a terminology: contraction and bonus of realistic
// pairs, covering a request by 10^3 to 10^5 individuals, and the two-step
// ranking of a marketplace (contract where incompatible, abduce what is
// kept, sort).
//
// The terminology has 1000 concepts in a tree of fanout 4 (depth 5; each
// concept's parent is its told subsumer and an atom of its description);
// some concepts add at-least or at-most numbers on six roles, a universal
// restriction on four more, or the negation of a sibling; every 25th is
// defined. Requests and offers name concepts of it and are normalized
// against it, so their atoms carry their ancestors and what those imply.
//
// Counters: allocs/call (mvr::mem_alloc_calls per operation), offers/s
// (items_per_second), and for covering the number chosen, the hypotheses
// built (abductions: one per choice; the other candidates are scored without
// building one) and the abductions the literal greedy loop makes for the same
// covering. The ranking runs on 1000 offers, which stay in cache, and on
// 100000, which do not.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "containers/alloc.h"
#include "containers/entity_table.h"
#include "kb/kb.h"
#include "kb/offer_forms.h"
#include "matchmaking/matchmaking.h"
#include "marvolt.h"
#include "reasoner/ranking.h"

namespace {

using bench_support::Desc;
using bench_support::report_allocations;

constexpr uint32_t kConcepts = 1000;
constexpr MvrEntityPtr kTop = 1000001, kBottom = 1000002;
constexpr MvrEntityPtr role(uint32_t i) { return 100001 + i; }  // 0..5 numbers, 6..9 universal

MvrVocabulary vocabulary(void *) { return {kTop, kBottom}; }

MvrEntityPtrVector *concepts(void *) {
  MvrEntityPtrVector *v = vector_alloc_MvrEntityPtr();
  for (MvrEntityPtr c = 1; c <= kConcepts; ++c) vector_push_MvrEntityPtr(v, c);
  return v;
}

MvrSemDesc *concept_description(void *, MvrEntityPtr c, MvrSubsumers *subsumers) {
  MvrSemDesc *d = mvr_sem_desc_alloc();
  if (c < 1 || c > kConcepts) return d;
  if (c >= 4) {
    mvr_subsumers_add_told(subsumers, c / 4);
    mvr_sem_desc_add_atom(d, c / 4);
  }
  if (c % 25 == 5) mvr_subsumers_mark_equivalence_with_expression(subsumers);
  if (c % 10 == 3) mvr_sem_desc_add_gt(d, role(c % 6), 1 + c % 3);
  if (c % 10 == 7) mvr_sem_desc_add_lt(d, role(c % 6), 3 + c % 4);
  if (c % 31 == 6) mvr_sem_desc_add_neg(d, c + 1);  // a sibling
  if (c % 9 == 4) {
    MvrSemDesc *f = mvr_sem_desc_alloc();
    mvr_sem_desc_add_atom(f, 1 + c / 8);
    mvr_sem_desc_add_uv(d, role(6 + c % 4), f);
    mvr_sem_desc_free(f);
  }
  return d;
}

MvrEntityPtrVector *no_individuals(void *) { return nullptr; }
MvrSemDesc *no_description(void *, MvrEntityPtr) { return mvr_sem_desc_alloc(); }

MvrReasoner *make_reasoner() {
  MvrAxiomProvider *p = mvr_axiom_provider_alloc(nullptr, vocabulary, concepts, concept_description, no_individuals,
                                                 no_description, nullptr);
  MvrReasoner *r = mvr_reasoner_alloc(p);
  mvr_axiom_provider_free(p);
  return r;
}

void add_filler(MvrSemDesc *d, MvrEntityPtr r, std::initializer_list<MvrEntityPtr> atoms, uint32_t at_least = 0) {
  Desc f;
  for (MvrEntityPtr a : atoms) mvr_sem_desc_add_atom(f.d, a);
  if (at_least) mvr_sem_desc_add_gt(f.d, role(2), at_least);
  mvr_sem_desc_add_uv(d, r, f.d);
}

// The request: ten constituents before normalization (four concepts, two
// negated ones, two numbers, two universal restrictions).
Desc make_request(MvrKb *kb) {
  Desc q;
  for (MvrEntityPtr c : {600, 713, 845, 932}) mvr_sem_desc_add_atom(q.d, c);
  for (MvrEntityPtr c : {17, 55}) mvr_sem_desc_add_neg(q.d, c);
  mvr_sem_desc_add_gt(q.d, role(0), 3);
  mvr_sem_desc_add_lt(q.d, role(1), 4);
  add_filler(q.d, role(6), {120}, 2);
  add_filler(q.d, role(7), {300});
  mvr_kb_sem_desc_normalize(kb, q.d);
  return q;
}

// An offer that clashes with the request everywhere contraction looks: it
// negates an ancestor of two requested concepts (150 is above 600), bounds
// the at-least number, exceeds the at-most one and clashes inside a filler.
Desc make_clashing_offer(MvrKb *kb) {
  Desc o;
  for (MvrEntityPtr c : {713, 40, 233}) mvr_sem_desc_add_atom(o.d, c);
  mvr_sem_desc_add_neg(o.d, 150);
  mvr_sem_desc_add_lt(o.d, role(0), 1);
  mvr_sem_desc_add_gt(o.d, role(1), 6);
  mvr_sem_desc_add_gt(o.d, role(6), 1);
  Desc f;
  mvr_sem_desc_add_neg(f.d, 30);  // 120 is below 30
  mvr_sem_desc_add_lt(f.d, role(2), 1);
  mvr_sem_desc_add_uv(o.d, role(6), f.d);
  mvr_kb_sem_desc_normalize(kb, o.d);
  return o;
}

// Random offers over the terminology; about half clash with the request.
class OfferGenerator {
 public:
  OfferGenerator(uint64_t seed, MvrKb *kb) : rng_(seed), kb_(kb) {}

  Desc next() {
    Desc o;
    for (uint32_t i = 2 + below(5); i > 0; --i) mvr_sem_desc_add_atom(o.d, 1 + below(kConcepts));
    for (uint32_t i = below(3); i > 0; --i) mvr_sem_desc_add_neg(o.d, 1 + below(200));
    for (uint32_t i = below(3); i > 0; --i) mvr_sem_desc_add_gt(o.d, role(below(6)), 1 + below(5));
    for (uint32_t i = below(3); i > 0; --i) mvr_sem_desc_add_lt(o.d, role(below(6)), 1 + below(8));
    for (uint32_t i = below(3); i > 0; --i) {
      Desc f;
      for (uint32_t j = 1 + below(2); j > 0; --j) mvr_sem_desc_add_atom(f.d, 1 + below(kConcepts));
      if (below(2)) mvr_sem_desc_add_gt(f.d, role(2), 1 + below(3));
      mvr_sem_desc_add_uv(o.d, role(6 + below(4)), f.d);
    }
    if (below(3) == 0) mvr_sem_desc_add_gt(o.d, role(6 + below(4)), 1);
    if (!mvr_kb_sem_desc_normalize(kb_, o.d)) return next();
    return o;
  }

 private:
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  std::mt19937_64 rng_;
  MvrKb *kb_;
};

struct Marketplace {
  Marketplace() : reasoner(make_reasoner()), kb(mvr_reasoner_get_kb(reasoner)) {
    request = make_request(kb);
    clashing = make_clashing_offer(kb);
  }
  ~Marketplace() { mvr_reasoner_free(reasoner); }
  MvrReasoner *reasoner;
  MvrKb *kb;
  Desc request, clashing;
};

Marketplace &marketplace() {
  static Marketplace m;
  return m;
}

void BM_ContractClashingPair(benchmark::State &state) {
  Marketplace &m = marketplace();
  uint64_t before = mvr::mem_alloc_calls();
  for (auto _ : state) {
    MvrContractionResult r = mvr_sem_desc_contract(m.clashing.d, m.request.d, m.reasoner);
    benchmark::DoNotOptimize(r.penalty);
    mvr_sem_desc_free(r.keep);
    mvr_sem_desc_free(r.give_up);
  }
  report_allocations(state, before, 1);
}
BENCHMARK(BM_ContractClashingPair);

void BM_ContractCompatiblePair(benchmark::State &state) {
  Marketplace &m = marketplace();
  Desc offer;
  mvr_sem_desc_add(offer.d, m.request.d);
  mvr_sem_desc_add_atom(offer.d, 401);
  mvr_kb_sem_desc_normalize(m.kb, offer.d);
  uint64_t before = mvr::mem_alloc_calls();
  for (auto _ : state) {
    MvrContractionResult r = mvr_sem_desc_contract(offer.d, m.request.d, m.reasoner);
    benchmark::DoNotOptimize(r.penalty);
    mvr_sem_desc_free(r.keep);
    mvr_sem_desc_free(r.give_up);
  }
  report_allocations(state, before, 1);
}
BENCHMARK(BM_ContractCompatiblePair);

void BM_BonusClashingPair(benchmark::State &state) {
  Marketplace &m = marketplace();
  uint64_t before = mvr::mem_alloc_calls();
  for (auto _ : state) {
    MvrAbductionResult r = mvr_sem_desc_bonus(m.clashing.d, m.request.d, m.reasoner);
    benchmark::DoNotOptimize(r.penalty);
    mvr_sem_desc_free(r.hypothesis);
  }
  report_allocations(state, before, 1);
}
BENCHMARK(BM_BonusClashingPair);

void BM_BonusCompatiblePair(benchmark::State &state) {
  Marketplace &m = marketplace();
  OfferGenerator generate(5, m.kb);
  Desc offer = generate.next();
  while (!mvr_sem_desc_is_compatible(offer.d, m.request.d, kBottom)) offer = generate.next();
  uint64_t before = mvr::mem_alloc_calls();
  for (auto _ : state) {
    MvrAbductionResult r = mvr_sem_desc_bonus(offer.d, m.request.d, m.reasoner);
    benchmark::DoNotOptimize(r.penalty);
    mvr_sem_desc_free(r.hypothesis);
  }
  report_allocations(state, before, 1);
}
BENCHMARK(BM_BonusCompatiblePair);

// A knowledge base holding n offers as individuals (type 1), normalized
// before timing.
struct OfferBase {
  explicit OfferBase(uint32_t n) : reasoner(make_reasoner()), kb(mvr_reasoner_get_kb(reasoner)) {
    request = make_request(kb);
    OfferGenerator generate(42, kb);
    for (uint32_t i = 0; i < n; ++i) {
      Desc o = generate.next();
      mvr_kb_load_individual(kb, 5000000 + i, std::exchange(o.d, nullptr), 1);
    }
    for (uint32_t i = 0; i < n; ++i) mvr_kb_normalized_individual(kb, 5000000 + i);
  }
  ~OfferBase() { mvr_reasoner_free(reasoner); }
  MvrReasoner *reasoner;
  MvrKb *kb;
  Desc request;
};

// The greedy loop as literally stated: every pass visits every individual
// and abduces each candidate that passes the filters.
struct LiteralCover {
  uint32_t chosen = 0;
  uint64_t abductions = 0;
};

LiteralCover literal_cover(const MvrSemDesc *q, MvrKb *kb) {
  LiteralCover out;
  MvrEntityTable *selected = uhmap_alloc_MvrEntityTable();
  MvrEntityTable *taken = uhset_alloc_MvrEntityTable();
  MvrSemDesc *rest = mvr_sem_desc_copy(q);
  double best = mvr_sem_desc_abduction_max_penalty(q);
  for (;;) {
    MvrEntityPtr pick = 0;
    MvrSemDesc *pick_desc = nullptr, *pick_rest = nullptr;
    const MvrEntityTable *t = kb->individuals;
    for (uint32_t i = 0; i < t->bucket_count; ++i) {
      if (!mvr::EntityTable::is_live(t, i)) continue;
      auto *e = static_cast<MvrIndividualEntry *>(t->values[i]);
      if (!(e->type & 1) || uhash_get_MvrEntityTable(taken, t->keys[i]) != MVR_NOT_FOUND) continue;
      MvrSemDesc *d = mvr_kb_normalized_individual(kb, t->keys[i]);
      if (!mvr_sem_desc_is_compatible(d, q, kBottom) || !mvr_sem_desc_compatible_with_selection(d, selected, kBottom) ||
          !mvr_sem_desc_contributes_to(d, rest))
        continue;
      MvrSemDesc *h = mvr_sem_desc_abduce(d, rest).hypothesis;
      ++out.abductions;
      double b = mvr_sem_desc_abduction_max_penalty(h);
      if (b < best) {
        mvr_sem_desc_free(pick_rest);
        pick = t->keys[i], pick_desc = d, pick_rest = h, best = b;
      } else {
        mvr_sem_desc_free(h);
      }
    }
    if (!pick_desc) break;
    uhset_insert_MvrEntityTable(taken, pick, nullptr);
    uhmap_set_MvrEntityTable(selected, pick, pick_desc, nullptr);
    mvr_sem_desc_free(rest);
    rest = pick_rest;
    ++out.chosen;
  }
  mvr_sem_desc_free(rest);
  uhash_free_MvrEntityTable(taken);
  uhash_free_MvrEntityTable(selected);
  return out;
}

void BM_Cover(benchmark::State &state) {
  OfferBase base(static_cast<uint32_t>(state.range(0)));
  uint32_t chosen = 0;
  uint64_t before = mvr::mem_alloc_calls();
  for (auto _ : state) {
    MvrCoverResult r = mvr_sem_desc_cover(base.request.d, base.kb);
    chosen = r.selected->count;
    uhash_free_MvrEntityTable(r.selected);
    mvr_sem_desc_free(r.uncovered);
  }
  report_allocations(state, before, 1);
  LiteralCover literal = literal_cover(base.request.d, base.kb);
  state.counters["chosen"] = chosen;
  state.counters["abductions"] = chosen;  // one hypothesis built per choice
  state.counters["literal_abductions"] = static_cast<double>(literal.abductions);
}
BENCHMARK(BM_Cover)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same coverings by the literal loop, for comparison.
void BM_CoverLiteralLoop(benchmark::State &state) {
  OfferBase base(static_cast<uint32_t>(state.range(0)));
  LiteralCover literal;
  for (auto _ : state) literal = literal_cover(base.request.d, base.kb);
  state.counters["chosen"] = literal.chosen;
  state.counters["abductions"] = static_cast<double>(literal.abductions);
}
BENCHMARK(BM_CoverLiteralLoop)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The ranking a marketplace runs for one request: each offer that clashes
// with the request is contracted and abduced against what the request
// keeps, the others are abduced directly; then sorted by contraction
// penalty (0 for a compatible offer), then abduction penalty.
void BM_RankWithContraction(benchmark::State &state) {
  const size_t n = static_cast<size_t>(state.range(0));
  Marketplace &m = marketplace();
  OfferGenerator generate(42, m.kb);
  std::vector<Desc> offers;
  offers.reserve(n);
  size_t clashing = 0;
  for (size_t i = 0; i < n; ++i) {
    offers.push_back(generate.next());
    clashing += !mvr_sem_desc_is_compatible(offers.back().d, m.request.d, kBottom);
  }
  struct Rank {
    double given_up, missing;
    uint32_t offer;
    bool operator<(const Rank &o) const {
      return given_up != o.given_up ? given_up < o.given_up : missing != o.missing ? missing < o.missing : offer < o.offer;
    }
  };
  std::vector<Rank> ranking(n);
  uint64_t before = mvr::mem_alloc_calls();
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) {
      const MvrSemDesc *offer = offers[i].d;
      Rank &r = ranking[i];
      r.offer = static_cast<uint32_t>(i);
      if (mvr_sem_desc_is_compatible(offer, m.request.d, kBottom)) {
        MvrAbductionResult a = mvr_sem_desc_abduce(offer, m.request.d);
        r.given_up = 0.0, r.missing = a.penalty;
        mvr_sem_desc_free(a.hypothesis);
        continue;
      }
      MvrContractionResult c = mvr_sem_desc_contract(offer, m.request.d, m.reasoner);
      MvrAbductionResult a = mvr_sem_desc_abduce(offer, c.keep);
      r.given_up = c.penalty, r.missing = a.penalty;
      mvr_sem_desc_free(a.hypothesis);
      mvr_sem_desc_free(c.keep);
      mvr_sem_desc_free(c.give_up);
    }
    std::sort(ranking.begin(), ranking.end());
    benchmark::DoNotOptimize(ranking.data());
  }
  report_allocations(state, before, static_cast<double>(n));
  state.counters["clashing"] = static_cast<double>(clashing) / static_cast<double>(n);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}
BENCHMARK(BM_RankWithContraction)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A marketplace of n offers for the ranking call: 70% compatible with the
// request (type 1), 30% clashing with it (type 2), all in normal form.
struct RankBase {
  explicit RankBase(uint32_t n) : reasoner(make_reasoner()), kb(mvr_reasoner_get_kb(reasoner)) {
    request = make_request(kb);
    OfferGenerator generate(42, kb);
    uint32_t clashing = 0;
    for (uint32_t i = 0; i < n;) {
      Desc o = generate.next();
      bool clashes = !mvr_sem_desc_is_compatible(o.d, request.d, kBottom);
      if (clashes && 10u * (clashing + 1) > 3u * (i + 1)) continue;
      clashing += clashes;
      mvr_kb_load_individual(kb, 5000000 + i, std::exchange(o.d, nullptr), clashes ? 2 : 1);
      mvr_kb_normalized_individual(kb, 5000000 + i);
      ++i;
    }
  }
  ~RankBase() { mvr_reasoner_free(reasoner); }
  MvrReasoner *reasoner;
  MvrKb *kb;
  Desc request;
};

RankBase &rank_base(uint32_t n) {
  static RankBase *small = nullptr, *large = nullptr;
  RankBase *&base = n <= 100000 ? small : large;
  if (!base) base = new RankBase(n);
  return *base;
}

// Type mask 1: the compatible offers alone (no contraction); 2: the clashing
// ones alone (each contracted); 3: all of them.
uint8_t rank_mask(int64_t arg) { return static_cast<uint8_t>(arg); }

void report_ranking(benchmark::State &state, uint64_t before, uint64_t offers) {
  const double calls = static_cast<double>(state.iterations());
  state.counters["allocs/offer"] = static_cast<double>(mvr::mem_alloc_calls() - before) / (calls * offers);
  mvr::RankCounters c = mvr::last_rank_counters();
  state.counters["by_services"] = static_cast<double>(c.by_services) / static_cast<double>(c.offers);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(offers));
}

// Today's loop: every offer scored with the services, building every
// description, then sorted; top 10 with explanations and bonuses.
void BM_RankByServices(benchmark::State &state) {
  RankBase &base = rank_base(static_cast<uint32_t>(state.range(0)));
  const uint8_t mask = rank_mask(state.range(1));
  MvrRankOptions options{10, 1, MVR_RANK_EXPLAIN | MVR_RANK_BONUS};
  uint64_t before = mvr::mem_alloc_calls();
  for (auto _ : state) {
    MvrRanking *r = mvr::rank_by_services(base.reasoner, base.request.d, nullptr, 0, mask, &options);
    benchmark::DoNotOptimize(r);
    mvr_ranking_free(r);
  }
  uint64_t offers = 0;
  MvrIndividualIterator count{&offers, [](void *c, MvrEntityPtr, uint8_t) {
                                ++*static_cast<uint64_t *>(c);
                                return true;
                              }};
  mvr_kb_iterate_individual_ptrs_type(base.kb, mask, &count);
  state.counters["allocs/offer"] =
      static_cast<double>(mvr::mem_alloc_calls() - before) / (static_cast<double>(state.iterations()) * offers);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(offers));
}
BENCHMARK(BM_RankByServices)
    ->ArgsProduct({{100000, 1000000}, {1, 3}})
    ->ArgNames({"offers", "mask"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The ranking call: top 10 with explanations and bonuses, on 1 to all
// threads (0). allocs/offer counts every allocation of the call, the ten
// explanations included; by_services is the share of offers the scan left to
// the services.
void BM_Rank(benchmark::State &state) {
  RankBase &base = rank_base(static_cast<uint32_t>(state.range(0)));
  MvrRankOptions options{10, static_cast<uint32_t>(state.range(2)), MVR_RANK_EXPLAIN | MVR_RANK_BONUS};
  // The first ranking makes the offers' compact records; the timed ones
  // read them.
  mvr_ranking_free(mvr_reasoner_rank(base.reasoner, base.request.d, nullptr, 0, rank_mask(state.range(1)), &options));
  uint64_t before = mvr::mem_alloc_calls();
  for (auto _ : state) {
    MvrRanking *r = mvr_reasoner_rank(base.reasoner, base.request.d, nullptr, 0, rank_mask(state.range(1)), &options);
    benchmark::DoNotOptimize(r);
    mvr_ranking_free(r);
  }
  report_ranking(state, before, mvr::last_rank_counters().offers);
  state.counters["bytes/offer"] = mvr::offer_forms_bytes_per_offer(base.kb);
}
BENCHMARK(BM_Rank)
    ->ArgsProduct({{100000, 1000000}, {1, 2, 3}, {1, 2, 4, 8, 0}})
    ->ArgNames({"offers", "mask", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
