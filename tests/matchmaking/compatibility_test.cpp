// Compatibility of two normalized descriptions.
#include <gtest/gtest.h>

#include "matchmaking/matchmaking.h"
#include "support/desc_text.h"
#include "support/random_sem_desc.h"

namespace {

using mvr::test::describe;
using mvr::test::parse_description;
using mvr::test::SemDescPtr;

constexpr MvrEntityPtr kBottom = 99;

SemDescPtr normalized(const char *text) {
  SemDescPtr d(parse_description(text));
  mvr_sem_desc_normalize(d.get(), kBottom);
  return d;
}

struct CompatibilityCase {
  const char *first;
  const char *second;
  bool compatible;
};

void PrintTo(const CompatibilityCase &c, std::ostream *out) { *out << '"' << c.first << "\" | \"" << c.second << '"'; }

class Compatibility : public testing::TestWithParam<CompatibilityCase> {};

TEST_P(Compatibility, DecidesClashes) {
  const CompatibilityCase &c = GetParam();
  SemDescPtr first = normalized(c.first), second = normalized(c.second);
  EXPECT_EQ(mvr_sem_desc_is_compatible(first.get(), second.get(), kBottom), c.compatible)
      << describe(first.get()) << " | " << describe(second.get());
}

// Roles are 5, 6 and 7; atoms are below 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, Compatibility,
    testing::Values(
        CompatibilityCase{"", "", true},
        CompatibilityCase{"1 2", "3 !4", true},
        // An atom negated in the other description, either way round.
        CompatibilityCase{"1 2", "3 !2", false},
        CompatibilityCase{"!2 3", "2", false},
        // At-least against at-most on one role, either way round.
        CompatibilityCase{"min 3 5", "max 2 5", false},
        CompatibilityCase{"max 2 5", "min 3 5", false},
        CompatibilityCase{"min 3 5", "max 3 5", true},
        CompatibilityCase{"min 3 5", "max 2 6", true},
        CompatibilityCase{"min 3 5", "1", true},
        // Clashing fillers matter only where a successor is required.
        CompatibilityCase{"all 5 (1)", "all 5 (!1)", true},
        CompatibilityCase{"min 1 5 all 5 (1)", "all 5 (!1)", false},
        CompatibilityCase{"all 5 (1)", "min 1 5 all 5 (!1)", false},
        CompatibilityCase{"min 1 6 all 5 (1)", "all 5 (!1)", true},
        CompatibilityCase{"min 1 5 all 6 (1)", "all 5 (!1)", true},
        CompatibilityCase{"min 1 5 all 5 (min 2 6)", "all 5 (max 1 6)", false},
        // Two levels down.
        CompatibilityCase{"min 1 5 all 5 (all 6 (1))", "all 5 (min 1 6 all 6 (!1))", false},
        CompatibilityCase{"min 1 5 all 5 (all 6 (1))", "all 5 (all 6 (!1))", true},
        // A universal restriction only in the second description is harmless.
        CompatibilityCase{"1", "min 1 5 all 5 (!1)", true},
        // An unsatisfiable filler leaves <= 0 R, which clashes with >= 1 R.
        CompatibilityCase{"min 1 5", "all 5 (1 !1)", false},
        CompatibilityCase{"all 5 (1 !1)", "min 2 5", false},
        CompatibilityCase{"all 5 (1 !1)", "all 5 (2)", true},
        // A second description in bottom form matches only a bottom form; a
        // first one in bottom form meets none of the clash tests.
        CompatibilityCase{"2", "1 !1", false},
        CompatibilityCase{"", "1 !1", false},
        CompatibilityCase{"1 !1", "2 !2", true},
        CompatibilityCase{"1 !1", "2", true},
        CompatibilityCase{"1 !1", "min 1 5 all 5 (3)", true}));

TEST(CompatibilityChecks, NegationLooksOnlyAtAtomsOfTheFirstAgainstNegsOfTheSecond) {
  SemDescPtr a(parse_description("1 !2")), b(parse_description("2 !1"));
  EXPECT_FALSE(mvr_sem_desc_negation_compatible(a.get(), b.get()));
  SemDescPtr c(parse_description("!1")), d(parse_description("1"));
  EXPECT_TRUE(mvr_sem_desc_negation_compatible(c.get(), d.get()));
  EXPECT_FALSE(mvr_sem_desc_negation_compatible(d.get(), c.get()));
}

TEST(CompatibilityChecks, CardinalityComparesAtLeastOfTheFirstWithAtMostOfTheSecond) {
  SemDescPtr a(parse_description("min 4 5 max 1 6")), b(parse_description("max 3 5 min 2 6"));
  EXPECT_FALSE(mvr_sem_desc_cardinality_compatible(a.get(), b.get()));
  EXPECT_FALSE(mvr_sem_desc_cardinality_compatible(b.get(), a.get()));
  SemDescPtr c(parse_description("min 3 5")), d(parse_description("max 3 5"));
  EXPECT_TRUE(mvr_sem_desc_cardinality_compatible(c.get(), d.get()));
  EXPECT_TRUE(mvr_sem_desc_cardinality_compatible(d.get(), c.get()));
}

TEST(CompatibilityChecks, ReadsWithoutChangingEitherDescription) {
  SemDescPtr first = normalized("1 min 1 5 all 5 (2 all 6 (3))");
  SemDescPtr second = normalized("!4 max 2 5 all 5 (!5 all 6 (!6))");
  SemDescPtr first_before(mvr_sem_desc_copy(first.get())), second_before(mvr_sem_desc_copy(second.get()));
  EXPECT_TRUE(mvr_sem_desc_is_compatible(first.get(), second.get(), kBottom));
  EXPECT_EQ(describe(first.get()), describe(first_before.get()));
  EXPECT_EQ(describe(second.get()), describe(second_before.get()));
  EXPECT_EQ(first->header & MVR_SEM_DESC_NORMALIZED, MVR_SEM_DESC_NORMALIZED);
}

// On satisfiable normalized descriptions compatibility is satisfiability of
// the conjunction: it agrees with normalizing the merge of the two, so it is
// symmetric, and every such description is compatible with itself. (A bottom
// form on either side follows the fixed rule tested above instead.)
TEST(CompatibilityProperties, AgreesWithNormalizingTheConjunction) {
  mvr::test::RandomSemDesc random(20240611);
  const MvrEntityPtr bottom = random.shape().bottom;
  int compatible = 0, incompatible = 0;
  for (int i = 0; i < 3000; ++i) {
    SemDescPtr a = random.next_normalized(), b = random.next_normalized();
    if (!mvr_sem_desc_is_satisfiable(a.get(), bottom) || !mvr_sem_desc_is_satisfiable(b.get(), bottom)) {
      ASSERT_EQ(mvr_sem_desc_is_compatible(a.get(), a.get(), bottom), true);
      continue;
    }
    SemDescPtr both(mvr_sem_desc_copy(a.get()));
    mvr_sem_desc_add(both.get(), b.get());
    bool expected = mvr_sem_desc_normalize(both.get(), bottom);
    bool ab = mvr_sem_desc_is_compatible(a.get(), b.get(), bottom);
    ASSERT_EQ(ab, expected) << describe(a.get()) << " | " << describe(b.get());
    ASSERT_EQ(mvr_sem_desc_is_compatible(b.get(), a.get(), bottom), ab)
        << describe(a.get()) << " | " << describe(b.get());
    ASSERT_TRUE(mvr_sem_desc_is_compatible(a.get(), a.get(), bottom)) << describe(a.get());
    ++(ab ? compatible : incompatible);
  }
  // Both answers must be common enough for the property to mean something.
  EXPECT_GT(compatible, 200);
  EXPECT_GT(incompatible, 200);
}

}  // namespace
