/*
 * Checks how a record of told subsumers and named equivalences is filled, replaced, queried and
 * merged. The additions create its two vectors on first use and skip handles already there, while
 * a flags byte records which kinds of equivalence are known. Populating instead hands over ready
 * vectors, which the record then owns. The queries read flags and vectors together, so some tests
 * set these fields by hand to reach combinations the additions do not produce.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kb/subsumers.h"
#include "marvolt.h"
#include "support/failing_alloc.h"

namespace {

// Copies the handles so that a whole vector can be compared at once. A null vector gives the same
// empty list as one with no elements, so tests that care about the difference compare the pointer
// itself.
std::vector<MvrEntityPtr> handles(const MvrEntityPtrVector *v) {
  if (!v) return {};
  return std::vector<MvrEntityPtr>(v->storage, v->storage + v->count);
}

// Pushes without searching, so duplicates such as {7, 6, 7} stay in. An empty list still asks for
// a vector rather than giving null. The caller owns the result until a record takes it over.
MvrEntityPtrVector *vector_of(const std::vector<MvrEntityPtr> &hs) {
  MvrEntityPtrVector *v = vector_alloc_MvrEntityPtr();
  for (MvrEntityPtr h : hs) vector_push_MvrEntityPtr(v, h);
  return v;
}

// A record that frees its vectors at the end of the test.
struct Record {
  MvrSubsumers s = {};
  ~Record() { mvr_subsumers_release(&s); }
};

TEST(Subsumers, AddToldKeepsOneCopyAndSetsNoFlag) {
  Record r;
  mvr_subsumers_add_told(&r.s, 5);
  mvr_subsumers_add_told(&r.s, 6);
  mvr_subsumers_add_told(&r.s, 5);
  EXPECT_EQ(handles(r.s.told_subsumers), (std::vector<MvrEntityPtr>{5, 6}));
  EXPECT_EQ(r.s.named_equivalences, nullptr);
  EXPECT_EQ(r.s.flags, 0);
}

TEST(Subsumers, AddNamedEquivalenceSetsTheFlagAndKeepsOneCopy) {
  Record r;
  mvr_subsumers_add_named_equivalence(&r.s, 9);
  EXPECT_EQ(r.s.flags, MVR_SUBSUMERS_NAMED_EQUIVALENCE);
  mvr_subsumers_add_named_equivalence(&r.s, 9);
  EXPECT_EQ(handles(r.s.named_equivalences), (std::vector<MvrEntityPtr>{9}));
  EXPECT_EQ(r.s.told_subsumers, nullptr);
  mvr_subsumers_mark_equivalence_with_expression(&r.s);
  EXPECT_EQ(r.s.flags, MVR_SUBSUMERS_NAMED_EQUIVALENCE | MVR_SUBSUMERS_EQUIVALENT_TO_EXPRESSION);
}

TEST(Subsumers, AdditionsWithoutMemoryAreLost) {
  Record r;
  {
    mvr::test::FailAllAllocations no_memory;
    // Both vectors are still null, so each addition needs a new vector and leaves its pointer null
    // when none can be had.
    mvr_subsumers_add_told(&r.s, 5);
    mvr_subsumers_add_named_equivalence(&r.s, 6);
  }
  EXPECT_EQ(r.s.told_subsumers, nullptr);
  EXPECT_EQ(r.s.named_equivalences, nullptr);
  // The vector exists but cannot grow: the addition is lost, the vector kept.
  mvr_subsumers_add_told(&r.s, 1);
  // Two handles leave no spare room, so the third addition below has to grow the vector.
  mvr_subsumers_add_told(&r.s, 2);
  {
    mvr::test::FailAllAllocations no_memory;
    mvr_subsumers_add_told(&r.s, 3);
  }
  EXPECT_EQ(handles(r.s.told_subsumers), (std::vector<MvrEntityPtr>{1, 2}));
}

TEST(Subsumers, AddToldAidedTrustsTheSeenSet) {
  Record r;
  MvrEntityTable *seen = uhset_alloc_MvrEntityTable();
  mvr_subsumers_add_told_aided(&r.s, 4, seen);
  // The first call put 4 into the set as well as the vector, so this one finds it there and stops.
  mvr_subsumers_add_told_aided(&r.s, 4, seen);
  EXPECT_EQ(handles(r.s.told_subsumers), (std::vector<MvrEntityPtr>{4}));
  // Already seen: nothing appended, though the vector lacks it.
  uhset_insert_MvrEntityTable(seen, 7, nullptr);
  mvr_subsumers_add_told_aided(&r.s, 7, seen);
  EXPECT_EQ(handles(r.s.told_subsumers), (std::vector<MvrEntityPtr>{4}));
  // New to the set: appended without searching the vector.
  uhset_remove_MvrEntityTable(seen, 4, nullptr);
  // The vector now holds 4 twice: the set alone decides, so a caller must keep it in step with the
  // vector.
  mvr_subsumers_add_told_aided(&r.s, 4, seen);
  EXPECT_EQ(handles(r.s.told_subsumers), (std::vector<MvrEntityPtr>{4, 4}));
  // Without a set: the plain, searching addition.
  mvr_subsumers_add_told_aided(&r.s, 4, nullptr);
  mvr_subsumers_add_told_aided(&r.s, 8, nullptr);
  EXPECT_EQ(handles(r.s.told_subsumers), (std::vector<MvrEntityPtr>{4, 4, 8}));
  uhash_free_MvrEntityTable(seen);
}

TEST(Subsumers, AddToldAidedAppendsNothingWhenTheSetCannotGrow) {
  Record r;
  MvrEntityTable *seen = uhset_alloc_MvrEntityTable();
  {
    mvr::test::FailAllAllocations no_memory;
    mvr_subsumers_add_told_aided(&r.s, 4, seen);
  }
  EXPECT_EQ(r.s.told_subsumers, nullptr);
  uhash_free_MvrEntityTable(seen);
}

TEST(Subsumers, PopulateAdoptsBothVectors) {
  struct Case {
    bool named_given, named_empty, equivalent;
    uint8_t flags;
  } cases[] = {
      {false, false, false, 0},
      {true, true, false, 0},  // an empty vector is stored but sets no flag
      {true, false, false, MVR_SUBSUMERS_NAMED_EQUIVALENCE},
      {false, false, true, MVR_SUBSUMERS_EQUIVALENT_TO_EXPRESSION},
      {true, false, true, MVR_SUBSUMERS_NAMED_EQUIVALENCE | MVR_SUBSUMERS_EQUIVALENT_TO_EXPRESSION},
  };
  for (const Case &c : cases) {
    Record r;
    MvrEntityPtrVector *told = vector_of({3});
    MvrEntityPtrVector *named = c.named_given ? (c.named_empty ? vector_of({}) : vector_of({4})) : nullptr;
    mvr_subsumers_populate(&r.s, told, named, c.equivalent);
    EXPECT_EQ(r.s.flags, c.flags);
    // Pointers are compared, not contents: the vectors are taken over without a copy, so from here
    // on only the record may free them.
    EXPECT_EQ(r.s.told_subsumers, told);
    EXPECT_EQ(r.s.named_equivalences, named);
  }
}

TEST(Subsumers, PopulateKeepsFlagsAndFreesReplacedVectors) {
  Record r;
  mvr_subsumers_add_told(&r.s, 1);
  mvr_subsumers_add_named_equivalence(&r.s, 2);
  // This bit must outlast the populate call below, which passes false: populating adds flags and
  // does not clear them.
  mvr_subsumers_mark_equivalence_with_expression(&r.s);
  MvrEntityPtrVector *kept = r.s.named_equivalences;
  MvrEntityPtrVector *told = vector_of({5});
  // The record's own vector handed back stays; the replaced one is freed (the
  // leak checker of the sanitizer build sees it otherwise).
  mvr_subsumers_populate(&r.s, told, kept, false);
  EXPECT_EQ(r.s.told_subsumers, told);
  EXPECT_EQ(handles(r.s.named_equivalences), (std::vector<MvrEntityPtr>{2}));
  EXPECT_EQ(r.s.flags, MVR_SUBSUMERS_NAMED_EQUIVALENCE | MVR_SUBSUMERS_EQUIVALENT_TO_EXPRESSION);
  // Null for both empties the slots and frees their vectors, after which told and kept must not be
  // used.
  mvr_subsumers_populate(&r.s, nullptr, nullptr, false);
  EXPECT_EQ(r.s.told_subsumers, nullptr);
  EXPECT_EQ(r.s.named_equivalences, nullptr);
}

// The record's own vectors handed back in any arrangement stay stored and
// are not freed; one vector given for both slots leaves each slot its own
// (the release at the end of each case would free it twice otherwise).
TEST(Subsumers, PopulateWithTheRecordsOwnVectors) {
  {
    Record r;
    mvr_subsumers_add_told(&r.s, 1);
    mvr_subsumers_add_named_equivalence(&r.s, 2);
    MvrEntityPtrVector *told = r.s.told_subsumers, *named = r.s.named_equivalences;
    // The vectors trade places. A vector leaving one slot may be freed only if the other slot does
    // not take it, or {1} would be released while it is stored as the equivalences.
    mvr_subsumers_populate(&r.s, named, told, false);
    EXPECT_EQ(r.s.told_subsumers, named);
    EXPECT_EQ(r.s.named_equivalences, told);
    EXPECT_EQ(handles(r.s.told_subsumers), (std::vector<MvrEntityPtr>{2}));
    EXPECT_EQ(handles(r.s.named_equivalences), (std::vector<MvrEntityPtr>{1}));
  }
  {
    Record r;
    mvr_subsumers_add_told(&r.s, 1);
    mvr_subsumers_add_named_equivalence(&r.s, 2);
    // The told vector {1} is asked for twice and {2} by neither slot. One slot keeps {1}, the
    // other gets a separate vector with the same contents.
    mvr_subsumers_populate(&r.s, r.s.told_subsumers, r.s.told_subsumers, false);
    EXPECT_EQ(handles(r.s.told_subsumers), (std::vector<MvrEntityPtr>{1}));
    EXPECT_EQ(handles(r.s.named_equivalences), (std::vector<MvrEntityPtr>{1}));
    EXPECT_NE(r.s.told_subsumers, r.s.named_equivalences);
  }
  {
    Record r;
    MvrEntityPtrVector *both = vector_of({7});
    mvr_subsumers_populate(&r.s, both, both, false);
    EXPECT_EQ(r.s.told_subsumers, both);
    EXPECT_EQ(handles(r.s.named_equivalences), (std::vector<MvrEntityPtr>{7}));
    EXPECT_NE(r.s.named_equivalences, both);
    EXPECT_EQ(r.s.flags, MVR_SUBSUMERS_NAMED_EQUIVALENCE);
  }
}

TEST(Subsumers, SynonymTest) {
  struct Case {
    const char *what;
    uint8_t flags;
    std::vector<MvrEntityPtr> named, told;
    bool named_null, told_null, synonym;
  } cases[] = {
      {"named equivalences only", 2, {5}, {}, false, true, true},
      {"empty told vector", 2, {5}, {}, false, false, true},
      {"a told subsumer", 2, {5}, {6}, false, false, false},
      {"equivalent to expression", 3, {5}, {}, false, true, false},
      {"flag without handles", 2, {}, {}, false, true, false},
      {"no named vector", 2, {}, {}, true, true, false},
      {"handles without flag", 0, {5}, {}, false, true, false},
      {"loader flags do not matter", 2 | 4 | 8, {5}, {}, false, true, true},
  };
  for (const Case &c : cases) {
    Record r;
    // Written directly, since an addition sets the flag together with its handle and could not
    // give a flag without handles or handles without a flag.
    r.s.flags = c.flags;
    if (!c.named_null) r.s.named_equivalences = vector_of(c.named);
    if (!c.told_null) r.s.told_subsumers = vector_of(c.told);
    EXPECT_EQ(mvr_subsumers_is_synonym(&r.s), c.synonym) << c.what;
  }
}

TEST(Subsumers, SynonymTestFollowsTheAdditions) {
  Record r;
  mvr_subsumers_add_named_equivalence(&r.s, 5);
  EXPECT_TRUE(mvr_subsumers_is_synonym(&r.s));
  mvr_subsumers_add_told(&r.s, 6);
  EXPECT_FALSE(mvr_subsumers_is_synonym(&r.s));

  Record q;
  mvr_subsumers_add_named_equivalence(&q.s, 5);
  mvr_subsumers_mark_equivalence_with_expression(&q.s);
  EXPECT_FALSE(mvr_subsumers_is_synonym(&q.s));
}

TEST(Subsumers, HasNamedEquivalenceNeedsTheFlag) {
  Record r;
  EXPECT_FALSE(mvr_subsumers_has_named_equivalence(&r.s, 5));
  mvr_subsumers_add_named_equivalence(&r.s, 5);
  EXPECT_TRUE(mvr_subsumers_has_named_equivalence(&r.s, 5));
  EXPECT_FALSE(mvr_subsumers_has_named_equivalence(&r.s, 6));
  // The vector still holds 5, yet the answer turns false: without the flag its handles do not
  // count.
  r.s.flags = 0;
  EXPECT_FALSE(mvr_subsumers_has_named_equivalence(&r.s, 5));
}

TEST(Subsumers, MergeAppendsMissingHandlesInSourceOrder) {
  Record target, source;
  // Neither this bit nor the equivalence bit set by the next call may be lost when the source's
  // flags are added.
  target.s.flags = MVR_SUBSUMERS_TOLD_SUBSUMER;
  mvr_subsumers_add_named_equivalence(&target.s, 2);
  source.s.flags = MVR_SUBSUMERS_NAMED_EQUIVALENCE | MVR_SUBSUMERS_CYCLE;
  source.s.named_equivalences = vector_of({3, 2, 4});
  // Goes into a target without a told vector: 7 and 6 are appended, and the second 7 is then
  // found. For the equivalences, {2} meets 3, 2, 4 and gains 3 and 4.
  source.s.told_subsumers = vector_of({7, 6, 7});

  mvr_subsumers_merge(&target.s, &source.s);
  EXPECT_EQ(target.s.flags, MVR_SUBSUMERS_TOLD_SUBSUMER | MVR_SUBSUMERS_NAMED_EQUIVALENCE | MVR_SUBSUMERS_CYCLE);
  EXPECT_EQ(handles(target.s.named_equivalences), (std::vector<MvrEntityPtr>{2, 3, 4}));
  EXPECT_EQ(handles(target.s.told_subsumers), (std::vector<MvrEntityPtr>{7, 6}));
  // The source is not changed.
  EXPECT_EQ(source.s.flags, MVR_SUBSUMERS_NAMED_EQUIVALENCE | MVR_SUBSUMERS_CYCLE);
  EXPECT_EQ(handles(source.s.named_equivalences), (std::vector<MvrEntityPtr>{3, 2, 4}));
  EXPECT_EQ(handles(source.s.told_subsumers), (std::vector<MvrEntityPtr>{7, 6, 7}));
}

TEST(Subsumers, MergeOfEmptyOrSelfAddsNothing) {
  Record target, empty;
  empty.s.told_subsumers = vector_of({});
  mvr_subsumers_merge(&target.s, &empty.s);
  EXPECT_EQ(target.s.told_subsumers, nullptr);
  EXPECT_EQ(target.s.named_equivalences, nullptr);

  mvr_subsumers_add_told(&target.s, 1);
  mvr_subsumers_add_told(&target.s, 2);
  // Source and target are the same vector, but its handles are all present already, so nothing is
  // appended while it is being read.
  mvr_subsumers_merge(&target.s, &target.s);
  EXPECT_EQ(handles(target.s.told_subsumers), (std::vector<MvrEntityPtr>{1, 2}));
}

}  // namespace
