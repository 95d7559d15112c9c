// The reasoner's matchmaking services: on individuals they equal the
// description-level inferences on the individuals' normal forms, on
// descriptions they pass through; individual handles that are not loaded
// stand for an empty description.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "containers/entity_table.h"
#include "reasoner/reasoner_fixture.h"
#include "support/desc_text.h"
#include "support/failing_alloc.h"
#include "support/random_sem_desc.h"
#include "support/terminology_compatibility.h"

namespace mvr::test {
namespace {

constexpr MvrEntityPtr kBottom = RandomSemDescShape{}.bottom;
constexpr MvrEntityPtr kNotLoaded = 9999;

// Concepts 1 to 6 and roles 101 to 103, as the random descriptions use them.
TestProvider terminology() {
  return TestProvider({"vocabulary 1000 11564811", "concept 1", "concept 2 : 1", "concept 3 : 2 min 2 101",
                       "concept 4 : max 1 102", "concept 5 : all 103 (1)", "concept 6 : !1",
                       "individual 500 : 2 3", "individual 501 : !1 4", "individual 502 : 2"});
}

std::string text(const MvrCoverResult &r) {
  std::set<MvrEntityPtr> keys;
  for (uint32_t i = 0; r.selected && i < r.selected->bucket_count; ++i)
    if (EntityTable::is_live(r.selected, i)) keys.insert(r.selected->keys[i]);
  std::string s;
  for (MvrEntityPtr k : keys) s += std::to_string(k) + " ";
  return s + "| " + describe(r.uncovered);
}

// Each result as text, released.
std::string text(MvrAbductionResult r) {
  std::string s = describe(r.hypothesis) + " @" + std::to_string(r.penalty);
  mvr_sem_desc_free(r.hypothesis);
  return s;
}
std::string text(MvrContractionResult r) {
  std::string s = describe(r.keep) + " / " + describe(r.give_up) + " @" + std::to_string(r.penalty);
  mvr_sem_desc_free(r.keep);
  mvr_sem_desc_free(r.give_up);
  return s;
}
std::string text(MvrSemDesc *d) {
  std::string s = describe(d);
  mvr_sem_desc_free(d);
  return s;
}
std::string covering_text(MvrCoverResult r) {
  std::string s = text(r);
  uhash_free_MvrEntityTable(r.selected);
  mvr_sem_desc_free(r.uncovered);
  return s;
}

TEST(MatchmakingServices, IndividualFormsEqualTheDescriptionFormsOnNormalForms) {
  TestProvider source = terminology();
  ReasonerPtr reasoner = reasoner_of(source);
  ASSERT_NE(reasoner, nullptr);
  MvrReasoner *r = reasoner.get();
  RandomSemDesc random(23);
  std::vector<MvrEntityPtr> handles = {500, 501, 502, kNotLoaded};
  for (MvrEntityPtr h = 600; h < 620; ++h) {
    mvr_kb_load_individual(r->kb, h, random.next().release(), static_cast<uint8_t>(1 + h % 2));
    handles.push_back(h);
  }
  SemDescPtr empty(mvr_sem_desc_alloc());
  // The stand-in of a handle that is not loaded is an empty description.
  auto form = [&](MvrEntityPtr h) -> const MvrSemDesc * {
    const MvrSemDesc *d = mvr_kb_normalized_individual(r->kb, h);
    return d ? d : empty.get();
  };
  for (MvrEntityPtr a : handles) {
    EXPECT_EQ(mvr_reasoner_individual_max_penalty(r, a), mvr_reasoner_sem_desc_max_penalty(r, form(a)));
    EXPECT_EQ(covering_text(mvr_reasoner_individual_covering(r, a)),
              covering_text(mvr_reasoner_sem_desc_covering(r, form(a))));
    for (MvrEntityPtr b : handles) {
      const MvrSemDesc *fa = form(a), *fb = form(b);
      SCOPED_TRACE(describe(fa) + " | " + describe(fb));
      EXPECT_EQ(mvr_reasoner_individual_is_compatible(r, a, b), mvr_reasoner_sem_desc_is_compatible(r, fa, fb));
      EXPECT_EQ(mvr_reasoner_sem_desc_is_compatible(r, fa, fb), mvr_sem_desc_is_compatible(fa, fb, kBottom));
      EXPECT_EQ(text(mvr_reasoner_individual_abduce(r, a, b)), text(mvr_reasoner_sem_desc_abduce(r, fa, fb)));
      EXPECT_EQ(text(mvr_reasoner_individual_contract(r, a, b)), text(mvr_reasoner_sem_desc_contract(r, fa, fb)));
      EXPECT_EQ(text(mvr_reasoner_individual_bonus(r, a, b)), text(mvr_reasoner_sem_desc_bonus(r, fa, fb)));
      EXPECT_EQ(text(mvr_reasoner_individual_difference(r, a, b)),
                text(mvr_reasoner_sem_desc_difference(r, fa, fb)));
      EXPECT_EQ(text(mvr_reasoner_sem_desc_contract(r, fa, fb)), text(mvr_sem_desc_contract(fa, fb, r)));
      EXPECT_EQ(text(mvr_reasoner_sem_desc_bonus(r, fa, fb)), text(mvr_sem_desc_bonus(fa, fb, r)));
    }
  }
  // Nothing was stored for the handle that is not loaded.
  EXPECT_EQ(mvr_kb_find_individual(r->kb, kNotLoaded), nullptr);
}

// A random terminology over concepts 1 to 8 and roles 101 to 103: primitive
// and defined concepts whose descriptions name each other (cycles included),
// negate names and restrict roles at two levels; with `range`, top's
// description restricts every successor on 103.
std::vector<std::string> random_terminology(RandomSemDesc &random, bool range) {
  std::vector<std::string> lines = {"vocabulary 1000 " + std::to_string(kBottom)};
  for (MvrEntityPtr c = 1; c <= 8; ++c) {
    SemDescPtr d = random.next();
    lines.push_back("concept " + std::to_string(c) + (random.below(4) == 0 ? " defined" : "") + " : " +
                    describe(d.get()));
  }
  if (range) lines.push_back("concept 1000 : all 103 (7)");
  return lines;
}

// Contraction of every pair of satisfiable individuals that clash keeps only
// what holds with the supply once the kept names are unfolded; a compatible
// pair gives up nothing.
TEST(MatchmakingServices, ContractionKeepsWhatHoldsWithTheSupplyOnRandomTerminologies) {
  RandomSemDescShape shape;
  shape.concepts = 8;
  shape.max_per_kind = 2;
  shape.bottom_percent = 0;
  RandomSemDesc random(61, shape);
  int incompatible = 0;
  for (int round = 0; round < 150; ++round) {
    std::vector<std::string> lines = random_terminology(random, round % 4 == 3);
    for (MvrEntityPtr i = 600; i < 615; ++i) lines.push_back("individual " + std::to_string(i) + " : " + describe(random.next().get()));
    TestProvider source(lines);
    ReasonerPtr reasoner = reasoner_of(source);
    ASSERT_NE(reasoner, nullptr);
    MvrReasoner *r = reasoner.get();
    for (MvrEntityPtr a = 600; a < 615; ++a) {
      // A supply that does not hold even alone once unfolded again (top's
      // description nests one level deeper each time) holds with nothing.
      const MvrSemDesc *supply = mvr_kb_normalized_individual(r->kb, a);
      SemDescPtr empty(mvr_sem_desc_alloc());
      if (!mvr_sem_desc_is_satisfiable(supply, kBottom) || !holds_with(r->kb, empty.get(), supply)) continue;
      for (MvrEntityPtr b = 600; b < 615; ++b) {
        const MvrSemDesc *demand = mvr_kb_normalized_individual(r->kb, b);
        if (!mvr_sem_desc_is_satisfiable(demand, kBottom)) continue;
        MvrContractionResult c = mvr_reasoner_individual_contract(r, a, b);
        SemDescPtr keep(c.keep), give_up(c.give_up);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + describe(supply) + " | " + describe(demand) + " -> " +
                     describe(keep.get()) + " / " + describe(give_up.get()));
        if (mvr_sem_desc_is_compatible(supply, demand, kBottom)) {
          ASSERT_TRUE(mvr_sem_desc_is_empty(give_up.get()));
          ASSERT_EQ(describe(keep.get()), describe(demand));
          continue;
        }
        ASSERT_TRUE(holds_with(r->kb, keep.get(), supply));
        ASSERT_GT(c.penalty, 0.0);
        ++incompatible;
      }
    }
  }
  EXPECT_GT(incompatible, 1000);
}

TEST(MatchmakingServices, AnIndividualAgainstItselfLacksNothing) {
  TestProvider source = terminology();
  ReasonerPtr r = reasoner_of(source);
  ASSERT_NE(r, nullptr);
  for (MvrEntityPtr i : {MvrEntityPtr{500}, MvrEntityPtr{501}, kNotLoaded}) {
    EXPECT_EQ(text(mvr_reasoner_individual_abduce(r.get(), i, i)), " @0.000000") << i;
    EXPECT_TRUE(mvr_reasoner_individual_is_compatible(r.get(), i, i));
    EXPECT_EQ(text(mvr_reasoner_individual_bonus(r.get(), i, i)), " @0.000000") << i;
  }
}

TEST(MatchmakingServices, NotLoadedHandlesStandForEmptyDescriptions) {
  TestProvider source = terminology();
  ReasonerPtr r = reasoner_of(source);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(mvr_reasoner_individual_max_penalty(r.get(), kNotLoaded), 0.0);
  EXPECT_EQ(covering_text(mvr_reasoner_individual_covering(r.get(), kNotLoaded)), "| ");
  EXPECT_EQ(text(mvr_reasoner_individual_abduce(r.get(), kNotLoaded, 500)), "2 3 1 min 2 101 @4.000000");
  EXPECT_EQ(text(mvr_reasoner_individual_contract(r.get(), 501, kNotLoaded)), " /  @0.000000");
  EXPECT_EQ(text(mvr_reasoner_individual_difference(r.get(), 500, kNotLoaded)), "2 3 1 min 2 101");
}

TEST(MatchmakingServices, DescriptionMaximumPenaltyIgnoresTheReasoner) {
  TestProvider first_source = terminology(), second_source({"concept 7"});
  ReasonerPtr first = reasoner_of(first_source), second = reasoner_of(second_source);
  SemDescPtr d(parse_description("1 !2 min 2 101 all 102 (3 max 1 103)"));
  EXPECT_EQ(mvr_reasoner_sem_desc_max_penalty(first.get(), d.get()), 5.0);
  EXPECT_EQ(mvr_reasoner_sem_desc_max_penalty(second.get(), d.get()), 5.0);
  EXPECT_EQ(mvr_reasoner_sem_desc_max_penalty(nullptr, d.get()), 5.0);
  EXPECT_EQ(text(mvr_reasoner_sem_desc_abduce(nullptr, d.get(), d.get())), " @0.000000");
}

// Covering knows only the request's description: the individual itself is a
// candidate, and it alone leaves nothing uncovered.
TEST(MatchmakingServices, CoveringAnIndividualCanChooseItself) {
  TestProvider source = terminology();
  ReasonerPtr r = reasoner_of(source);
  ASSERT_NE(r, nullptr);
  MvrCoverResult c = mvr_reasoner_individual_covering(r.get(), 500);
  ASSERT_NE(c.selected, nullptr);
  EXPECT_EQ(c.selected->count, 1u);
  EXPECT_EQ(mvr_sem_desc_count(c.uncovered), 0u);
  EXPECT_EQ(text(c), "500 | ");
  uhash_free_MvrEntityTable(c.selected);
  mvr_sem_desc_free(c.uncovered);
}

// Under every failing allocation each individual service gives no result
// (NULL descriptions) or the whole one, without leaks, also while it
// computes the individuals' normal forms.
TEST(MatchmakingServices, ExhaustedMemoryGivesTheWholeResultOrNone) {
  for (bool normalized_first : {true, false}) {
    SCOPED_TRACE(normalized_first ? "individuals normalized first" : "individuals normalized in the sweep");
    TestProvider source = terminology(), other_source = terminology();
    ReasonerPtr r = reasoner_of(source), other = reasoner_of(other_source);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(other, nullptr);
    if (normalized_first)
      for (MvrEntityPtr i : {500, 501, 502}) mvr_kb_normalized_individual(r->kb, i);
    // Each service as text, "none" when it reported exhausted memory.
    auto results = [](MvrReasoner *x) {
      auto none_or = [](bool none, std::string s) { return none ? std::string("none") : s; };
      std::vector<std::string> out;
      MvrAbductionResult a = mvr_reasoner_individual_abduce(x, kNotLoaded, 500);
      out.push_back(none_or(!a.hypothesis, text(a)));
      MvrContractionResult c = mvr_reasoner_individual_contract(x, 501, 500);
      EXPECT_EQ(c.keep == nullptr, c.give_up == nullptr);
      out.push_back(none_or(!c.keep, text(c)));
      MvrAbductionResult b = mvr_reasoner_individual_bonus(x, 501, kNotLoaded);
      out.push_back(none_or(!b.hypothesis, text(b)));
      MvrSemDesc *d = mvr_reasoner_individual_difference(x, 500, 501);
      out.push_back(none_or(!d, text(d)));
      MvrCoverResult v = mvr_reasoner_individual_covering(x, 500);
      EXPECT_EQ(v.selected == nullptr, v.uncovered == nullptr);
      out.push_back(none_or(!v.uncovered, covering_text(v)));
      return out;
    };
    const std::vector<std::string> whole = results(other.get());
    for (const std::string &w : whole) ASSERT_NE(w, "none");
    int failures = for_each_allocation_failure([&](auto) {
      std::vector<std::string> got = results(r.get());
      for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != "none") EXPECT_EQ(got[i], whole[i]) << "service " << i;
      mvr_reasoner_individual_is_compatible(r.get(), kNotLoaded, 500);
      mvr_reasoner_individual_max_penalty(r.get(), kNotLoaded);
    });
    EXPECT_GT(failures, 10);
    EXPECT_EQ(results(r.get()), whole);
  }
  TestProvider source = terminology();
  ReasonerPtr r = reasoner_of(source);
  FailAllAllocations none;
  MvrAbductionResult a = mvr_reasoner_individual_abduce(r.get(), kNotLoaded, 500);
  EXPECT_EQ(a.hypothesis, nullptr);
  EXPECT_EQ(a.penalty, 0.0);
  EXPECT_FALSE(mvr_reasoner_individual_is_compatible(r.get(), kNotLoaded, 500));
  EXPECT_EQ(mvr_reasoner_last_failure(r.get()).kind, MVR_FAILURE_OUT_OF_MEMORY);
  EXPECT_TRUE(std::isnan(mvr_reasoner_individual_max_penalty(r.get(), 500)));
  EXPECT_EQ(mvr_reasoner_last_failure(r.get()).kind, MVR_FAILURE_OUT_OF_MEMORY);
}

// Compatibility and the maximum penalty cannot say "failed" in their answer:
// under every failing allocation, on a new reasoner each time so that the
// individuals' normal forms are computed under it, each answers as without
// failures or records exhausted memory (false, NaN), and a later call
// answers whole.
TEST(MatchmakingServices, CompatibilityAndMaximumPenaltyRecordExhaustedMemory) {
  TestProvider source = terminology();
  auto answers = [](MvrReasoner *x) {
    std::vector<std::string> out;
    bool compatible = mvr_reasoner_individual_is_compatible(x, 500, 502);
    MvrFailure f = mvr_reasoner_last_failure(x);
    EXPECT_TRUE(f.kind == MVR_FAILURE_NONE || (f.kind == MVR_FAILURE_OUT_OF_MEMORY && !compatible));
    out.push_back(f.kind ? "failed" : std::to_string(compatible));
    double penalty = mvr_reasoner_individual_max_penalty(x, 501);
    f = mvr_reasoner_last_failure(x);
    EXPECT_TRUE(f.kind == MVR_FAILURE_NONE || (f.kind == MVR_FAILURE_OUT_OF_MEMORY && std::isnan(penalty)));
    out.push_back(f.kind ? "failed" : std::to_string(penalty));
    return out;
  };
  ReasonerPtr unfailed = reasoner_of(source);
  ASSERT_EQ(answers(unfailed.get()), (std::vector<std::string>{"1", "3.000000"}));
  EXPECT_GT(answers_under_each_failure(source, answers), 2);
}

}  // namespace
}  // namespace mvr::test
