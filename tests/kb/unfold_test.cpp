// Unfolding against the terminology and the normal forms of concepts,
// individuals and caller descriptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "containers/alloc.h"
#include "description/sem_desc.h"
#include "kb/load_fixture.h"
#include "kb/subsumers.h"
#include "kb/unfold.h"
#include "support/desc_text.h"
#include "support/failing_alloc.h"
#include "support/random_sem_desc.h"

namespace mvr::test {
namespace {

std::string normal_concept(LoadedKb &k, MvrEntityPtr c) { return describe(mvr_kb_normalized_concept(k.kb, c)); }

struct NormalFormCase {
  const char *what;
  std::initializer_list<std::string_view> lines;
  MvrEntityPtr concept_ptr;
  const char *expected;
};

TEST(NormalizedConcept, ExpandsNamesTransitivelyAndDropsDefinedOnes) {
  const NormalFormCase cases[] = {
      {"primitive chain keeps every name, in merge order",
       {"concept 10 : 11", "concept 11 : 12", "concept 12"},
       10,
       "11 10 12"},
      {"a told subsumer outside the description adds nothing",
       {"concept 10 told 11 : 20", "concept 11 : 21"},
       10,
       "20 10"},
      {"a defined name is replaced by its definition",
       {"concept 12 defined : 10 all 5 (11)", "concept 10", "concept 11"},
       12,
       "10 all 5 (11)"},
      {"fillers are unfolded",
       {"concept 10 : all 5 (11)", "concept 11 : 12 !13", "concept 12"},
       10,
       "10 all 5 (11 12 !13)"},
      // 10 and 11 both mean 12: their names give way to it.
      {"the names of a group told equivalent to a definition give way to it",
       {"concept 10 defined equiv 11 : 12", "concept 11", "concept 12"},
       10,
       "12"},
      {"a name with a named equivalence and no definition stays",
       {"concept 10 equiv 11 : 12", "concept 11", "concept 12"},
       10,
       "12 11 10"},
      {"an atom that is no loaded concept stays as it is",
       {"concept 10 : 99 !98"},
       10,
       "99 10 !98"},
      {"a cycle of descriptions terminates",
       {"concept 10 : 11", "concept 11 : 10"},
       10,
       "11 10"},
      {"a definition through its own filler terminates",
       {"concept 10 defined : all 5 (10)"},
       10,
       "all 5 (10)"},
      {"a filler naming a concept of its own level is unfolded when no cycle runs through it",
       {"concept 10 : 11 all 5 (11)", "concept 11 : 12", "concept 12"},
       10,
       "11 10 12 all 5 (11 12)"},
      {"so is a deeper one",
       {"concept 10 defined : 11 all 5 (all 6 (11 !13))", "concept 11 : 12", "concept 12"},
       10,
       "11 12 all 5 (all 6 (11 12 !13))"},
      {"a definition through a filler of its filler terminates",
       {"concept 10 defined : 11 all 5 (all 6 (10))", "concept 11"},
       10,
       "11 all 5 (all 6 (10))"},
      {"a definition through its own filler, inside another concept, terminates",
       {"concept 11 : 10 all 6 (10)", "concept 10 defined : all 5 (10)"},
       11,
       "11 all 6 (all 5 (10)) all 5 (10)"},
      {"a filler naming only a concept defined as top goes with its restriction",
       {"concept 10 : 12 all 5 (11)", "concept 11 defined", "concept 12"},
       10,
       "12 10"},
      {"a nested filler emptied that way empties the filler around it",
       {"concept 10 : all 5 (all 6 (11)) all 7 (11 12)", "concept 11 defined", "concept 12"},
       10,
       "10 all 7 (12)"},
      {"a clash gives the bottom form",
       {"concept 10 : 11 12", "concept 11 : !20", "concept 12 : 20"},
       10,
       "2"},
  };
  for (const NormalFormCase &c : cases) {
    TestProvider source(c.lines);
    LoadedKb k(source);
    EXPECT_EQ(normal_concept(k, c.concept_ptr), c.expected) << c.what;
  }
}

// A definition that amounts to top once its names are unfolded subsumes the
// empty description (a leftover restriction with an empty filler did not).
TEST(NormalizedConcept, DefinitionEquivalentToTopSubsumesTheEmptyDescription) {
  TestProvider source({"concept 10 defined : all 5 (11)", "concept 11 defined"});
  LoadedKb k(source);
  const MvrSemDesc *d = mvr_kb_normalized_concept(k.kb, 10);
  EXPECT_EQ(describe(d), "");
  SemDescPtr empty(mvr_sem_desc_alloc());
  EXPECT_TRUE(mvr_sem_desc_subsumes(d, empty.get(), 2));
  SemDescPtr caller(parse_description("all 5 (11) all 6 (all 5 (11))"));
  EXPECT_TRUE(mvr_kb_sem_desc_normalize(k.kb, caller.get()));
  EXPECT_EQ(describe(caller.get()), "");
}

// Professor is a Person who advises Persons, and every Person is an Agent:
// Professor is subsumed by "advises only Agents", although the filler names
// Person, a concept of its own level.
TEST(NormalizedConcept, FillerNamingAConceptOfItsLevelIsExpanded) {
  const MvrEntityPtr professor = 10, person = 11, agent = 12, advises = 5;
  TestProvider source({"concept 10 : 11 all 5 (11)", "concept 11 : 12", "concept 12"});
  LoadedKb k(source);
  SemDescPtr advises_agents(mvr_sem_desc_alloc()), agents(mvr_sem_desc_alloc());
  mvr_sem_desc_add_atom(agents.get(), agent);
  mvr_sem_desc_add_uv(advises_agents.get(), advises, agents.get());
  ASSERT_TRUE(mvr_kb_sem_desc_normalize(k.kb, advises_agents.get()));
  EXPECT_TRUE(mvr_sem_desc_subsumes(advises_agents.get(), mvr_kb_normalized_concept(k.kb, professor), 2));
  EXPECT_FALSE(mvr_sem_desc_subsumes(mvr_kb_normalized_concept(k.kb, person), mvr_kb_normalized_concept(k.kb, agent), 2));
}

TEST(NormalizedConcept, UnknownHandleGivesNull) {
  TestProvider source({"concept 10 : 99"});
  LoadedKb k(source);
  EXPECT_EQ(mvr_kb_normalized_concept(k.kb, 99), nullptr);
  EXPECT_EQ(mvr_kb_normalized_individual(k.kb, 99), nullptr);
}

TEST(NormalizedConcept, SecondRequestReturnsTheSameDescriptionWithoutWork) {
  TestProvider source({"concept 10 : 11 all 5 (12)", "concept 11 : min 2 6", "concept 12 : !13"});
  LoadedKb k(source);
  MvrSemDesc *first = mvr_kb_normalized_concept(k.kb, 10);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->header & kBothMarks, kBothMarks);
  std::string text = describe(first);
  uint64_t allocations = mem_alloc_calls();
  EXPECT_EQ(mvr_kb_normalized_concept(k.kb, 10), first);
  EXPECT_EQ(mem_alloc_calls(), allocations);
  EXPECT_EQ(describe(first), text);
  // The stored description is the normal form: no copy was made.
  EXPECT_EQ(k.entry(10)->description, first);
}

TEST(NormalizedConcept, UnsatisfiableConceptStaysInBottomFormOnEveryRequest) {
  TestProvider source({"concept 10 : 11 !11"});
  LoadedKb k(source);
  MvrSemDesc *d = mvr_kb_normalized_concept(k.kb, 10);
  EXPECT_EQ(describe(d), "2");
  EXPECT_EQ(d->header, 0x41);
  EXPECT_EQ(mvr_kb_normalized_concept(k.kb, 10), d);
  EXPECT_EQ(describe(d), "2");
}

// Bottom's own stored normal form is the plain bottom form: atoms present and
// normalized, no unfolded mark left over from before the clash rewrote it.
TEST(NormalizedConcept, BottomConceptStoresThePlainBottomForm) {
  TestProvider plain({"concept 10 : 11", "concept 11"});
  TestProvider defined({"concept 2 defined : 11 !11", "concept 11"});
  for (TestProvider *source : {&plain, &defined}) {
    LoadedKb k(*source);
    MvrSemDesc *d = mvr_kb_normalized_concept(k.kb, k.kb->vocabulary.bottom);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(describe(d), "2");
    EXPECT_EQ(d->header, 0x41);
    EXPECT_EQ(mvr_kb_normalized_concept(k.kb, k.kb->vocabulary.bottom), d);
    EXPECT_EQ(d->header, 0x41);
  }
}

// A provider may define the bottom concept itself. Its atom is what marks
// the bottom form, so unfolding must not remove it as a defined name: an
// unsatisfiable concept asked for again, or any description naming bottom,
// stays unsatisfiable.
TEST(NormalizedConcept, DefinedBottomConceptKeepsDescriptionsUnsatisfiable) {
  TestProvider source({"concept 2 defined : 11 min 4 5 max 0 5", "concept 10 defined : 12 !12", "concept 11",
                       "concept 12", "individual 7 : 11 2"});
  LoadedKb k(source);
  for (MvrEntityPtr c : {MvrEntityPtr{2}, MvrEntityPtr{10}}) {
    SCOPED_TRACE(c);
    MvrSemDesc *d = mvr_kb_normalized_concept(k.kb, c);
    EXPECT_EQ(describe(d), "2");
    EXPECT_EQ(mvr_kb_normalized_concept(k.kb, c), d);
    EXPECT_EQ(describe(d), "2");
  }
  EXPECT_EQ(describe(mvr_kb_normalized_individual(k.kb, 7)), "2");
  SemDescPtr d(parse_description("2 11"));
  EXPECT_FALSE(mvr_kb_sem_desc_normalize(k.kb, d.get()));
  EXPECT_EQ(describe(d.get()), "2");
}

// Constituents at every depth.
uint64_t constituents(const MvrSemDesc *d) {
  uint64_t n = mvr_sem_desc_count(d);
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
  for (uint32_t i = 0; uvs && i < uvs->count; ++i) n += constituents(uvs->storage[i].filler);
  return n;
}

// Top's description goes into every unfolded description, but not into the
// descriptions met inside the unfolding of top's own description: there it
// would be conjoined into one of its own fillers, doubling at every level.
// Here top (5, merged with 8) is unsatisfiable, so its stored description
// loses its marks and is unfolded again on later requests; without the guard
// the stored descriptions grow without bound as normal forms are requested.
TEST(NormalizedConcept, TopDescriptionIsNotConjoinedIntoItsOwnFillers) {
  TestProvider source({"vocabulary 5 1", "concept 5 told 12 9 equiv 8 : max 0 100",
                       "concept 8 : min 2 100 min 2 102 all 101 (9 min 4 100 min 4 102 max 0 102 "
                       "all 102 (11 9 max 4 102)) all 102 (max 2 100)",
                       "concept 9", "concept 12", "concepts 15 7 3 1 4 6 9 10"});
  LoadedKb k(source);
  ASSERT_TRUE(k.kb->flags & kKbTopDescription);
  uint64_t largest = 0;
  for (int round = 0; round < 3 && largest <= 1000; ++round)
    for (MvrEntityPtr c = 1; c <= 15 && largest <= 1000; ++c)
      for (int again = 0; again < 2 && mvr_kb_normalized_concept(k.kb, c); ++again)
        for (MvrEntityPtr e = 1; e <= 15; ++e)
          if (MvrConceptEntry *entry = k.entry(e)) largest = std::max(largest, constituents(entry->description));
  EXPECT_LE(largest, 1000u);
  EXPECT_EQ(normal_concept(k, 8), "1");
  EXPECT_EQ(normal_concept(k, 9), "1");
}

TEST(NormalizedConcept, EditedStoredDescriptionIsComputedAgain) {
  TestProvider source({"concept 10 : 11", "concept 11 : 12", "concept 12"});
  LoadedKb k(source);
  MvrSemDesc *d = mvr_kb_normalized_concept(k.kb, 10);
  mvr_sem_desc_add_atom(d, 20);  // clears the marks
  EXPECT_EQ(describe(mvr_kb_normalized_concept(k.kb, 10)), "11 10 12 20");
  EXPECT_EQ(d->header & kBothMarks, kBothMarks);
}

TEST(NormalizedConcept, CyclicConceptUnfoldedInsideAnotherIsRecomputedLater) {
  TestProvider source({"concept 10 told 11 : 11 20", "concept 11 told 10 : 10 21"});
  LoadedKb k(source);
  EXPECT_EQ(normal_concept(k, 10), "11 20 10 21");
  // 11 was unfolded inside 10's unfolding while 10 was under way: its marks
  // are cleared so that its own request starts afresh.
  EXPECT_EQ(k.entry(11)->description->header & kBothMarks, 0);
  EXPECT_EQ(normal_concept(k, 11), "10 21 11 20");

  // A cyclic synonym entry (two names told equivalent to each other) keeps
  // its unfolding, and a concept naming one member gets the other's name too.
  TestProvider synonyms({"concept 10 equiv 11 : 20", "concept 11 equiv 10", "concept 12 : 10"});
  LoadedKb s(synonyms);
  ASSERT_TRUE(mvr_subsumers_is_synonym(&s.entry(10)->subsumers));
  ASSERT_TRUE(s.flags(10) & kCycle);
  EXPECT_EQ(normal_concept(s, 12), "10 12 20 11");
  EXPECT_TRUE(mvr_sem_desc_is_unfolded(s.entry(10)->description));
}

TEST(NormalizedConcept, TopDescriptionIsConjoinedEverywhereWithoutTheTopName) {
  TestProvider source({"concept 1 : 30 min 1 5", "concept 10 : 11", "concept 11", "individual 7 : 11 1"});
  LoadedKb k(source);
  ASSERT_TRUE(k.kb->flags & kKbTopDescription);
  EXPECT_EQ(normal_concept(k, 10), "11 10 30 min 1 5");
  EXPECT_EQ(normal_concept(k, 11), "11 30 min 1 5");
  EXPECT_EQ(describe(mvr_kb_normalized_individual(k.kb, 7)), "11 30 min 1 5");
  SemDescPtr d(parse_description("40"));
  EXPECT_TRUE(mvr_kb_sem_desc_normalize(k.kb, d.get()));
  EXPECT_EQ(describe(d.get()), "40 30 min 1 5");
}

// What top's description gives a filler is the same in every normal form:
// a filler that says nothing more goes when the levels above put nothing
// there, and two such fillers, whatever part of top they hold, compare
// equal. Each case is a concept that means the same as another one under
// the ranges of top's description (5: 12, and 12 = 14 by name).
TEST(NormalizedConcept, FillersTopGivesAreTheSameInEveryNormalForm) {
  struct Case {
    const char *what;
    const char *definition;
    MvrEntityPtr same_as;
  } cases[] = {
      {"a filler below another role that top's range gives in full", "10 all 6 (all 5 (14))", 10},
      {"the range itself, nested", "all 5 (all 5 (14))", 1},
      {"the range below an existence", "10 min 1 6 all 6 (all 5 (12 14))", 11},
      {"the range beside more on the same level", "all 5 (12 all 5 (14)) all 6 (all 5 (12))", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TestProvider source({"concept 1 : all 5 (12)", "concept 12 equiv 14", "concept 14 equiv 12", "concept 10",
                         "concept 11 defined : 10 min 1 6", std::string("concept 20 defined : ") + c.definition});
    LoadedKb k(source);
    const MvrSemDesc *d = mvr_kb_normalized_concept(k.kb, 20);
    const MvrSemDesc *same = mvr_kb_normalized_concept(k.kb, c.same_as);
    EXPECT_TRUE(mvr_sem_desc_subsumes(d, same, 2)) << describe(d) << " against " << describe(same);
    EXPECT_TRUE(mvr_sem_desc_subsumes(same, d, 2)) << describe(same) << " against " << describe(d);
  }
}

// Everything is a 20 and every 5-filler a ¬20: nothing has a 5-filler. Top's
// own normal form says so, every other one too, and an existence on 5 is
// unsatisfiable.
TEST(NormalizedConcept, ARoleTopLeavesNoFillerForHasNone) {
  TestProvider source({"concept 1 : 20 all 5 (!20)", "concept 20", "concept 10 : min 1 5", "concept 11 : 30",
                       "concept 12 defined : max 0 5"});
  LoadedKb k(source);
  EXPECT_EQ(normal_concept(k, 1), "20 max 0 5 all 5 (2)");
  EXPECT_EQ(normal_concept(k, 10), "2");
  EXPECT_EQ(normal_concept(k, 11), "30 11 20 max 0 5 all 5 (2)");
  EXPECT_TRUE(mvr_sem_desc_subsumes(mvr_kb_normalized_concept(k.kb, 12), mvr_kb_normalized_concept(k.kb, 1), 2));
}

// A group told equivalent to a definition gives way to it, also when top's
// range names the group: that filler is no cycle of the definition. Here 9 =
// 3 and min 2 14 with 3 below min 3 14 is just 3; the range 6 of 14 lies
// below the group through 8 = 10.
TEST(NormalizedConcept, AGroupNamedByARangeGivesWayToItsDefinition) {
  TestProvider source({"concept 1 : all 14 (6)", "concept 3 : min 3 14", "concept 6 told 8 : 8 max 4 14",
                       "concept 8 defined told 10 : 10", "concept 9 defined told 3 equiv 10 : 3 min 2 14",
                       "concept 10 equiv 9"});
  LoadedKb k(source);
  EXPECT_EQ(normal_concept(k, 9), normal_concept(k, 3));
  EXPECT_EQ(normal_concept(k, 10), normal_concept(k, 3));
}

TEST(NormalizedIndividual, IsUnfoldedWithoutAddingItsOwnHandle) {
  TestProvider source({"concept 10 defined : 11 max 3 5", "concept 11", "individual 7 : 10 all 5 (11)"});
  LoadedKb k(source);
  MvrSemDesc *d = mvr_kb_normalized_individual(k.kb, 7);
  EXPECT_EQ(describe(d), "11 max 3 5 all 5 (11)");
  EXPECT_EQ(mvr_kb_normalized_individual(k.kb, 7), d);
}

TEST(SemDescNormalize, ReportsClashBetweenDefinitions) {
  TestProvider source({"concept 10 defined : !20", "concept 11 defined : 20", "concept 20"});
  LoadedKb k(source);
  SemDescPtr both(parse_description("10 11"));
  EXPECT_FALSE(mvr_kb_sem_desc_normalize(k.kb, both.get()));
  EXPECT_EQ(describe(both.get()), "2");
  SemDescPtr one(parse_description("10 min 1 5"));
  EXPECT_TRUE(mvr_kb_sem_desc_normalize(k.kb, one.get()));
  EXPECT_EQ(describe(one.get()), "!20 min 1 5");
  // Already unfolded and normalized: a second call changes nothing.
  EXPECT_TRUE(mvr_kb_sem_desc_normalize(k.kb, one.get()));
  EXPECT_EQ(describe(one.get()), "!20 min 1 5");
}

TEST(FillerMentions, LooksAtEveryDepthOfTheFiller) {
  SemDescPtr d(parse_description("10 11 all 5 (12 all 6 (13 11))"));
  SemDescPtr far(parse_description("all 5 (12 all 6 (13 11))"));
  SemDescPtr none(parse_description("all 5 (12 all 6 (13))"));
  EXPECT_TRUE(mvr_kb_filler_mentions(mvr_sem_desc_get_uvs(far.get())->storage[0], d.get()));
  EXPECT_FALSE(mvr_kb_filler_mentions(mvr_sem_desc_get_uvs(none.get())->storage[0], d.get()));
}

TEST(AddAided, MergesLikeThePlainAdditionAndKeepsTheSetInStep) {
  SemDescPtr target(parse_description("10 11 !20 min 2 5"));
  SemDescPtr source(parse_description("11 12 13 !21 min 3 5 all 6 (14)"));
  SemDescPtr plain(parse_description("10 11 !20 min 2 5"));
  MvrEntityTable *seen = uhset_alloc_MvrEntityTable();
  uhset_insert_MvrEntityTable(seen, 10, nullptr);
  uhset_insert_MvrEntityTable(seen, 11, nullptr);
  mvr_sem_desc_add_aided(target.get(), source.get(), seen);
  mvr_sem_desc_add(plain.get(), source.get());
  EXPECT_EQ(describe(target.get()), describe(plain.get()));
  EXPECT_EQ(seen->count, 4u);
  uhash_free_MvrEntityTable(seen);
}

// The large-knowledge-base path (more than 100000 listed concepts) merges
// atoms through a set; its normal forms are those of the ordinary path.
TEST(NormalizedConcept, LargeKnowledgeBaseGivesTheSameNormalForms) {
  auto terminology = [](std::string_view listed) {
    return std::make_unique<TestProvider>(std::initializer_list<std::string_view>{
        "concept 1 : 40",
        "concept 10 told 11 : 11 12 all 5 (13 14)",
        "concept 11 : 13 !20 min 2 5",
        "concept 12 defined : 13 14 max 4 5 all 5 (15)",
        "concept 13 told 14 : 14 15",
        "concept 14 : 15 all 6 (10)",
        "concept 15",
        "concept 16 told 17 : 17 12",
        "concept 17 told 16 : 16 13",
        "concept 18 equiv 19 : 10",
        "concept 19 equiv 18 : 16",
        listed,
    });
  };
  std::string listed = "concepts 1 10 11 12 13 14 15 16 17 18 19";
  auto small_source = terminology(listed);
  for (MvrEntityPtr h = 1000; h < 1000 + kKbLargeConcepts; ++h) listed += " " + std::to_string(h);
  auto large_source = terminology(listed);
  LoadedKb small(*small_source), large(*large_source);
  ASSERT_FALSE(small.kb->flags & kKbLarge);
  ASSERT_TRUE(large.kb->flags & kKbLarge);
  for (MvrEntityPtr c : {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}) {
    MvrSemDesc *a = mvr_kb_normalized_concept(small.kb, c);
    MvrSemDesc *b = mvr_kb_normalized_concept(large.kb, c);
    EXPECT_EQ(describe(a), describe(b)) << "concept " << c;
    EXPECT_TRUE(mvr_sem_desc_equals(a, b)) << "concept " << c;
  }
}

// In the large path the atom set must follow the description's atoms. Here the
// unfolding of 10 is reached again from inside 11's unfolding: that nested
// pass adds 13 and drops the top name, so the atom count is unchanged while
// the atoms differ, and the set must still be rebuilt (else 13 is appended
// twice when 11's description is conjoined).
TEST(NormalizedConcept, LargePathFollowsAtomsChangedByANestedUnfolding) {
  const std::initializer_list<std::string_view> lines = {"concept 1 : min 1 5", "concept 10 : 11 12",
                                                         "concept 11 : 10", "concept 12 : 13", "concept 13"};
  TestProvider small_source(lines), large_source(lines);
  LoadedKb small(small_source), large(large_source);
  ASSERT_TRUE(small.kb->flags & kKbTopDescription);
  large.kb->flags |= kKbLarge;  // the flag only switches unfolding's atom merge
  EXPECT_EQ(normal_concept(small, 10), "11 12 10 13 min 1 5");
  EXPECT_EQ(normal_concept(large, 10), normal_concept(small, 10));
}

// An atom set that cannot grow while the large path merges leaves atoms of the
// description outside it; later merges must not append them a second time.
TEST(NormalizedConcept, LargePathKeepsAtomsDistinctWhenMemoryRunsOut) {
  TestProvider source({"concept 10 : 11 12 13", "concept 11 : 14 15 16 17", "concept 12 : 14 15 16 17 18 19",
                       "concept 13 : 18 19 20 21 22 23 24", "concept 14", "concept 15", "concept 16", "concept 17"});
  RecordedProvider recorded(source);
  KeptKbs kept;  // released after the sweep, without failures
  int duplicates = 0;
  int injected = for_each_allocation_failure([&](auto) {
    LoadedKb &k = kept.load(recorded.provider());
    if (!k.loaded()) return;
    // Already unfolded, the named concepts are only merged, one after another.
    for (MvrEntityPtr c : {11, 12, 13}) mvr_kb_normalized_concept(k.kb, c);
    k.kb->flags |= kKbLarge;
    const MvrSemDesc *d = mvr_kb_normalized_concept(k.kb, 10);
    const MvrEntityPtrVector *atoms = d ? mvr_sem_desc_get_atoms(d) : nullptr;
    std::vector<MvrEntityPtr> seen = handles_of(atoms);
    std::sort(seen.begin(), seen.end());
    if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) ++duplicates;
  });
  EXPECT_GT(injected, 10);
  EXPECT_EQ(duplicates, 0);
}

TEST(NormalizedConcept, ExhaustedMemoryLeavesEverythingReleasable) {
  TestProvider source({"concept 1 : 30", "concept 10 told 11 : 11 all 5 (12)", "concept 11 told 10 : 10 13",
                       "concept 12 defined : 13 !14", "concept 13 equiv 14", "concept 14 equiv 13"});
  RecordedProvider recorded(source);
  KeptKbs kept;  // released after the sweep, without failures
  int injected = for_each_allocation_failure([&](auto) {
    LoadedKb &k = kept.load(recorded.provider());
    if (!k.loaded()) return;
    for (MvrEntityPtr c : {10, 11, 12, 13}) mvr_kb_normalized_concept(k.kb, c);
    SemDescPtr d(mvr_sem_desc_alloc());
    if (d) {
      mvr_sem_desc_add_atom(d.get(), 10);
      mvr_sem_desc_add_atom(d.get(), 12);
      mvr_kb_sem_desc_normalize(k.kb, d.get());
    }
  });
  EXPECT_GT(injected, 10);
}

// A normal form asked for while memory runs out is not kept half done: once
// memory is back, every concept's normal form is the one computed without
// failures. Among the faults this catches: a defined name removed after its
// definition arrived only in part, a concept's own name lost, and a kept
// defined name clashing with its negation (17) into the bottom form.
TEST(NormalizedConcept, ExhaustedMemoryLeavesNoPartialNormalForm) {
  TestProvider source({"concept 10 told 11 : 11 all 5 (12)", "concept 11 : 13 min 1 5", "concept 12 defined : 13 !14",
                       "concept 13", "concept 14 : 15", "concept 15", "concept 16 defined : 12 11",
                       "concept 17 : 16 !12", "concept 18 : all 5 (16 all 6 (17))"});
  const std::vector<MvrEntityPtr> concepts = {10, 11, 12, 13, 14, 15, 16, 17, 18};
  RecordedProvider recorded(source);
  LoadedKb reference(recorded.provider());
  ASSERT_TRUE(reference.loaded());
  std::vector<std::string> whole;
  for (MvrEntityPtr c : concepts) whole.push_back(describe(mvr_kb_normalized_concept(reference.kb, c)));
  int injected = 0;
  for (int64_t k = 0;; ++k) {
    LoadedKb loaded(recorded.provider());
    ASSERT_TRUE(loaded.loaded());
    bool fired;
    {
      FailAllocation guard(k);
      for (MvrEntityPtr c : concepts) mvr_kb_normalized_concept(loaded.kb, c);
      fired = guard.fired();
    }
    for (size_t i = 0; i < concepts.size(); ++i)
      EXPECT_EQ(describe(mvr_kb_normalized_concept(loaded.kb, concepts[i])), whole[i])
          << "concept " << concepts[i] << ", failing allocation " << k;
    if (!fired) break;
    ++injected;
  }
  EXPECT_GT(injected, 10);
}

}  // namespace
}  // namespace mvr::test
