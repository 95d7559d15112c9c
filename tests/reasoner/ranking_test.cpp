// The ranking call: the marketplace order over compatible, incompatible and
// inconsistent offers, k, the offer sets (list or type mask), descriptions
// only when asked for, and the individual form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "reasoner/reasoner_fixture.h"
#include "support/desc_text.h"
#include "support/failing_alloc.h"

namespace mvr::test {
namespace {

// Request 2 and 3 (2 below 1). Offer 500 has both (compatible, nothing
// missing); 501 has 2 only (compatible, 3 missing); 502 negates 1 (clash:
// gives up 2 with 1 above it); 503 is unsatisfiable; 504 has 2, 3
// and 4 (compatible, nothing missing, a bonus).
TestProvider marketplace() {
  return TestProvider({"vocabulary 1000 11564811", "concept 1", "concept 2 : 1", "concept 3", "concept 4",
                       "individual 500 : 2 3", "individual 501 : 2", "individual 502 : !1 3",
                       "individual 503 : 3 !3", "individual 504 : 2 3 4", "individual 600 : 2 3"});
}

struct RankingDeleter {
  void operator()(MvrRanking *r) const { mvr_ranking_free(r); }
};
using RankingPtr = std::unique_ptr<MvrRanking, RankingDeleter>;

std::vector<MvrEntityPtr> order(const MvrRanking *r) {
  std::vector<MvrEntityPtr> out;
  for (size_t i = 0; i < r->count; ++i) out.push_back(r->offers[i].offer);
  return out;
}

const std::vector<MvrEntityPtr> kOffers = {502, 503, 501, 500, 504};

TEST(Ranking, MarketplaceOrderWithPenalties) {
  TestProvider source = marketplace();
  ReasonerPtr r = reasoner_of(source);
  MvrSemDesc *request = parse_description("2 3");
  mvr_kb_sem_desc_normalize(mvr_reasoner_get_kb(r.get()), request);
  MvrRankOptions all{0, 1, MVR_RANK_EXPLAIN | MVR_RANK_BONUS};
  RankingPtr ranking(mvr_reasoner_rank(r.get(), request, kOffers.data(), kOffers.size(), 0, &all));
  ASSERT_TRUE(ranking);
  // 504 and 500 miss nothing; 504 gives the larger bonus, so it comes first.
  EXPECT_EQ(order(ranking.get()), (std::vector<MvrEntityPtr>{504, 500, 501, 502, 503}));
  const MvrRankedOffer *o = ranking->offers;
  EXPECT_EQ(o[0].status, MVR_RANK_COMPATIBLE);
  EXPECT_GT(o[0].bonus_penalty, o[1].bonus_penalty);
  EXPECT_EQ(describe(o[2].missing), "3");
  EXPECT_EQ(o[2].give_up_penalty, 0.0);
  EXPECT_EQ(describe(o[2].keep), describe(request));
  EXPECT_EQ(o[3].status, MVR_RANK_INCOMPATIBLE);
  EXPECT_EQ(describe(o[3].give_up), "1 2");
  EXPECT_GT(o[3].give_up_penalty, 0.0);
  EXPECT_EQ(o[4].status, MVR_RANK_INCONSISTENT_OFFER);
  EXPECT_TRUE(std::isnan(o[4].missing_penalty));
  EXPECT_EQ(o[4].missing, nullptr);

  // The first k of the same order; no descriptions unless asked for.
  MvrRankOptions two{2, 1, 0};
  RankingPtr top(mvr_reasoner_rank(r.get(), request, kOffers.data(), kOffers.size(), 0, &two));
  ASSERT_TRUE(top);
  EXPECT_EQ(order(top.get()), (std::vector<MvrEntityPtr>{504, 500}));
  EXPECT_EQ(top->offers[0].missing, nullptr);
  EXPECT_EQ(top->offers[0].bonus, nullptr);
  EXPECT_EQ(top->offers[0].bonus_penalty, o[0].bonus_penalty);
  mvr_sem_desc_free(request);
}

TEST(Ranking, OfferSetsAndRequestForms) {
  TestProvider source = marketplace();
  ReasonerPtr r = reasoner_of(source);
  // Every loaded individual (type 1), the request individual among them.
  RankingPtr by_mask(mvr_reasoner_individual_rank(r.get(), 600, nullptr, 0, 1, nullptr));
  ASSERT_TRUE(by_mask);
  EXPECT_EQ(by_mask->count, 6u);
  EXPECT_EQ(by_mask->offers[by_mask->count - 1].offer, 503u);
  RankingPtr none(mvr_reasoner_individual_rank(r.get(), 600, nullptr, 0, 2, nullptr));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->count, 0u);

  // An unsatisfiable request makes every offer INCONSISTENT_REQUEST, in the
  // given order.
  RankingPtr bad(mvr_reasoner_individual_rank(r.get(), 503, kOffers.data(), kOffers.size(), 0, nullptr));
  ASSERT_TRUE(bad);
  EXPECT_EQ(order(bad.get()), kOffers);
  for (size_t i = 0; i < bad->count; ++i) EXPECT_EQ(bad->offers[i].status, MVR_RANK_INCONSISTENT_REQUEST);

  EXPECT_EQ(mvr_reasoner_rank(r.get(), nullptr, kOffers.data(), kOffers.size(), 0, nullptr), nullptr);
  EXPECT_EQ(mvr_reasoner_individual_rank(nullptr, 600, kOffers.data(), kOffers.size(), 0, nullptr), nullptr);
  mvr_ranking_free(nullptr);
}

// The first ranking after the individuals are normalized makes their compact
// records: an allocation failing anywhere in it gives NULL, and the next
// ranking (which finishes the records) is whole and the same as on a
// reasoner that never failed.
TEST(Ranking, CompactRecordsSurviveExhaustedMemory) {
  TestProvider source = marketplace();
  const MvrRankOptions best{3, 1, MVR_RANK_BONUS};
  auto text = [](const MvrRanking *ranking) {
    std::string out;
    for (size_t i = 0; ranking && i < ranking->count; ++i)
      out += std::to_string(ranking->offers[i].offer) + " " + std::to_string(ranking->offers[i].missing_penalty) +
             " " + std::to_string(ranking->offers[i].bonus_penalty) + " [" + describe(ranking->offers[i].bonus) + "]\n";
    return out;
  };
  auto normalized_reasoner = [&] {
    ReasonerPtr r = reasoner_of(source);
    for (MvrEntityPtr i : {500, 501, 502, 503, 504, 600}) mvr_kb_normalized_individual(mvr_reasoner_get_kb(r.get()), i);
    return r;
  };
  std::string expected;
  {
    ReasonerPtr r = normalized_reasoner();
    RankingPtr ranking(mvr_reasoner_individual_rank(r.get(), 600, nullptr, 0, 1, &best));
    ASSERT_TRUE(ranking);
    expected = text(ranking.get());
  }
  for (int64_t k = 0;; ++k) {
    ReasonerPtr r = normalized_reasoner();
    bool fired;
    {
      FailAllocation failing(k);
      RankingPtr first(mvr_reasoner_individual_rank(r.get(), 600, nullptr, 0, 1, &best));
      fired = failing.fired();
      if (first) EXPECT_EQ(text(first.get()), expected) << "failing " << k;
    }
    RankingPtr again(mvr_reasoner_individual_rank(r.get(), 600, nullptr, 0, 1, &best));
    ASSERT_TRUE(again);
    EXPECT_EQ(text(again.get()), expected) << "after failing " << k;
    if (!fired) break;
  }
}

// Every allocation of a ranking failing in turn, on two threads, with every
// description asked for: the ranking is NULL or the one without failures,
// and nothing leaks (the sanitizer build checks).
TEST(Ranking, ExhaustedMemoryGivesNull) {
  TestProvider source = marketplace();
  ReasonerPtr r = reasoner_of(source);
  MvrSemDesc *request = parse_description("2 3");
  mvr_kb_sem_desc_normalize(mvr_reasoner_get_kb(r.get()), request);
  MvrRankOptions all{3, 2, MVR_RANK_EXPLAIN | MVR_RANK_BONUS};
  auto text = [](const MvrRanking *ranking) {
    std::string out;
    for (size_t i = 0; ranking && i < ranking->count; ++i) {
      const MvrRankedOffer &o = ranking->offers[i];
      out += std::to_string(o.offer) + " " + std::to_string(o.status) + " " + std::to_string(o.missing_penalty) +
             " " + std::to_string(o.give_up_penalty) + " " + std::to_string(o.bonus_penalty) + " [" +
             describe(o.missing) + "] [" + describe(o.keep) + "] [" + describe(o.give_up) + "] [" +
             describe(o.bonus) + "]\n";
    }
    return out;
  };
  RankingPtr expected(mvr_reasoner_rank(r.get(), request, kOffers.data(), kOffers.size(), 0, &all));
  RankingPtr expected_by_mask(mvr_reasoner_individual_rank(r.get(), 600, nullptr, 0, 1, &all));
  ASSERT_TRUE(expected && expected_by_mask);
  int nulls = 0;
  int failures = for_each_allocation_failure([&](auto) {
    RankingPtr ranking(mvr_reasoner_rank(r.get(), request, kOffers.data(), kOffers.size(), 0, &all));
    if (ranking)
      EXPECT_EQ(text(ranking.get()), text(expected.get()));
    else
      ++nulls;
    RankingPtr by_mask(mvr_reasoner_individual_rank(r.get(), 600, nullptr, 0, 1, &all));
    if (by_mask)
      EXPECT_EQ(text(by_mask.get()), text(expected_by_mask.get()));
    else
      ++nulls;
  });
  EXPECT_GT(failures, 20);
  EXPECT_GT(nulls, 20);
  {
    FailAllAllocations none;
    EXPECT_EQ(mvr_reasoner_rank(r.get(), request, kOffers.data(), kOffers.size(), 0, &all), nullptr);
  }
  mvr_sem_desc_free(request);
}

}  // namespace
}  // namespace mvr::test
