// The ranking call against the offer-by-offer ranking with the matchmaking
// services, on random terminologies (chains of names, negations, numbers,
// universal fillers, defined names, told subsumers, a described top,
// unsatisfiable names and told cycles) and
// random offers (clashing, inconsistent, not loaded): the same offers in the
// same order with the same status, penalties equal bit for bit, and the same
// descriptions, for requests given as descriptions and as individuals, list
// and mask offer sets, k from 0 to beyond the count, every flag and several
// thread counts.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "reasoner/ranking.h"
#include "reasoner/reasoner_fixture.h"
#include "support/desc_text.h"
#include "support/random_sem_desc.h"

namespace mvr::test {
namespace {

constexpr MvrEntityPtr kBottom = RandomSemDescShape{}.bottom;
constexpr uint32_t kConcepts = 14;

struct RankingDeleter {
  void operator()(MvrRanking *r) const { mvr_ranking_free(r); }
};
using RankingPtr = std::unique_ptr<MvrRanking, RankingDeleter>;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Differences between two rankings, one line each; empty when they agree.
std::string differences(const MvrRanking *fast, const MvrRanking *reference) {
  if (!fast || !reference) return fast == reference ? "" : "one ranking is null\n";
  std::string out;
  if (fast->count != reference->count)
    return "count " + std::to_string(fast->count) + " vs " + std::to_string(reference->count) + "\n";
  for (size_t i = 0; i < fast->count; ++i) {
    const MvrRankedOffer &a = fast->offers[i], &b = reference->offers[i];
    std::string at = "#" + std::to_string(i) + " offer " + std::to_string(b.offer) + ": ";
    if (a.offer != b.offer || a.status != b.status) {
      out += at + "offer " + std::to_string(a.offer) + " status " + std::to_string(a.status) + " vs status " +
             std::to_string(b.status) + "\n";
      continue;
    }
    if (!same_bits(a.missing_penalty, b.missing_penalty) || !same_bits(a.give_up_penalty, b.give_up_penalty) ||
        !same_bits(a.bonus_penalty, b.bonus_penalty))
      out += at + "penalties " + std::to_string(a.missing_penalty) + "/" + std::to_string(a.give_up_penalty) + "/" +
             std::to_string(a.bonus_penalty) + " vs " + std::to_string(b.missing_penalty) + "/" +
             std::to_string(b.give_up_penalty) + "/" + std::to_string(b.bonus_penalty) + "\n";
    const MvrSemDesc *fa[] = {a.missing, a.keep, a.give_up, a.bonus};
    const MvrSemDesc *fb[] = {b.missing, b.keep, b.give_up, b.bonus};
    for (int j = 0; j < 4; ++j)
      if (describe(fa[j]) != describe(fb[j]))
        out += at + "description " + std::to_string(j) + " '" + describe(fa[j]) + "' vs '" + describe(fb[j]) + "'\n";
  }
  return out;
}

// A random terminology over concepts 1..kConcepts and roles 101..104, with
// its individuals 500.. as offers (type 1, every third type 2).
struct Market {
  std::vector<std::string> lines;
  std::vector<MvrEntityPtr> individuals;
};

// `depth`: the nesting of universal fillers in the definitions.
Market random_market(uint64_t seed, uint32_t offers, uint32_t depth = 1) {
  std::mt19937_64 rng(seed);
  auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  Market m;
  m.lines.push_back("vocabulary 1000 " + std::to_string(kBottom));
  const bool cycles = seed % 4 == 3;
  for (uint32_t c = 1; c <= kConcepts; ++c) {
    RandomSemDescShape shape;
    shape.concepts = cycles ? kConcepts : (c > 1 ? c - 1 : 1);
    shape.roles = 4;
    shape.max_per_kind = 2;
    shape.max_depth = depth;
    shape.bottom_percent = 2;
    RandomSemDesc random(rng(), shape);
    std::string line = "concept " + std::to_string(c);
    if (below(5) == 0) line += " defined";
    if (c > 1 && below(4) == 0) line += " told " + std::to_string(1 + below(c - 1));
    std::string text = c > 1 || cycles ? describe(random.next().get()) : "";
    m.lines.push_back(line + (text.empty() ? "" : " : " + text));
  }
  // Top with a description, as property ranges give it: every name and
  // offer meets it.
  if (seed % 5 == 2) m.lines.push_back("concept 1000 : all 10" + std::to_string(1 + below(4)) + " (" +
                                       std::to_string(1 + below(kConcepts)) + ")");
  RandomSemDescShape shape;
  shape.concepts = kConcepts + 2;  // 15 and 16 are not concepts
  shape.roles = 4;
  shape.max_depth = 2;
  RandomSemDesc random(rng(), shape);
  for (uint32_t i = 0; i < offers; ++i) {
    MvrEntityPtr h = 500 + i;
    m.individuals.push_back(h);
    m.lines.push_back("individual " + std::to_string(h) + " : " + describe(random.next().get()));
  }
  return m;
}

// An offer that contradicts the request's normal form at one or two places:
// a level of it (the request or a filler down to depth 2, each role on the
// way mostly required by an at-least 1) gets the opposite of one of the
// level's constituents (an atom negated, a negation asserted, a number
// crossed); then some of the request's own atoms. Contraction gives the
// constituent up, and a name the request keeps whose definition holds it
// brings it back: what contraction keeps must be repaired.
SemDescPtr opposing(const MvrSemDesc *level, uint32_t depth, std::mt19937_64 &rng) {
  auto below = [&](uint32_t n) { return n ? static_cast<uint32_t>(rng() % n) : 0; };
  SemDescPtr o(mvr_sem_desc_alloc());
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(level);
  if (depth > 0 && uvs && uvs->count) {
    const MvrUniversalRole r = uvs->storage[below(uvs->count)];
    SemDescPtr inner = opposing(r.filler, depth - 1, rng);
    // Mostly with a successor, which makes the fillers meet.
    if (below(4)) mvr_sem_desc_add_gt(o.get(), r.role, 1);
    mvr_sem_desc_add_uv(o.get(), r.role, inner.get());
    return o;
  }
  const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(level), *negs = mvr_sem_desc_get_negs(level);
  const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(level), *lts = mvr_sem_desc_get_lts(level);
  for (uint32_t kind = below(4), tries = 0; tries < 4 && mvr_sem_desc_is_empty(o.get()); ++tries, kind = (kind + 1) % 4) {
    if (kind == 0 && atoms && atoms->count) mvr_sem_desc_add_neg(o.get(), atoms->storage[below(atoms->count)]);
    if (kind == 1 && negs && negs->count) mvr_sem_desc_add_atom(o.get(), negs->storage[below(negs->count)]);
    if (kind == 2 && gts && gts->count) {
      MvrCardinalityRole g = gts->storage[below(gts->count)];
      mvr_sem_desc_add_lt(o.get(), g.role, g.cardinality - 1);
    }
    if (kind == 3 && lts && lts->count) {
      MvrCardinalityRole l = lts->storage[below(lts->count)];
      mvr_sem_desc_add_gt(o.get(), l.role, l.cardinality + 1);
    }
  }
  return o;
}

SemDescPtr opposing_offer(const MvrSemDesc *request, std::mt19937_64 &rng) {
  SemDescPtr offer = opposing(request, static_cast<uint32_t>(rng() % 3), rng);
  if (rng() % 3 == 0) mvr_sem_desc_add(offer.get(), opposing(request, static_cast<uint32_t>(rng() % 3), rng).get());
  const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(request);
  for (uint32_t i = static_cast<uint32_t>(rng() % 3); atoms && atoms->count && i > 0; --i)
    mvr_sem_desc_add_atom(offer.get(), atoms->storage[rng() % atoms->count]);
  return offer;
}

// Requests over the market's concepts and roles.
RandomSemDesc random_requests(uint64_t seed) {
  RandomSemDescShape shape;
  shape.concepts = kConcepts;
  shape.roles = 4;
  shape.max_per_kind = 3;
  return RandomSemDesc(seed, shape);
}

struct Case {
  uint32_t k, threads, flags;
};

class RankingProperties : public ::testing::Test {
 protected:
  // Ranks with both and reports the first difference.
  void compare(MvrReasoner *r, const MvrSemDesc *request, MvrEntityPtr request_individual,
               const std::vector<MvrEntityPtr> *list, uint8_t mask, Case c, const std::string &context) {
    MvrRankOptions options{c.k, c.threads, c.flags};
    const MvrEntityPtr *offers = list ? list->data() : nullptr;
    size_t count = list ? list->size() : 0;
    RankingPtr reference, fast;
    if (request) {
      reference.reset(rank_by_services(r, request, offers, count, mask, &options));
      fast.reset(mvr_reasoner_rank(r, request, offers, count, mask, &options));
    } else {
      ServiceForm form = ServiceForm::of_individual(r->kb, request_individual);
      reference.reset(rank_by_services(r, form.form, offers, count, mask, &options));
      fast.reset(mvr_reasoner_individual_rank(r, request_individual, offers, count, mask, &options));
    }
    ASSERT_TRUE(fast && reference) << context;
    RankCounters counters = last_rank_counters();
    scored += counters.offers;
    by_services += counters.by_services;
    std::string diff = differences(fast.get(), reference.get());
    ASSERT_TRUE(diff.empty()) << context << " k " << c.k << " threads " << c.threads << " flags " << c.flags
                              << "\n" << diff;
  }

  uint64_t scored = 0, by_services = 0;
};

TEST_F(RankingProperties, SameAsTheServicesOnRandomMarkets) {
  for (uint64_t seed = 0; seed < 400; ++seed) {
    Market m = random_market(seed, 30);
    TestProvider source(m.lines);
    ReasonerPtr r = reasoner_of(source);
    ASSERT_TRUE(r);
    MvrKb *kb = mvr_reasoner_get_kb(r.get());
    for (size_t i = 0; i < m.individuals.size(); i += 3) mvr_kb_tell_individual_type(kb, m.individuals[i], 2);
    std::mt19937_64 rng(seed * 7 + 1);
    auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    // A list with repeats and handles that are not loaded.
    std::vector<MvrEntityPtr> list;
    for (uint32_t i = 0; i < 24; ++i) list.push_back(below(8) == 0 ? 900 + below(3) : m.individuals[below(30)]);

    RandomSemDesc requests = random_requests(seed + 1000);
    for (int q = 0; q < 5; ++q) {
      SemDescPtr request;
      MvrEntityPtr request_individual = 0;
      if (q < 3) {
        request = requests.next();
        mvr_kb_sem_desc_normalize(kb, request.get());
      } else {
        request_individual = q == 3 ? m.individuals[below(30)] : 950;  // 950 is not loaded
      }
      const std::string context = "seed " + std::to_string(seed) + " request " +
                                  (request ? describe(request.get()) : std::to_string(request_individual));
      for (int set = 0; set < 3; ++set) {
        const std::vector<MvrEntityPtr> *offers = set == 0 ? &list : nullptr;
        const uint8_t mask = set == 1 ? 1 : 3;
        const uint32_t total = set == 0 ? 24 : 30;
        const uint32_t ks[] = {0, 1, 3, total - 1, total, total + 5};
        for (int t = 0; t < 3; ++t) {
          Case c{ks[below(6)], 1 + below(3) * 2, below(4)};
          compare(r.get(), request.get(), request_individual, offers, mask, c, context + " set " + std::to_string(set));
          if (HasFatalFailure()) return;
        }
      }
    }
    // A mask that matches no individual.
    SemDescPtr request = requests.next();
    mvr_kb_sem_desc_normalize(kb, request.get());
    compare(r.get(), request.get(), 0, nullptr, 4, Case{0, 2, 3}, "empty mask");
    if (HasFatalFailure()) return;
  }
  // The scan scores most offers itself; the services only where it cannot.
  EXPECT_LT(by_services * 4, scored) << by_services << " of " << scored;
}

// Offers that contradict the request where its names' definitions put
// something (negations, numbers, fillers, at depth), on terminologies with
// fillers nested once or twice: contraction's repair of what it keeps.
TEST_F(RankingProperties, RepairsWhatContractionKeeps) {
  // Seed 3099 holds an offer whose filler names a concept that unfolds to
  // bottom only when unfolded again (its definition reaches itself through a
  // filler), under a request whose kept at-least needs that filler.
  for (uint64_t seed = 0; seed < 3200; ++seed) {
    Market m = random_market(seed, 10, 1 + seed % 2);
    TestProvider source(m.lines);
    ReasonerPtr r = reasoner_of(source);
    ASSERT_TRUE(r);
    MvrKb *kb = mvr_reasoner_get_kb(r.get());
    std::mt19937_64 rng(seed * 13 + 5);
    RandomSemDesc requests = random_requests(seed + 2000);
    for (int q = 0; q < 4; ++q) {
      SemDescPtr request = requests.next();
      if (!mvr_kb_sem_desc_normalize(kb, request.get())) continue;
      std::vector<MvrEntityPtr> offers;
      for (uint32_t i = 0; i < 40; ++i) {
        SemDescPtr o = opposing_offer(request.get(), rng);
        if (!mvr_kb_sem_desc_normalize(kb, o.get())) continue;
        MvrEntityPtr h = 10000 + 100 * q + i;
        mvr_kb_load_individual(kb, h, o.release(), 1);
        offers.push_back(h);
      }
      compare(r.get(), request.get(), 0, &offers, 0, Case{0, 1 + static_cast<uint32_t>(rng() % 3), 3},
              "seed " + std::to_string(seed) + " request " + describe(request.get()));
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_LT(by_services * 4, scored) << by_services << " of " << scored;
}

// Many offers over several chunks and threads: the same ranking for every
// thread count, and the same as the services'.
TEST_F(RankingProperties, SameForEveryThreadCount) {
  for (uint64_t seed : {5u, 6u, 7u}) {
    Market m = random_market(seed, 3000);
    TestProvider source(m.lines);
    ReasonerPtr r = reasoner_of(source);
    ASSERT_TRUE(r);
    RandomSemDescShape shape;
    shape.concepts = kConcepts;
    shape.roles = 4;
    RandomSemDesc requests(seed, shape);
    SemDescPtr request;
    do request = requests.next();
    while (!mvr_kb_sem_desc_normalize(mvr_reasoner_get_kb(r.get()), request.get()));
    for (Case c : {Case{10, 1, 3}, Case{10, 4, 3}, Case{10, 0, 0}, Case{0, 3, 0}, Case{4000, 8, 2}}) {
      compare(r.get(), request.get(), 0, nullptr, 1, c, "seed " + std::to_string(seed));
      if (HasFatalFailure()) return;
    }
  }
}

// Between rankings the individuals change: loaded again with new
// descriptions (scored before and after they are normalized), retyped,
// unloaded, and so many loaded that the table grows. Each ranking is the
// services' ranking of the individuals as they are now, by mask (the best few
// and all of them) and by list.
TEST_F(RankingProperties, FollowsChangesToTheIndividuals) {
  Market m = random_market(11, 300);
  TestProvider source(m.lines);
  ReasonerPtr r = reasoner_of(source);
  ASSERT_TRUE(r);
  MvrKb *kb = mvr_reasoner_get_kb(r.get());
  RandomSemDescShape shape;
  shape.concepts = kConcepts;
  shape.roles = 4;
  RandomSemDesc random(23, shape);
  SemDescPtr request;
  do request = random.next();
  while (!mvr_kb_sem_desc_normalize(kb, request.get()));
  std::vector<MvrEntityPtr> list(m.individuals.begin(), m.individuals.begin() + 40);
  auto check = [&](const std::string &step) {
    compare(r.get(), request.get(), 0, nullptr, 3, Case{5, 2, 0}, step + " best 5");
    compare(r.get(), request.get(), 0, nullptr, 1, Case{0, 1, 0}, step + " all");
    compare(r.get(), request.get(), 0, &list, 0, Case{7, 1, 0}, step + " list");
  };
  check("loaded");
  if (HasFatalFailure()) return;
  for (size_t i = 0; i < 60; i += 2) mvr_kb_load_individual(kb, m.individuals[i], random.next().release(), 1);
  check("reloaded");
  if (HasFatalFailure()) return;
  for (size_t i = 0; i < 60; i += 2) mvr_kb_normalized_individual(kb, m.individuals[i]);
  check("normalized");
  if (HasFatalFailure()) return;
  for (size_t i = 1; i < 60; i += 3) mvr_kb_tell_individual_type(kb, m.individuals[i], i % 2 ? 2 : 4);
  check("retyped");
  if (HasFatalFailure()) return;
  for (size_t i = 0; i < 300; i += 4) mvr_kb_unload_individual(kb, m.individuals[i]);
  check("unloaded");
  if (HasFatalFailure()) return;
  for (MvrEntityPtr h = 5000; h < 7000; ++h) {
    mvr_kb_load_individual(kb, h, random.next().release(), 1);
    if (h % 2) mvr_kb_normalized_individual(kb, h);
  }
  check("grown");
}

}  // namespace
}  // namespace mvr::test
