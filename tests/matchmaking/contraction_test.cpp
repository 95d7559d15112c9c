// Contraction of a demand against a supply, and the bonus and difference
// built on it, against a small terminology.
#include <gtest/gtest.h>

#include <string>

#include "matchmaking/matchmaking.h"
#include "reasoner/reasoner_fixture.h"
#include "support/desc_text.h"
#include "support/failing_alloc.h"
#include "support/random_sem_desc.h"

namespace {

using mvr::test::describe;
using mvr::test::parse_description;
using mvr::test::ReasonerPtr;
using mvr::test::SemDescPtr;
using mvr::test::TestProvider;

// Top 1, bottom 2; roles 5 and 6. 10 and 11 are unrelated, 12 is below 10,
// 13 implies (>= 3 5), 14 implies (<= 1 6), 15 and 16 are plain, 17 is
// defined as the empty description (so it subsumes every concept). 18 is
// disjoint from 15, 19 implies (>= 2 5), 20 and 21 restrict 5 to 10 and to
// not 10, and 22 is below 18 and 10. 50 is not a concept of the knowledge
// base.
TestProvider terminology() {
  return TestProvider({"concept 10", "concept 11", "concept 12 : 10", "concept 13 : min 3 5", "concept 14 : max 1 6",
                       "concept 15", "concept 16", "concept 17 defined", "concept 18 : !15", "concept 19 : min 2 5",
                       "concept 20 : all 5 (10)", "concept 21 : all 5 (!10)", "concept 22 : 18 10"});
}

constexpr MvrEntityPtr kBottom = 2;

struct Contracted {
  std::string keep, give_up;
  double penalty;
};

class Terminology : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(reasoner, nullptr); }

  // Normalized against the terminology, as the knowledge base hands them out.
  SemDescPtr normalized(const char *text) {
    SemDescPtr d(parse_description(text));
    mvr_kb_sem_desc_normalize(kb(), d.get());
    return d;
  }
  MvrKb *kb() { return mvr_reasoner_get_kb(reasoner.get()); }

  Contracted contract(const MvrSemDesc *s, const MvrSemDesc *d) {
    MvrContractionResult r = mvr_sem_desc_contract(s, d, reasoner.get());
    Contracted c{describe(r.keep), describe(r.give_up), r.penalty};
    mvr_sem_desc_free(r.keep);
    mvr_sem_desc_free(r.give_up);
    return c;
  }

  TestProvider source = terminology();
  ReasonerPtr reasoner = mvr::test::reasoner_of(source);
};

struct ContractionCase {
  const char *supply, *demand;  // both normalized against the terminology
  const char *keep, *give_up;
  double penalty;  // compared exactly
};

void PrintTo(const ContractionCase &c, std::ostream *out) { *out << '"' << c.supply << "\" | \"" << c.demand << '"'; }

class Contraction : public Terminology, public testing::WithParamInterface<ContractionCase> {};

TEST_P(Contraction, SplitsTheDemand) {
  const ContractionCase &c = GetParam();
  SemDescPtr supply = normalized(c.supply), demand = normalized(c.demand);
  std::string demand_before = describe(demand.get()), supply_before = describe(supply.get());
  Contracted r = contract(supply.get(), demand.get());
  EXPECT_EQ(r.keep, c.keep);
  EXPECT_EQ(r.give_up, c.give_up);
  EXPECT_EQ(r.penalty, c.penalty);
  EXPECT_EQ(describe(demand.get()), demand_before);
  EXPECT_EQ(describe(supply.get()), supply_before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Contraction,
    testing::Values(
        ContractionCase{"10", "10 11 min 2 5 all 5 (15)", "10 11 min 2 5 all 5 (15)", "", 0.0},
        // A negated atom takes the kept atoms below it along, at no extra cost.
        ContractionCase{"!10", "10 11", "11", "10", 1.0},
        ContractionCase{"!10", "12 11", "11", "10 12", 1.0},
        ContractionCase{"!10 !12", "10 12", "", "10 12", 2.0},  // 12 is met twice, held once
        ContractionCase{"!11 16", "10 11 !16 !15", "10 !15", "11 !16", 2.0},
        // Numbers: (n - m) / n, with the kept atoms that imply the number.
        ContractionCase{"max 2 5", "min 3 5 15", "15", "min 3 5", 1.0 / 3.0},
        ContractionCase{"min 4 5", "max 1 5", "", "max 1 5", 0.75},
        ContractionCase{"max 2 5", "13 15", "15", "13 min 3 5", 1.0 / 3.0},
        ContractionCase{"min 2 6", "14 16", "16", "14 max 1 6", 0.5},
        ContractionCase{"max 3 5", "13", "13 min 3 5", "", 0.0},
        // Universal restrictions, only where a successor must exist.
        ContractionCase{"min 1 5 all 5 (!10)", "all 5 (10 11)", "all 5 (11)", "all 5 (10)", 1.0},
        ContractionCase{"all 5 (!10)", "all 5 (10)", "all 5 (10)", "", 0.0},
        ContractionCase{"all 5 (!10)", "min 1 5 all 5 (10 11)", "min 1 5 all 5 (11)", "all 5 (10)", 1.0},
        ContractionCase{"min 1 5 all 5 (!10)", "all 5 (10)", "", "all 5 (10)", 1.0},
        ContractionCase{"min 1 5 all 5 (min 2 6)", "all 5 (14 16)", "all 5 (16)", "all 5 (14 max 1 6)", 0.5},
        // Giving up (<= 0 5) takes the restriction with the bottom filler.
        ContractionCase{"min 1 5 all 5 (15)", "all 5 (10 !10)", "", "max 0 5 all 5 (2)", 1.0},
        ContractionCase{"min 2 5 all 5 (min 1 6)", "all 5 (all 6 (11 !11)) 16", "16",
                        "all 5 (max 0 6 all 6 (2))", 1.0},
        // A kept name goes too when its definition brings back what clashes:
        // K must hold with the supply once its names are unfolded.
        ContractionCase{"15", "18", "", "18 !15", 1.0},
        ContractionCase{"max 1 5", "19 min 3 5", "", "19 min 3 5", 2.0 / 3.0},
        ContractionCase{"min 1 6 all 6 (15)", "all 6 (18)", "", "all 6 (18 !15)", 1.0},
        ContractionCase{"max 1 5", "19 11 min 3 5 all 6 (18 16)", "11 all 6 (18 16 !15)", "19 min 3 5", 2.0 / 3.0},
        // Two names that clash only together: the first stays.
        ContractionCase{"min 1 5", "20 21", "20", "21 max 0 5 all 5 (2)", 1.0},
        ContractionCase{"min 1 5", "21 20", "21", "20 max 0 5 all 5 (2)", 1.0},
        // A name below the clashing one goes with it; the names above stay.
        ContractionCase{"15", "22 11", "11 10", "22 18 !15", 1.0},
        ContractionCase{"15 max 1 5 min 1 6 all 6 (15)", "22 19 11 min 3 5 all 6 (18 16)", "11 10 all 6 (16)",
                        "22 19 18 !15 min 3 5 all 6 (18 !15)", 1.0 + 2.0 / 3.0 + 1.0}));

// The penalty is added up pass by pass, in the demand's order: a sum of
// fractions that is not exact in floating point shows the order.
TEST_F(Terminology, ContractionPenaltyIsAddedUpInTheFixedOrder) {
  SemDescPtr supply = normalized("!10 11 max 2 5 min 7 6 min 3 7 all 7 (max 1 8)");
  SemDescPtr demand = normalized("10 !11 min 3 5 max 5 6 max 1 7 all 7 (min 9 8)");
  double expected = 1.0 + 1.0;  // 10, then !11
  expected += 1.0 / 3.0;        // >= 3 on 5 against <= 2
  expected += 2.0 / 7.0;        // <= 5 on 6 against >= 7
  expected += 2.0 / 3.0;        // <= 1 on 7 against >= 3
  expected += 8.0 / 9.0;        // inside the filler on 7: >= 9 against <= 1
  Contracted r = contract(supply.get(), demand.get());
  EXPECT_EQ(r.give_up, "10 !11 min 3 5 max 5 6 max 1 7 all 7 (min 9 8)");
  EXPECT_EQ(r.keep, "");
  EXPECT_EQ(r.penalty, expected);
}

// A demanded atom that is not a concept of the knowledge base is placed below
// no other atom (17 subsumes every concept, yet 50 stays) and implies nothing.
TEST_F(Terminology, AtomsOutsideTheTerminologyStay) {
  SemDescPtr supply(parse_description("!17 max 1 5")), demand(parse_description("17 50 11 min 2 5"));
  Contracted r = contract(supply.get(), demand.get());
  EXPECT_EQ(r.keep, "50");
  EXPECT_EQ(r.give_up, "17 11 min 2 5");
  EXPECT_EQ(r.penalty, 1.5);
}

TEST_F(Terminology, ReplacingAFillerAdoptsItAndClearsTheMarks) {
  SemDescPtr d = normalized("all 5 (10) all 6 (11)");
  EXPECT_TRUE(mvr_sem_desc_replace_uv_filler(d.get(), 6, parse_description("15")));
  EXPECT_EQ(describe(d.get()), "all 5 (10) all 6 (15)");
  EXPECT_EQ(d->header & (MVR_SEM_DESC_NORMALIZED | MVR_SEM_DESC_UNFOLDED), 0);
  EXPECT_TRUE(mvr_sem_desc_replace_uv_filler(d.get(), 7, parse_description("16")));
  EXPECT_EQ(describe(d.get()), "all 5 (10) all 6 (15) all 7 (16)");
  EXPECT_TRUE(mvr_sem_desc_replace_uv_filler(d.get(), 5, mvr_sem_desc_alloc()));
  EXPECT_EQ(describe(d.get()), "all 6 (15) all 7 (16)");
  EXPECT_FALSE(mvr_sem_desc_replace_uv_filler(d.get(), 8, mvr_sem_desc_alloc()));
  SemDescPtr plain = normalized("10");
  EXPECT_TRUE(mvr_sem_desc_replace_uv_filler(plain.get(), 5, parse_description("11")));
  EXPECT_EQ(describe(plain.get()), "10 all 5 (11)");
}

struct BonusCase {
  const char *supply, *demand;
  const char *bonus;
  double penalty;
};

class Bonus : public Terminology, public testing::WithParamInterface<BonusCase> {};

void PrintTo(const BonusCase &c, std::ostream *out) { *out << '"' << c.supply << "\" | \"" << c.demand << '"'; }

TEST_P(Bonus, IsWhatTheSupplyOffersBeyondTheDemand) {
  const BonusCase &c = GetParam();
  SemDescPtr supply = normalized(c.supply), demand = normalized(c.demand);
  MvrAbductionResult r = mvr_sem_desc_bonus(supply.get(), demand.get(), reasoner.get());
  SemDescPtr difference(mvr_sem_desc_difference(supply.get(), demand.get(), reasoner.get()));
  EXPECT_EQ(describe(r.hypothesis), c.bonus);
  EXPECT_EQ(r.penalty, c.penalty);
  EXPECT_TRUE(mvr_sem_desc_equals(difference.get(), r.hypothesis));
  EXPECT_NE(difference.get(), r.hypothesis);
  mvr_sem_desc_free(r.hypothesis);
}

INSTANTIATE_TEST_SUITE_P(Cases, Bonus,
                         testing::Values(BonusCase{"10 11", "10", "11", 1.0}, BonusCase{"10", "10 11", "", 0.0},
                                         BonusCase{"10 11 min 2 5", "10 11 min 2 5", "", 0.0},
                                         // Contraction keeps 11, against which the supply offers 15 and !10.
                                         BonusCase{"!10 15", "10 11", "15 !10", 2.0},
                                         BonusCase{"min 3 5", "min 1 5", "min 3 5", 2.0 / 3.0}));

// Under every failing allocation contraction, bonus and difference each give
// no result (NULL descriptions, penalty 0) or the whole one, and leak
// nothing; the knowledge base's normal forms they compute on the way stay
// sound, so a later call gives the whole result again.
TEST_F(Terminology, ContractionAndBonusGiveTheWholeResultOrNoneUnderEveryAllocationFailure) {
  // The second pair keeps names whose definitions clash, so K gives up more
  // after the passes.
  const char *pairs[][2] = {
      {"!10 11 max 2 5 min 3 6 min 1 7 all 7 (!15 max 1 8)", "10 12 16 !11 13 14 all 7 (15 16 min 2 8 all 9 (10))"},
      {"15 max 1 5 min 1 6 all 6 (15)", "22 19 11 min 3 5 all 6 (18 16)"}};
  for (bool computed_first : {true, false}) {
    for (const auto &pair : pairs) {
      SCOPED_TRACE(pair[1]);
      SCOPED_TRACE(computed_first ? "normal forms computed first" : "normal forms computed in the sweep");
      SemDescPtr supply = normalized(pair[0]), demand = normalized(pair[1]);
      // The whole results, from a reasoner of their own when the concepts'
      // normal forms are to be computed under the failures.
      TestProvider other_source = terminology();
      ReasonerPtr other = mvr::test::reasoner_of(other_source);
      MvrReasoner *fresh = computed_first ? reasoner.get() : other.get();
      Contracted full = contract(supply.get(), demand.get());
      ASSERT_NE(full.give_up, "");
      MvrAbductionResult b = mvr_sem_desc_bonus(supply.get(), demand.get(), reasoner.get());
      const std::string bonus = describe(b.hypothesis);
      const double bonus_penalty = b.penalty;
      mvr_sem_desc_free(b.hypothesis);
      int failures = mvr::test::for_each_allocation_failure([&](auto) {
        MvrContractionResult c = mvr_sem_desc_contract(supply.get(), demand.get(), fresh);
        EXPECT_EQ(c.keep == nullptr, c.give_up == nullptr);
        if (c.keep) {
          EXPECT_EQ(describe(c.keep), full.keep);
          EXPECT_EQ(describe(c.give_up), full.give_up);
          EXPECT_EQ(c.penalty, full.penalty);
        } else {
          EXPECT_EQ(c.penalty, 0.0);
        }
        mvr_sem_desc_free(c.keep);
        mvr_sem_desc_free(c.give_up);
        MvrAbductionResult b = mvr_sem_desc_bonus(supply.get(), demand.get(), fresh);
        if (b.hypothesis) {
          EXPECT_EQ(describe(b.hypothesis), bonus);
          EXPECT_EQ(b.penalty, bonus_penalty);
        } else {
          EXPECT_EQ(b.penalty, 0.0);
        }
        mvr_sem_desc_free(b.hypothesis);
        MvrSemDesc *d = mvr_sem_desc_difference(supply.get(), demand.get(), fresh);
        if (d) EXPECT_EQ(describe(d), bonus);
        mvr_sem_desc_free(d);
      });
      EXPECT_GT(failures, 10);
      MvrContractionResult again = mvr_sem_desc_contract(supply.get(), demand.get(), fresh);
      EXPECT_EQ(describe(again.keep), full.keep);
      EXPECT_EQ(describe(again.give_up), full.give_up);
      mvr_sem_desc_free(again.keep);
      mvr_sem_desc_free(again.give_up);
    }
  }
}

}  // namespace
