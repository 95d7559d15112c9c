// Classification compared with an independent reasoner, FaCT++, class by
// class: equivalents (unsatisfiable concepts are equivalents of bottom),
// direct parents and direct children. A difference is delta-reduced to a
// small terminology, printed with what each side says about it, and fails.
//
// The terminologies come from aln_terminology.h, which lists the shapes it
// leaves out and why: negated names of defined, unsatisfiable or
// top-equivalent concepts, negations inside definitions, explicit at-most 0,
// cycles through universal fillers or of definitions alone, named
// equivalences of defined concepts, and (among the generated cases; the
// known cases below keep them) groups of named equivalences that definitions
// name, that are negated, or that lie on told cycles.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "support/aln_terminology.h"
#include "support/fact_oracle.h"

namespace mvr::test {
namespace {

using aln::Shape;
using aln::Terminology;

// Without FaCT++ there is nothing to compare with; scripts/setup.sh installs it.
#define SKIP_WITHOUT_FACT() \
  if (!fact::available()) GTEST_SKIP() << fact::executable() << " (package fact++) is not installed"

// Compares engine and FaCT++ on t; on a difference, reduces t (within a few
// hundred runs and about half a minute) and reports the smallest case.
void expect_same_taxonomy(const Terminology &t, bool reduce) {
  fact::Run oracle = fact::classify_with_fact(t);
  ASSERT_TRUE(oracle.ok) << oracle.error;
  fact::EngineRun engine = fact::classify_with_engine(t);
  std::vector<std::string> diffs = fact::differences(t, engine.taxonomy, oracle.taxonomy, SIZE_MAX);
  if (diffs.empty()) return;
  Terminology small = t;
  size_t runs = 0;
  if (reduce) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    small = fact::reduce(
        t,
        [&](const Terminology &candidate) {
          return std::chrono::steady_clock::now() < deadline && fact::engine_and_fact_differ(candidate);
        },
        400, &runs);
  }
  ADD_FAILURE() << diffs.size() << " of the " << t.concepts.size() + 2
                << " concepts (with top and bottom) are classified otherwise than FaCT++ does; first: " << diffs[0]
                << "\nsmallest terminology found (" << small.concepts.size() << " concepts, " << runs
                << " reduction runs):\n"
                << fact::explain(small);
}

// The TBox writer and the log reader, on a terminology whose taxonomy is
// known: without them right, the comparison could agree on nonsense.
TEST(FactOracle, ReadsBackTheTaxonomyOfAKnownTerminology) {
  SKIP_WITHOUT_FACT();
  Terminology t = aln::parse_terminology({
      "concept 10 :",                                            // B
      "concept 11 defined told 10 : 10 min 1 1000000",           // D = B and >=1 r
      "concept 12 told 10 : 10 min 2 1000000 all 1000001 (13)",  // below D
      "concept 13 :",                                            // N
      "concept 14 told 10 : 10 !13 all 1000000 (13 !13)",        // satisfiable, <= 0 r
      "concept 15 told 13 : 13 !13",                             // unsatisfiable
      "concept 16 equiv 10 :",                                   // synonym of B
      "concept 17 equiv 1 :",                                    // top
      "concept 18 equiv 2 :",                                    // bottom
      "concept 19 defined :",                                    // defined as top
      "concept 20 told 21 : 21",                                 // a told cycle
      "concept 21 told 20 : 20 max 3 1000000",
  });
  fact::Run run = fact::classify_with_fact(t);
  ASSERT_TRUE(run.ok) << run.error;
  const fact::Taxonomy &tax = run.taxonomy;
  using Names = std::set<std::string>;
  EXPECT_EQ(tax.members.at("TOP"), (Names{"TOP", "c17", "c19"}));
  EXPECT_EQ(tax.members.at("BOTTOM"), (Names{"BOTTOM", "c15", "c18"}));
  EXPECT_EQ(tax.members.at("c10"), (Names{"c10", "c16"}));
  EXPECT_EQ(tax.members.at("c20"), (Names{"c20", "c21"}));
  EXPECT_EQ(tax.parents.at("c11"), (Names{"c10"}));
  EXPECT_EQ(tax.parents.at("c12"), (Names{"c11"}));
  EXPECT_EQ(tax.parents.at("c14"), (Names{"c10"}));
  EXPECT_EQ(tax.children.at("TOP"), (Names{"c10", "c13", "c20"}));
  EXPECT_EQ(tax.children.at("c11"), (Names{"c12"}));
  EXPECT_EQ(tax.children.at("c13"), (Names{"BOTTOM"}));
}

struct Generated {
  Shape shape;
  size_t concepts;
  uint64_t seed;
};

void PrintTo(const Generated &g, std::ostream *out) {
  *out << aln::shape_name(g.shape) << ", " << g.concepts << " concepts, seed " << g.seed;
}

std::string name_of(const testing::TestParamInfo<Generated> &info) {
  return std::string(aln::shape_name(info.param.shape)) + "_" + std::to_string(info.param.concepts) + "_seed" +
         std::to_string(info.param.seed);
}

class FactDifferential : public testing::TestWithParam<Generated> {};

TEST_P(FactDifferential, GeneratedTerminologyClassifiesAsFactDoes) {
  SKIP_WITHOUT_FACT();
  const Generated &g = GetParam();
  expect_same_taxonomy(aln::generate(g.shape, g.concepts, g.seed), true);
}

// Every shape at sizes from 50 to 2,000; FaCT++ needs well under a second
// for the largest.
INSTANTIATE_TEST_SUITE_P(Shapes, FactDifferential,
                         testing::Values(Generated{Shape::mixed, 50, 1}, Generated{Shape::mixed, 300, 2},
                                         Generated{Shape::mixed, 1000, 3}, Generated{Shape::mixed, 2000, 4},
                                         Generated{Shape::defined, 60, 5}, Generated{Shape::defined, 400, 6},
                                         Generated{Shape::defined, 2000, 7}, Generated{Shape::restrictions, 80, 8},
                                         Generated{Shape::restrictions, 500, 9},
                                         Generated{Shape::restrictions, 1500, 10}, Generated{Shape::cycles, 50, 11},
                                         Generated{Shape::cycles, 300, 12}, Generated{Shape::cycles, 2000, 13},
                                         Generated{Shape::unsatisfiable, 100, 14},
                                         Generated{Shape::unsatisfiable, 600, 15},
                                         Generated{Shape::unsatisfiable, 2000, 16}, Generated{Shape::hard, 200, 17},
                                         Generated{Shape::hard, 1000, 18}, Generated{Shape::hard, 2000, 19},
                                         Generated{Shape::mixed, 150, 20}),
                         name_of);

// Small terminologies that classification got wrong, in the order given
// (role handles 1000000 and 1000001 are r and s).
struct Known {
  const char *name;
  std::vector<std::string> lines;
};

void PrintTo(const Known &k, std::ostream *out) { *out << k.name; }

class FactKnownCase : public testing::TestWithParam<Known> {};

TEST_P(FactKnownCase, ClassifiesAsFactDoes) {
  SKIP_WITHOUT_FACT();
  expect_same_taxonomy(aln::parse_terminology(GetParam().lines), false);
}

// X < D, D = B (D without told subsumers), B < : in every order of the three.
std::vector<Known> defined_told_subsumer_orders() {
  std::vector<std::string> lines{"concept 10 told 11 : 11", "concept 11 defined : 12", "concept 12 :"};
  std::vector<size_t> order{0, 1, 2};
  std::vector<Known> out;
  static const char *names[] = {"XDB", "XBD", "DXB", "DBX", "BXD", "BDX"};
  size_t k = 0;
  do {
    std::vector<std::string> in_order;
    for (size_t i : order) in_order.push_back(lines[i]);
    out.push_back({names[k++], in_order});
  } while (std::next_permutation(order.begin(), order.end()));
  return out;
}

INSTANTIATE_TEST_SUITE_P(DefinedToldSubsumer, FactKnownCase, testing::ValuesIn(defined_told_subsumer_orders()),
                         [](const testing::TestParamInfo<Known> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Shapes, FactKnownCase,
    testing::Values(
        // X < D, D = C and >=1 r, C < B and >=1 r, B <
        Known{"DefinitionOverAPrimitive",
              {"concept 10 told 11 : 11", "concept 11 defined told 13 : 13 min 1 1000000",
               "concept 13 told 12 : 12 min 1 1000000", "concept 12 :"}},
        // X < Y, Y < D, D = B and >=1 r, B <
        Known{"ChainThroughAPrimitive",
              {"concept 10 told 11 : 11", "concept 11 told 12 : 12", "concept 12 defined told 13 : 13 min 1 1000000",
               "concept 13 :"}},
        // D1 = B and >=1 r, D2 = B and >=1 r, X < D2, B <
        Known{"TwoEqualDefinitions",
              {"concept 10 defined told 13 : 13 min 1 1000000", "concept 11 defined told 13 : 13 min 1 1000000",
               "concept 12 told 11 : 11", "concept 13 :"}},
        // A = E and >=1 r, C < B D, B < >=1 r, D = E and >=1 s, E <
        Known{"DefinedParentBesideToldOnes",
              {"concept 10 defined told 14 : 14 min 1 1000000", "concept 11 told 12 13 : 12 13",
               "concept 12 : min 1 1000000", "concept 13 defined told 14 : 14 min 1 1000001", "concept 14 :"}},
        // X < D, D = B and <=3 r, B < <=3 r
        Known{
            "EquivalenceThatIsNotASynonym",
            {"concept 10 told 11 : 11", "concept 11 defined told 12 : 12 max 3 1000000", "concept 12 : max 3 1000000"}},
        // S == B, D = S, B <: D is equivalent to B and S. The group's shared
        // normal form holds only the handle expanded first (S), so D's
        // normal form {B, S} is not found below B's {S}: pairwise
        // subsumption already disagrees.
        Known{"DefinitionNamingASynonym", {"concept 11 equiv 10 :", "concept 12 defined told 11 : 11", "concept 10 :"}},
        // A group of named equivalences A == C, S == A, C == A below P, and
        // X < S, Y < all r.X: X is below A. Unfolding X inside Y's filler
        // expands the group under S; A's own normal form, asked later, also
        // gets A, which X's normal form lacks.
        Known{"PrimitiveBelowAGroupOfEquivalents",
              {"concept 16 :", "concept 128 : all 1000001 (82)", "concept 41 told 16 equiv 72 : 16",
               "concept 55 equiv 41 :", "concept 82 told 55 : 55", "concept 72 equiv 41 :"}},
        // S == B, X < B and not S: X is unsatisfiable. The negated handle S
        // is not the one the group's normal form holds, so no clash is seen.
        Known{"NegatedMemberOfAGroup", {"concept 21 told 14 : 14 !10", "concept 14 :", "concept 10 equiv 14 :"}},
        // A told cycle through two equivalences: X < Y, Y == Z, Z < W,
        // W == V, V < X, with W < U and U == bottom, and A < Y. All but U's
        // group are unsatisfiable with it; once A's unfolding has expanded
        // the cycle from inside, X's stored normal form lacks bottom.
        Known{
            "ToldCycleThroughEquivalences",
            {"concept 54 told 32 : 32", "concept 101 told 75 : 75", "concept 222 told 101 equiv 32 : 101",
             "concept 32 :", "concept 75 equiv 2 :", "concept 217 told 33 equiv 101 : 33", "concept 33 told 32 : 32"}}),
    [](const testing::TestParamInfo<Known> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mvr::test
