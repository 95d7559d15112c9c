// Inferences on descriptions through the C++ layer: results are owned.
#include <gtest/gtest.h>

#include "cpp_fixtures.h"

namespace {

using cpp_test::BOT;
using cpp_test::parsed;
using cpp_test::text;
using marvolt::description;

// Runs abduction, subsumption and compatibility on small parsed descriptions, with the abduction
// result also set beside that of a direct C call. The hypothesis from the C call has to be freed
// by hand, while the one in marvolt::abduction goes with its owner.
TEST(CppAbduction, HypothesisIsOwnedAndMatchesTheCResult) {
  description offer = parsed("1 min 2 10"), request = parsed("1 2 min 3 10");
  offer.normalize(BOT);
  request.normalize(BOT);
  marvolt::abduction r = marvolt::abduce(offer, request);
  MvrAbductionResult c = mvr_sem_desc_abduce(offer.get(), request.get());
  EXPECT_NE(r.hypothesis.get(), c.hypothesis);
  EXPECT_TRUE(mvr_sem_desc_equals(r.hypothesis.get(), c.hypothesis));
  EXPECT_EQ(r.penalty, c.penalty);
  EXPECT_EQ(text(r.hypothesis), "2 min 3 10");
  mvr_sem_desc_free(c.hypothesis);

  marvolt::abduction moved = std::move(r);  // the result moves with its hypothesis
  EXPECT_FALSE(r.hypothesis);
  EXPECT_EQ(moved.hypothesis.count(), 2u);
}

TEST(CppAbduction, NothingMissingGivesAnEmptyHypothesis) {
  description offer = parsed("1 2"), request = parsed("1");
  marvolt::abduction r = marvolt::abduce(offer, request);
  EXPECT_TRUE(r.hypothesis.empty());
  EXPECT_EQ(r.penalty, 0.0);
  EXPECT_EQ(marvolt::max_penalty(request), 1.0);
}

TEST(CppInferences, SubsumptionAndCompatibilityForwardInOrder) {
  description general = parsed("1"), specific = parsed("1 2"), clash = parsed("!2");
  // The list holds pointers because an initializer list of descriptions would have to copy them,
  // and they are move-only.
  for (description *d : {&general, &specific, &clash}) d->normalize(BOT);
  EXPECT_TRUE(marvolt::subsumes(general, specific, BOT));
  EXPECT_FALSE(marvolt::subsumes(specific, general, BOT));
  // Nothing in 1 contradicts !2, but specific also holds 2, which does.
  EXPECT_TRUE(marvolt::is_compatible(general, clash, BOT));
  EXPECT_FALSE(marvolt::is_compatible(specific, clash, BOT));
}

}  // namespace
