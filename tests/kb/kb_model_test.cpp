#include <gtest/gtest.h>

#include "containers/entity_table.h"
#include "kb/kb.h"
#include "support/desc_text.h"
#include "support/failing_alloc.h"

namespace {

using mvr::test::parse_description;

MvrSubsumers record_with_equivalences(std::initializer_list<MvrEntityPtr> named) {
  MvrSubsumers s = {};
  for (MvrEntityPtr h : named) mvr_subsumers_add_named_equivalence(&s, h);
  mvr_subsumers_add_told(&s, 99);
  return s;
}

TEST(KbModel, AllocStartsEmpty) {
  MvrKb *kb = mvr_kb_alloc({7, 8});
  ASSERT_NE(kb, nullptr);
  EXPECT_EQ(kb->flags, 0);
  EXPECT_EQ(kb->vocabulary.top, 7u);
  EXPECT_EQ(kb->vocabulary.bottom, 8u);
  for (const MvrEntityTable *map : {kb->concepts, kb->individuals}) {
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->count, 0u);
    EXPECT_EQ(map->bucket_count, 4u);
    EXPECT_NE(map->values, nullptr);
  }
  mvr_kb_free(kb);
  mvr_kb_free(nullptr);
}

TEST(KbModel, AllocWithoutMemoryGivesNullAndLeaksNothing) {
  int failures = mvr::test::for_each_allocation_failure([](auto fired) {
    MvrKb *kb = mvr_kb_alloc({1, 2});
    if (fired()) EXPECT_EQ(kb, nullptr);
    mvr_kb_free(kb);
  });
  EXPECT_GT(failures, 2);
}

// Handles of one equivalence group share an entry. The surviving handle is
// not among the entry's named equivalences, and some handles of the group sit
// in buckets before it; the entry must still be freed exactly once (the
// sanitizer build reports a double free or a leak otherwise).
TEST(KbModel, FreeReleasesASharedEntryOnce) {
  for (bool memory : {true, false}) {
    MvrKb *kb = mvr_kb_alloc({1, 2});
    // Small handles land in the bucket of their own number.
    MvrConceptEntry *shared = mvr_kb_add_concept_entry(kb, 6, parse_description("6 all 3 (4)"),
                                                       record_with_equivalences({3, 5}));
    ASSERT_NE(shared, nullptr);
    uhmap_set_MvrEntityTable(kb->concepts, 3, shared, nullptr);
    uhmap_set_MvrEntityTable(kb->concepts, 5, shared, nullptr);
    uhmap_set_MvrEntityTable(kb->concepts, 4, shared, nullptr);  // shares the entry, not listed
    ASSERT_NE(mvr_kb_add_concept_entry(kb, 1, parse_description("1"), {}), nullptr);
    ASSERT_NE(mvr_kb_add_concept_entry(kb, 7, parse_description("!1"), record_with_equivalences({})), nullptr);
    ASSERT_EQ(kb->concepts->count, 6u);
    if (memory) {
      mvr_kb_free(kb);
    } else {
      // Without memory for the set of freed entries, the map is scanned instead.
      mvr::test::FailAllAllocations no_memory;
      mvr_kb_free(kb);
    }
  }
}

// The set of freed entries grows while the map is walked; whichever of its
// growths runs out of memory, a group's entry met again later is still freed
// once. Handle h sits in bucket h, so the group's later handles 7 and 14 are
// met exactly when the set is full (6 and 12 entries) and must grow.
TEST(KbModel, FreeReleasesSharedEntriesOnceWhenTheFreedSetCannotGrow) {
  auto build = [] {
    MvrKb *kb = mvr_kb_alloc({100, 101});
    for (MvrEntityPtr h = 1; h <= 20; ++h)
      if (h != 7 && h != 14) EXPECT_NE(mvr_kb_add_concept_entry(kb, h, parse_description("1"), {}), nullptr);
    MvrConceptEntry *shared = mvr_kb_find_concept(kb, 2);
    uhmap_set_MvrEntityTable(kb->concepts, 7, shared, nullptr);
    uhmap_set_MvrEntityTable(kb->concepts, 14, shared, nullptr);
    return kb;
  };
  int failures = 0;
  for (int64_t k = 0;; ++k) {
    MvrKb *kb = build();
    mvr::test::FailAllocation fail(k);
    mvr_kb_free(kb);
    if (!fail.fired()) break;
    ++failures;
  }
  EXPECT_GE(failures, 3);  // the set grows at least three times for 19 entries
}

// What the entry would have adopted is freed (the leak checker sees it
// otherwise), whether the entry or the map's growth runs out of memory.
TEST(KbModel, AddConceptEntryWithoutMemoryFreesWhatItAdopts) {
  MvrKb *kb = mvr_kb_alloc({1, 2});
  {
    MvrSemDesc *d = parse_description("3 !4 all 5 (6)");
    mvr::test::FailAllAllocations no_memory;
    EXPECT_EQ(mvr_kb_add_concept_entry(kb, 100, d, record_with_equivalences({7})), nullptr);
  }
  for (MvrEntityPtr h : {10, 11, 12}) ASSERT_NE(mvr_kb_add_concept_entry(kb, h, parse_description("3"), {}), nullptr);
  ASSERT_EQ(kb->concepts->occupied, mvr::table_upper_bound(kb->concepts->bucket_count));
  {
    MvrSemDesc *d = parse_description("3 !4 all 5 (6)");
    MvrSubsumers s = record_with_equivalences({7});
    mvr::test::FailAllocation map_growth(1);  // the entry is allocation 0
    EXPECT_EQ(mvr_kb_add_concept_entry(kb, 100, d, s), nullptr);
    EXPECT_TRUE(map_growth.fired());
  }
  EXPECT_EQ(mvr_kb_find_concept(kb, 100), nullptr);
  EXPECT_EQ(kb->concepts->count, 3u);
  mvr_kb_free(kb);
}

TEST(KbModel, FindAndCycleFlags) {
  MvrKb *kb = mvr_kb_alloc({1, 2});
  MvrConceptEntry *entry = mvr_kb_add_concept_entry(kb, 10, parse_description("11"), {});
  uhmap_set_MvrEntityTable(kb->concepts, 12, entry, nullptr);

  EXPECT_EQ(mvr_kb_find_concept(kb, 10), entry);
  EXPECT_EQ(mvr_kb_find_concept(kb, 11), nullptr);
  EXPECT_EQ(mvr_kb_find_individual(kb, 10), nullptr);

  EXPECT_FALSE(mvr_kb_concept_is_cyclic(kb, 10));
  EXPECT_EQ(mvr_kb_mark_cyclic(kb, 11), nullptr);
  EXPECT_FALSE(mvr_kb_concept_is_cyclic(kb, 11));
  EXPECT_EQ(mvr_kb_mark_cyclic(kb, 12), entry);
  // The flag lives in the shared entry: every handle of the group sees it.
  EXPECT_TRUE(mvr_kb_concept_is_cyclic(kb, 10));
  EXPECT_EQ(entry->subsumers.flags, MVR_SUBSUMERS_CYCLE);
  uhmap_remove_MvrEntityTable(kb->concepts, 12, nullptr, nullptr);
  mvr_kb_free(kb);
}

TEST(KbModel, ClashFreedomFromTheLanguageFlags) {
  using namespace mvr;
  struct Case {
    uint8_t flags;
    bool clash_free, bottom_equivalents;
  } cases[] = {
      {0, true, false},
      {kKbAtLeast, true, false},
      {kKbAtMost, true, false},
      {kKbAtLeast | kKbAtMost, false, false},
      {kKbNegation, false, false},
      {kKbBottomEquivalence, false, true},
      {kKbTopDescription | kKbLarge | kKbAtLeast, true, false},
      {kKbBottomEquivalence | kKbAtMost, false, true},
  };
  MvrKb *kb = mvr_kb_alloc({1, 2});
  for (const Case &c : cases) {
    kb->flags = c.flags;
    EXPECT_EQ(mvr_kb_is_clash_free(kb), c.clash_free) << int(c.flags);
    EXPECT_EQ(mvr_kb_has_bottom_equivalents(kb), c.bottom_equivalents) << int(c.flags);
  }
  mvr_kb_free(kb);
}

}  // namespace
