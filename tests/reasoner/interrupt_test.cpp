// mvr_reasoner_interrupt: classification and ranking stop at a safe point
// and leave the reasoner usable (unclassified, nothing leaked); the flag is
// cleared when the interrupted call returns; other calls ignore it; it may be
// set from another thread while classification runs.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "reasoner/reasoner_fixture.h"
#include "support/told_chain.h"

namespace mvr::test {
namespace {

ReasonerPtr chain_reasoner(ToldChain &chain) {
  MvrAxiomProvider *provider = chain.provider();
  ReasonerPtr r(mvr_reasoner_alloc(provider));
  mvr_axiom_provider_free(provider);
  return r;
}

// Every concept's direct subsumers, as the taxonomy iterations report them.
std::vector<std::vector<MvrEntityPtr>> parents(MvrReasoner *r, const ToldChain &chain) {
  std::vector<std::vector<MvrEntityPtr>> out;
  for (uint32_t i = 1; i <= chain.size(); ++i)
    out.push_back(reported(mvr_reasoner_iterate_subsumers, r, ToldChain::concept_at(i)));
  return out;
}

TEST(Interrupt, APendingInterruptStopsClassificationOnceAndTheNextRunPlacesEverything) {
  ToldChain chain(200);
  ReasonerPtr r = chain_reasoner(chain);
  ReasonerPtr fresh = chain_reasoner(chain);
  mvr_reasoner_interrupt(r.get());
  mvr_reasoner_classify(r.get());
  EXPECT_FALSE(mvr_reasoner_is_classified(r.get()));
  EXPECT_EQ(mvr_reasoner_last_failure(r.get()).kind, MVR_FAILURE_INTERRUPTED);
  mvr_reasoner_classify(r.get());  // the flag went with the interrupted call
  EXPECT_TRUE(mvr_reasoner_is_classified(r.get()));
  EXPECT_EQ(mvr_reasoner_last_failure(r.get()).kind, MVR_FAILURE_NONE);
  EXPECT_EQ(parents(r.get(), chain), parents(fresh.get(), chain));
}

TEST(Interrupt, OtherCallsIgnoreTheFlagAndLeaveIt) {
  ToldChain chain(50);
  ReasonerPtr r = chain_reasoner(chain);
  mvr_reasoner_interrupt(r.get());
  // A taxonomy iteration classifies in full, whatever the flag says.
  EXPECT_EQ(reported(mvr_reasoner_iterate_subsumers, r.get(), ToldChain::concept_at(2)),
            (std::vector<MvrEntityPtr>{ToldChain::concept_at(1)}));
  EXPECT_TRUE(mvr_reasoner_is_classified(r.get()));
  // The flag is still pending for the next interruptible call, which clears it.
  MvrSemDesc *request = mvr_sem_desc_alloc();
  EXPECT_EQ(mvr_reasoner_rank(r.get(), request, nullptr, 0, 1, nullptr), nullptr);
  MvrRanking *ranking = mvr_reasoner_rank(r.get(), request, nullptr, 0, 1, nullptr);
  EXPECT_NE(ranking, nullptr);
  mvr_ranking_free(ranking);
  mvr_sem_desc_free(request);
  mvr_reasoner_interrupt(nullptr);
}

TEST(Interrupt, RankingStopsWithNullAndRanksInFullAfterwards) {
  TestProvider source({"vocabulary 1000 1001", "concept 1", "concept 2 : 1", "individual 500 : 2",
                       "individual 501 : !1", "individual 502 : 1"});
  ReasonerPtr r = reasoner_of(source);
  const std::vector<MvrEntityPtr> offers = {500, 501, 502};
  MvrRankOptions all{0, 1, MVR_RANK_EXPLAIN};
  mvr_reasoner_interrupt(r.get());
  EXPECT_EQ(mvr_reasoner_individual_rank(r.get(), 502, offers.data(), offers.size(), 0, &all), nullptr);
  EXPECT_EQ(mvr_reasoner_last_failure(r.get()).kind, MVR_FAILURE_INTERRUPTED);
  MvrRanking *ranking = mvr_reasoner_individual_rank(r.get(), 502, offers.data(), offers.size(), 0, &all);
  ASSERT_NE(ranking, nullptr);
  EXPECT_EQ(ranking->count, 3u);
  mvr_ranking_free(ranking);
}

// Another thread keeps asking (it has asked once before the classification
// starts) until the classification returns: the run stops at a safe point;
// once the asking has ended, a run (after at most one more that meets a flag
// set late) classifies as a fresh reasoner does.
TEST(Interrupt, FromAnotherThreadWhileClassificationRuns) {
  ToldChain chain(300);
  ReasonerPtr r = chain_reasoner(chain);
  std::atomic<bool> asked{false}, done{false};
  std::thread asker([&] {
    while (!done.load()) {
      mvr_reasoner_interrupt(r.get());
      asked = true;
      std::this_thread::yield();
    }
  });
  while (!asked.load()) std::this_thread::yield();
  mvr_reasoner_classify(r.get());
  done = true;
  asker.join();
  EXPECT_FALSE(mvr_reasoner_is_classified(r.get()));
  for (int run = 0; run < 2 && !mvr_reasoner_is_classified(r.get()); ++run) mvr_reasoner_classify(r.get());
  ASSERT_TRUE(mvr_reasoner_is_classified(r.get()));
  ReasonerPtr fresh = chain_reasoner(chain);
  EXPECT_EQ(parents(r.get(), chain), parents(fresh.get(), chain));
}

}  // namespace
}  // namespace mvr::test
