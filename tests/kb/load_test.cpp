// Loading the terminology: provider calls, the post-order, the flags, the
// told facts, top and bottom, and the merge of equivalent concepts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "description/sem_desc.h"
#include "kb/load_fixture.h"
#include "kb/subsumers.h"
#include "support/desc_text.h"
#include "support/failing_alloc.h"
#include "support/random_sem_desc.h"

namespace mvr::test {
namespace {

using Handles = std::vector<MvrEntityPtr>;
using Calls = std::vector<std::string>;

TEST(LoadTerminology, AsksTheProviderInOrderAndEachDescriptionOnce) {
  TestProvider source({"concepts 10 13 11 10", "concept 10 told 11 equiv 12 : 20", "concept 11 : 21",
                       "concept 12 equiv 10", "concept 13 told 11 12", "individuals 8 7", "individual 7 : 10",
                       "individual 8 : 11"});
  LoadedKb k(source);
  EXPECT_EQ(source.calls(), (Calls{"vocabulary", "concepts", "concept 1", "concept 2", "concept 10", "concept 11",
                                   "concept 12", "concept 13", "individuals", "individual 8", "individual 7"}));
  // Told subsumers before named equivalences; 10 and 12 form a cycle.
  EXPECT_EQ(k.order(), (Handles{1, 2, 11, 12, 10, 13}));
  EXPECT_NE(mvr_kb_find_individual(k.kb, 7), nullptr);
  EXPECT_EQ(mvr_kb_find_individual(k.kb, 7)->type, 1);
}

TEST(LoadTerminology, OnlyTheVocabulary) {
  TestProvider empty({"concepts"});
  LoadedKb k(empty);
  EXPECT_EQ(empty.calls(), (Calls{"vocabulary", "concepts", "concept 1", "concept 2", "individuals"}));
  EXPECT_EQ(k.order(), (Handles{1, 2}));
  EXPECT_EQ(k.kb->flags, 0);
  // Bottom's description carries the bottom atom, so that any concept told
  // equivalent to bottom shares an unsatisfiable description.
  EXPECT_EQ(describe(k.entry(2)->description), "2");

  TestProvider top_above_bottom({"concepts", "concept 1 told 2"});
  LoadedKb t(top_above_bottom);
  EXPECT_EQ(t.order(), (Handles{2, 1}));
  EXPECT_TRUE(t.flags(2) & kToldSubsumer);
}

TEST(LoadTerminology, ToldCycleIsFlaggedAndOrderedAfterItsWindow) {
  TestProvider source({"concepts 10", "concept 10 told 11", "concept 11 told 10"});
  LoadedKb k(source);
  EXPECT_EQ(k.order(), (Handles{1, 2, 11, 10}));
  for (MvrEntityPtr c : {10, 11}) EXPECT_EQ(k.flags(c), kCycle | kToldSubsumer) << c;
  EXPECT_EQ(k.flags(1) & kCycle, 0);
}

TEST(LoadTerminology, CycleFlagCoversConceptsCompletedInsideTheWindow) {
  // 12 completes while 10 is under way and after 10 was met again.
  TestProvider source({"concepts 10", "concept 10 told 11 12", "concept 11 told 10", "concept 12"});
  LoadedKb k(source);
  EXPECT_EQ(k.order(), (Handles{1, 2, 11, 12, 10}));
  for (MvrEntityPtr c : {10, 11, 12}) EXPECT_TRUE(k.flags(c) & kCycle) << c;
}

TEST(LoadTerminology, ToldSubsumerFlagSkipsNamedEquivalents) {
  TestProvider source({"concept 10 told 11 12 equiv 11", "concept 11", "concept 12"});
  LoadedKb k(source);
  EXPECT_TRUE(k.flags(12) & kToldSubsumer);
  EXPECT_FALSE(k.flags(11) & kToldSubsumer);
  EXPECT_FALSE(k.flags(10) & kToldSubsumer);
}

TEST(LoadTerminology, RecordsToldFactsOfTheProvidedDescription) {
  TestProvider source({"concept 10 told 12 : 11 !13 min 1 5", "concept 11", "concept 12", "concept 13"});
  LoadedKb k(source);
  MvrSubsumptionCache *cache = k.context.cache;
  EXPECT_EQ(mvr_subsumption_cache_get(cache, 11, 10), kCachedSubsumes);
  EXPECT_EQ(mvr_subsumption_cache_get(cache, 10, 11), kCachedUnknown);
  EXPECT_EQ(mvr_subsumption_cache_get(cache, 10, 13), kCachedNotSubsumes);
  EXPECT_EQ(mvr_subsumption_cache_get(cache, 13, 10), kCachedNotSubsumes);
  // Told subsumers are not recorded by loading.
  EXPECT_EQ(mvr_subsumption_cache_get(cache, 12, 10), kCachedUnknown);
}

TEST(LoadTerminology, LanguageFlagsFollowEveryDepthOfTheDescriptions) {
  struct Case {
    const char *description;
    uint8_t flags;
  };
  const Case cases[] = {
      {"11 all 5 (12)", 0},
      {"!11", kKbNegation},
      {"min 2 5", kKbAtLeast},
      {"all 5 (all 6 (max 1 7))", kKbAtMost},
      {"min 1 5 all 5 (!12 max 3 6)", kKbAtLeast | kKbAtMost | kKbNegation},
  };
  for (const Case &c : cases) {
    std::string line = std::string("concept 10 : ") + c.description;
    TestProvider source({line});
    LoadedKb k(source);
    EXPECT_EQ(k.kb->flags & (kKbNegation | kKbAtLeast | kKbAtMost), c.flags) << c.description;
  }
}

TEST(LoadTerminology, LargeFlagAboveOneHundredThousandListedConcepts) {
  for (uint32_t n : {kKbLargeConcepts, kKbLargeConcepts + 1}) {
    std::string listed = "concepts";
    for (uint32_t i = 0; i < n; ++i) listed += " " + std::to_string(100 + i);
    TestProvider source({listed});
    LoadedKb k(source);
    EXPECT_EQ((k.kb->flags & kKbLarge) != 0, n > kKbLargeConcepts) << n;
    EXPECT_EQ(k.order().size(), n + 2u);
  }
}

TEST(LoadTerminology, TopWithADescriptionMarksItsNormalForm) {
  TestProvider source({"concept 1 : 10 all 5 (11)", "concept 10 : 12", "concept 12", "concept 13 : 10"});
  LoadedKb k(source);
  EXPECT_TRUE(k.kb->flags & kKbTopDescription);
  constexpr uint8_t equivalent_to_top = kEquivalentToExpression | kNamedEquivalence | kCycle;
  for (MvrEntityPtr c : {1, 10, 12}) EXPECT_EQ(k.flags(c) & equivalent_to_top, equivalent_to_top) << c;
  EXPECT_EQ(k.flags(13) & equivalent_to_top, 0);
  // Brought to normal form by loading; 10 was unfolded in place with it.
  EXPECT_EQ(k.entry(1)->description->header & kBothMarks, kBothMarks);
  // Top's normal form has no atom of its own: top subsumes every concept.
  EXPECT_EQ(describe(k.entry(1)->description), "10 12 all 5 (11)");
}

TEST(LoadTerminology, TopSynonymEntrySetsOnlyTheTopFlag) {
  // Top known only through a named equivalence: its description still
  // counts, but no entry is marked equivalent to it.
  TestProvider source({"concept 1 equiv 10 : 30", "concept 10"});
  LoadedKb k(source);
  EXPECT_TRUE(k.kb->flags & kKbTopDescription);
  EXPECT_EQ(k.flags(1) & (kEquivalentToExpression | kCycle), 0);
  EXPECT_EQ(k.entry(1), k.entry(10));
}

TEST(LoadTerminology, TopWithoutADescriptionLeavesTheTopFlagClear) {
  // Top's normal form gets no atom of its own, so an empty told description
  // stays empty.
  TestProvider source({"concept 10 : 11", "concept 11"});
  LoadedKb k(source);
  EXPECT_FALSE(k.kb->flags & kKbTopDescription);
  EXPECT_EQ(k.flags(1), 0);
  EXPECT_EQ(describe(k.entry(1)->description), "");
  EXPECT_EQ(describe(mvr_kb_normalized_concept(k.kb, 1)), "");
}

TEST(LoadTerminology, ConceptEquivalentToBottomIsRecordedOnBothSides) {
  TestProvider source({"concept 2 equiv 10", "concept 10 : 11", "concept 11"});
  LoadedKb k(source);
  EXPECT_TRUE(mvr_kb_has_bottom_equivalents(k.kb));
  EXPECT_FALSE(mvr_kb_is_clash_free(k.kb));
  EXPECT_TRUE(mvr_subsumers_has_named_equivalence(&k.entry(10)->subsumers, 2));
  EXPECT_EQ(k.entry(10), k.entry(2));
  // Unsatisfiable whichever handle of the group is asked first.
  EXPECT_EQ(describe(mvr_kb_normalized_concept(k.kb, 10)), "2");
  EXPECT_EQ(describe(mvr_kb_normalized_concept(k.kb, 2)), "2");
}

TEST(MergeEquivalences, MutualEquivalentsShareOneEntry) {
  TestProvider source({"concepts 10", "concept 10 equiv 11 : 20", "concept 11 equiv 10 : 21 !22"});
  LoadedKb k(source);
  Handles order = k.order();
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(Handles(order.end() - 2, order.end()), (Handles{11, 10}));
  ASSERT_NE(k.entry(10), nullptr);
  EXPECT_EQ(k.entry(10), k.entry(11));
  EXPECT_TRUE(k.flags(10) & kCycle);
  // The shared description names every member, so that its normal form is
  // the same whichever member is asked first.
  EXPECT_EQ(describe(k.entry(10)->description), "20 11 10 21 !22");
  EXPECT_EQ(mvr_subsumption_cache_get(k.context.cache, 10, 11), kCachedSubsumes);
  EXPECT_EQ(mvr_subsumption_cache_get(k.context.cache, 11, 10), kCachedSubsumes);
  EXPECT_EQ(describe(mvr_kb_normalized_concept(k.kb, 11)), "20 11 10 21 !22");
  EXPECT_EQ(mvr_kb_normalized_concept(k.kb, 10), mvr_kb_normalized_concept(k.kb, 11));
}

TEST(MergeEquivalences, GroupsMergeTransitivelyAndEveryHandleFollowsItsEntry) {
  // 10 and 11 both name 12, which names no one; 13 reaches 14 only through
  // 15. Whatever the bucket order, each group ends in one entry that every
  // member maps to (and that is freed once with the knowledge base).
  TestProvider source({"concept 10 equiv 12 : 30", "concept 11 equiv 12 : 31", "concept 12 : 32",
                       "concept 13 equiv 15", "concept 15 equiv 14", "concept 14 : 33", "concept 16 : 34"});
  LoadedKb k(source);
  MvrConceptEntry *first = k.entry(10);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(k.entry(11), first);
  EXPECT_EQ(k.entry(12), first);
  MvrConceptEntry *second = k.entry(13);
  EXPECT_EQ(k.entry(14), second);
  EXPECT_EQ(k.entry(15), second);
  EXPECT_NE(first, second);
  EXPECT_NE(k.entry(16), first);
  for (MvrEntityPtr a : {30, 31, 32}) EXPECT_TRUE(mvr_sem_desc_has_atom(first->description, a)) << a;
  EXPECT_TRUE(mvr_sem_desc_has_atom(second->description, 33));
  EXPECT_EQ(mvr_subsumption_cache_get(k.context.cache, 12, 10), kCachedSubsumes);
  EXPECT_EQ(mvr_subsumption_cache_get(k.context.cache, 15, 13), kCachedSubsumes);
}

TEST(LoadTerminology, ExhaustedMemoryLosesFactsButNothingElse) {
  TestProvider source({"concept 1 : 30", "concept 10 told 11 equiv 12 : 11 !13 min 1 5",
                       "concept 11 told 10 : all 5 (10)", "concept 12 equiv 10 14", "concept 14 equiv 12",
                       "concept 2 equiv 15", "concept 15", "individual 7 : 10"});
  RecordedProvider recorded(source);
  KeptKbs kept;  // released after the sweep, without failures
  int injected = for_each_allocation_failure([&](auto) {
    LoadedKb &k = kept.load(recorded.provider());
    if (k.loaded()) mvr_kb_normalized_concept(k.kb, 12);
  });
  EXPECT_GT(injected, 20);
}

// The test provider and the description parser build through the engine's
// allocator; when it fails they answer with what they could build (a NULL
// list, a NULL or partial description) instead of crashing.
TEST(LoadTerminology, TestProviderSurvivesExhaustedMemory) {
  TestProvider source({"concept 1 : 30 all 5 (31 !32)", "concept 10 told 11 equiv 12 : 11 !13 min 1 5",
                       "concept 11 populate told 10 equiv 14 : all 5 (10 all 6 (12))", "concept 12 equiv 10",
                       "concept 14", "individual 7 : 10 all 5 (11)"});
  int injected = for_each_allocation_failure([&](auto) {
    LoadedKb k(source);
    if (k.loaded()) mvr_kb_normalized_concept(k.kb, 12);
    SemDescPtr d(parse_description("10 !11 min 2 5 max 3 6 all 5 (12 all 6 (13))"));
  });
  EXPECT_GT(injected, 20);
}

}  // namespace
}  // namespace mvr::test
