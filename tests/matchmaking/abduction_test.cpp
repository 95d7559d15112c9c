// Abduction of a hypothesis with its penalty, and the maximum penalty.
#include <gtest/gtest.h>

#include "description/sem_desc.h"
#include "matchmaking/matchmaking.h"
#include "support/desc_text.h"
#include "support/failing_alloc.h"
#include "abduced.h"
#include "support/random_sem_desc.h"

namespace {

using mvr::test::describe;
using mvr::test::parse_description;
using mvr::test::SemDescPtr;
using mvr::test::abduce;
using mvr::test::Abduced;

SemDescPtr parsed(const char *text) { return SemDescPtr(parse_description(text)); }

struct AbductionCase {
  const char *supply;
  const char *demand;
  const char *hypothesis;  // as describe() prints it
  double penalty;          // compared exactly
};

void PrintTo(const AbductionCase &c, std::ostream *out) { *out << '"' << c.supply << "\" | \"" << c.demand << '"'; }

class Abduction : public testing::TestWithParam<AbductionCase> {};

TEST_P(Abduction, BuildsHypothesisAndPenalty) {
  const AbductionCase &c = GetParam();
  SemDescPtr supply = parsed(c.supply), demand = parsed(c.demand);
  Abduced r = abduce(supply.get(), demand.get());
  ASSERT_NE(r.hypothesis, nullptr);
  EXPECT_EQ(describe(r.hypothesis.get()), c.hypothesis);
  EXPECT_EQ(r.penalty, c.penalty);
  EXPECT_EQ(r.hypothesis->header & (MVR_SEM_DESC_NORMALIZED | MVR_SEM_DESC_UNFOLDED), 0);
}

// Roles are 5 to 8; atoms are below 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, Abduction,
    testing::Values(
        AbductionCase{"", "", "", 0.0},
        AbductionCase{"1 2", "1", "", 0.0},
        AbductionCase{"1", "3 1 2", "3 2", 2.0},
        AbductionCase{"1", "!2", "!2", 1.0},
        AbductionCase{"!1", "1", "1", 1.0},  // the clash is not looked for
        AbductionCase{"!1 !2", "!3 !2", "!3", 1.0},
        // At-least: the fraction of the demanded number the supply lacks.
        AbductionCase{"min 2 5", "min 3 5", "min 3 5", 1.0 / 3.0},
        AbductionCase{"min 3 5", "min 3 5", "", 0.0},
        AbductionCase{"min 1 7", "min 4 5 min 2 7", "min 4 5 min 2 7", 1.0 + 0.5},
        // At-most: the fraction by which the supply's bound is too loose, 1 without a bound.
        AbductionCase{"max 5 5", "max 3 5", "max 3 5", 0.4},
        AbductionCase{"max 2 5", "max 3 5", "", 0.0},
        AbductionCase{"max 2 6", "max 3 5", "max 3 5", 1.0},
        AbductionCase{"max 4 6", "max 0 6", "max 0 6", 1.0},
        // A supply without the kind: the whole component, one per restriction.
        AbductionCase{"1", "min 4 5 min 2 7", "min 4 5 min 2 7", 2.0},
        AbductionCase{"1", "max 3 5 max 0 6", "max 3 5 max 0 6", 2.0},
        // Universal restrictions: the filler's hypothesis, or the whole filler.
        AbductionCase{"all 5 (1)", "all 5 (1 2)", "all 5 (2)", 1.0},
        AbductionCase{"all 7 (1)", "all 5 (1 2)", "all 5 (1 2)", 2.0},
        AbductionCase{"all 5 (1 2)", "all 5 (1)", "", 0.0},
        AbductionCase{"all 5 (all 6 (1))", "all 5 (3 all 6 (1 2))", "all 5 (3 all 6 (2))", 2.0},
        AbductionCase{"all 7 (1)", "all 5 (1 all 6 (2 min 3 8))", "all 5 (1 all 6 (2 min 3 8))", 3.0},
        AbductionCase{"1", "all 5 (1 all 6 (2 min 3 8)) all 7 (!4)", "all 5 (1 all 6 (2 min 3 8)) all 7 (!4)", 4.0},
        AbductionCase{"all 5 (min 1 6)", "all 5 (min 4 6) all 6 (2)", "all 5 (min 4 6) all 6 (2)", 0.75 + 1.0},
        // A supply without R-successors (<= 0 R) meets every forall R.F.
        AbductionCase{"max 0 5", "all 5 (1 2)", "", 0.0},
        AbductionCase{"max 0 5 max 2 6", "all 5 (1) all 6 (2) all 7 (3)", "all 6 (2) all 7 (3)", 2.0},
        AbductionCase{"max 0 5 all 6 (1)", "all 5 (1) all 6 (1 2)", "all 6 (2)", 1.0},
        AbductionCase{"max 0 6 all 5 (all 6 (1))", "all 5 (all 6 (1 2)) all 6 (3)", "all 5 (all 6 (2))", 1.0},
        AbductionCase{"all 5 (max 0 6)", "all 5 (all 6 (1 2))", "", 0.0},
        AbductionCase{"max 1 5", "all 5 (1)", "all 5 (1)", 1.0}));

// The penalty is added up in one fixed order: the atoms, the negated atoms,
// then each number restriction and filler in the demand's order. A sum of
// fractions that is not exact in floating point shows the order.
TEST(AbductionPenalty, AddsUpInTheFixedOrder) {
  SemDescPtr supply = parsed("9 !9 min 1 5 min 2 6 max 9 7 max 7 8 all 5 (1)");
  SemDescPtr demand = parsed("1 2 !3 min 3 5 min 7 6 max 3 7 max 1 8 all 5 (min 3 6) all 6 (1 2)");
  double expected = 2.0;   // atoms 1, 2
  expected += 1.0;         // !3
  expected += 2.0 / 3.0;   // >= 3 on 5 against 1
  expected += 5.0 / 7.0;   // >= 7 on 6 against 2
  expected += 6.0 / 9.0;   // <= 3 on 7 against 9
  expected += 6.0 / 7.0;   // <= 1 on 8 against 7
  expected += 1.0;         // the filler on 5 lacks >= 3 on 6
  expected += 2.0;         // no filler on 6 in the supply
  Abduced r = abduce(supply.get(), demand.get());
  EXPECT_EQ(describe(r.hypothesis.get()), "1 2 !3 min 3 5 min 7 6 max 3 7 max 1 8 all 5 (min 3 6) all 6 (1 2)");
  EXPECT_EQ(r.penalty, expected);
  Abduced again = abduce(supply.get(), demand.get());
  EXPECT_EQ(again.penalty, r.penalty);
}

TEST(AbductionPenalty, MaximumCountsConstituentsAndFillers) {
  struct Case {
    const char *desc;
    double max_penalty;
  };
  for (const Case &c : {Case{"", 0.0}, Case{"1 !2 min 2 5 all 5 (3 max 1 6)", 5.0},
                        Case{"all 5 (all 6 (1 2) !3) all 7 (min 1 5)", 4.0}, Case{"max 0 5 max 2 6", 2.0}}) {
    SemDescPtr d = parsed(c.desc);
    EXPECT_EQ(mvr_sem_desc_abduction_max_penalty(d.get()), c.max_penalty) << c.desc;
  }
}

TEST(AbductionResult, EmptyDemandGivesADescriptionWithoutComponents) {
  SemDescPtr supply = parsed("1 min 2 5 all 5 (2)"), demand(mvr_sem_desc_alloc());
  Abduced r = abduce(supply.get(), demand.get());
  ASSERT_NE(r.hypothesis, nullptr);
  EXPECT_EQ(r.hypothesis->header, 0);
  EXPECT_EQ(r.penalty, 0.0);
}

TEST(AbductionResult, SharesNoFillerAndLeavesInputsAlone) {
  SemDescPtr supply = parsed("all 5 (1)"), demand = parsed("all 5 (1 2) all 6 (3 all 7 (4))");
  SemDescPtr supply_before(mvr_sem_desc_copy(supply.get())), demand_before(mvr_sem_desc_copy(demand.get()));
  Abduced r = abduce(supply.get(), demand.get());
  EXPECT_TRUE(mvr_sem_desc_equals(supply.get(), supply_before.get()));
  EXPECT_TRUE(mvr_sem_desc_equals(demand.get(), demand_before.get()));
  // The inputs go first: the hypothesis must stand on its own.
  supply.reset();
  demand.reset();
  EXPECT_EQ(describe(r.hypothesis.get()), "all 5 (2) all 6 (3 all 7 (4))");
}

TEST(AbductionResult, SupplyInBottomFormIsComparedLikeAnyDescription) {
  constexpr MvrEntityPtr bottom = 99;
  SemDescPtr supply = parsed("1 !1"), demand = parsed("2 99");
  mvr_sem_desc_normalize(supply.get(), bottom);
  ASSERT_EQ(describe(supply.get()), "99");
  Abduced r = abduce(supply.get(), demand.get());
  EXPECT_EQ(describe(r.hypothesis.get()), "2");
  EXPECT_EQ(r.penalty, 1.0);
}

TEST(AbductionAppends, CopyWholeComponentsWithoutLookingForDuplicates) {
  SemDescPtr target = parsed("1 min 2 5 all 5 (1)"), source = parsed("1 2 !3 min 2 5 max 4 6 all 5 (1)");
  mvr_sem_desc_normalize(target.get(), 99);
  mvr_sem_desc_append_all_atoms(target.get(), source.get());
  mvr_sem_desc_append_all_negs(target.get(), source.get());
  mvr_sem_desc_append_all_gts(target.get(), source.get());
  mvr_sem_desc_append_all_lts(target.get(), source.get());
  mvr_sem_desc_append_all_uvs(target.get(), source.get());
  EXPECT_EQ(describe(target.get()), "1 1 2 !3 min 2 5 min 2 5 max 4 6 all 5 (1) all 5 (1)");
  EXPECT_EQ(target->header & (MVR_SEM_DESC_NORMALIZED | MVR_SEM_DESC_UNFOLDED), 0);
  const MvrUniversalRoleVector *target_uvs = mvr_sem_desc_get_uvs(target.get());
  EXPECT_NE(target_uvs->storage[1].filler, mvr_sem_desc_get_uvs(source.get())->storage[0].filler);
}

TEST(AbductionAppends, ClearOnlyTheMarksTheirKindClears) {
  SemDescPtr source = parsed("!3 min 2 5");
  for (auto append : {mvr_sem_desc_append_all_negs, mvr_sem_desc_append_all_gts}) {
    SemDescPtr target(mvr_sem_desc_alloc());
    mvr_sem_desc_set_marks(target.get(), true);
    append(target.get(), source.get());
    EXPECT_EQ(target->header & (MVR_SEM_DESC_NORMALIZED | MVR_SEM_DESC_UNFOLDED), MVR_SEM_DESC_UNFOLDED);
  }
}

TEST(AbductionAppends, SourceWithoutTheKindLeavesTargetUnchanged) {
  SemDescPtr target(mvr_sem_desc_alloc()), source = parsed("1");
  mvr_sem_desc_set_marks(target.get(), true);
  mvr_sem_desc_append_all_negs(target.get(), source.get());
  mvr_sem_desc_append_all_uvs(target.get(), source.get());
  EXPECT_EQ(target->header, MVR_SEM_DESC_NORMALIZED | MVR_SEM_DESC_UNFOLDED);
}

// Under every failing allocation abduction neither crashes nor leaks, and
// gives no hypothesis (penalty 0) or the whole one with its penalty.
TEST(AbductionMemory, GivesTheWholeResultOrNoneUnderEveryAllocationFailure) {
  SemDescPtr supply = parsed("1 !2 min 1 5 max 9 6 all 5 (1 min 1 6) all 6 (2)");
  SemDescPtr demand = parsed("1 3 4 !5 min 3 5 max 2 6 all 5 (2 3 max 1 6 all 6 (1)) all 7 (1 !2 min 1 5)");
  const Abduced full = abduce(supply.get(), demand.get());
  const std::string whole = describe(full.hypothesis.get());
  int failures = mvr::test::for_each_allocation_failure([&](auto fired) {
    MvrAbductionResult r = mvr_sem_desc_abduce(supply.get(), demand.get());
    if (r.hypothesis) {
      EXPECT_EQ(describe(r.hypothesis), whole);
      EXPECT_EQ(r.penalty, full.penalty);
    } else {
      EXPECT_TRUE(fired());
      EXPECT_EQ(r.penalty, 0.0);
    }
    mvr_sem_desc_free(r.hypothesis);
  });
  EXPECT_GT(failures, 5);
  {
    mvr::test::FailAllAllocations none;
    MvrAbductionResult r = mvr_sem_desc_abduce(supply.get(), demand.get());
    EXPECT_EQ(r.hypothesis, nullptr);
  }
}

}  // namespace
