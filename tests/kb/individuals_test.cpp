/*
 * Checks how the knowledge base keeps individuals: loaded singly or from a provider, replaced,
 * retyped, and unloaded by handle or by type mask. Each test works on its own Kb, whose lookups
 * turn a missing entry into "not loaded" or -1, so that absence can be compared like a value.
 * Loading takes over the description it is given even when it fails, so the tests do not free what
 * they pass in.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kb/kb.h"
#include "support/desc_text.h"
#include "support/failing_alloc.h"
#include "support/test_provider.h"

namespace {

using mvr::test::describe;
using mvr::test::parse_description;

// The vector must not be null. Its handles are copied, so the result does not depend on the
// vector's lifetime.
std::vector<MvrEntityPtr> handles(const MvrEntityPtrVector *v) {
  return std::vector<MvrEntityPtr>(v->storage, v->storage + v->count);
}

// A knowledge base with no concepts, freed at the end of the test.
struct Kb {
  MvrKb *kb = mvr_kb_alloc({1, 2});
  ~Kb() { mvr_kb_free(kb); }
  std::string description_of(MvrEntityPtr h) const {
    const MvrIndividualEntry *e = mvr_kb_find_individual(kb, h);
    return e ? describe(e->description) : "not loaded";
  }
  int type_of(MvrEntityPtr h) const {
    const MvrIndividualEntry *e = mvr_kb_find_individual(kb, h);
    return e ? e->type : -1;
  }
};

// The second load replaces the entry in place, so the count stays at 1. Concepts named in a
// description, such as 10 and 12, are not added to the concept map.
TEST(KbIndividuals, LoadingTwiceKeepsOnlyTheSecondDescription) {
  Kb k;
  mvr_kb_load_individual(k.kb, 100, parse_description("10 !11"), 1);
  mvr_kb_load_individual(k.kb, 100, parse_description("12 min 2 5"), 2);
  EXPECT_EQ(k.description_of(100), "12 min 2 5");
  EXPECT_EQ(k.type_of(100), 2);
  EXPECT_EQ(k.kb->individuals->count, 1u);
  EXPECT_EQ(k.kb->concepts->count, 0u);
}

TEST(KbIndividuals, LoadingTheEntrysOwnDescriptionAgainOnlyRetypesIt) {
  Kb k;
  mvr_kb_load_individual(k.kb, 100, parse_description("10 !11"), 1);
  // The old and the new description are the same object here. Freeing the old one as in an
  // ordinary replacement would leave the entry with a dangling pointer.
  mvr_kb_load_individual(k.kb, 100, mvr_kb_find_individual(k.kb, 100)->description, 2);
  EXPECT_EQ(k.description_of(100), "10 !11");
  EXPECT_EQ(k.type_of(100), 2);
}

TEST(KbIndividuals, LoadWithoutMemoryFreesTheNewDescription) {
  Kb k;
  MvrSemDesc *d = parse_description("10 all 5 (11)");
  {
    // The scope limits the failures to the load itself. A first load needs a new entry, so it
    // fails, and d is already freed when the block ends.
    mvr::test::FailAllAllocations no_memory;
    mvr_kb_load_individual(k.kb, 100, d, 1);
  }
  EXPECT_EQ(k.description_of(100), "not loaded");
  // Replacing a loaded individual needs no memory.
  mvr_kb_load_individual(k.kb, 100, parse_description("10"), 1);
  // Parsed before the failures start, since building a description allocates too.
  d = parse_description("12");
  {
    mvr::test::FailAllAllocations no_memory;
    mvr_kb_load_individual(k.kb, 100, d, 4);
  }
  EXPECT_EQ(k.description_of(100), "12");
  EXPECT_EQ(k.type_of(100), 4);
}

// The list names 101 twice, so its description is asked for twice and the second load replaces the
// first: four requests leave three entries. The earlier description "99" of 100 gives way to "10",
// and 102, which has no line of its own, gets an empty description.
TEST(KbIndividuals, LoadFromProviderInListOrder) {
  mvr::test::TestProvider data{
      "individual 100 : 10",
      "individual 101 : 11",
      "individuals 101 100 102 101",
  };
  MvrAxiomProvider *p = data.provider();
  Kb k;
  mvr_kb_load_individual(k.kb, 100, parse_description("99"), 1);
  mvr_kb_load_individuals(k.kb, p, 2);
  EXPECT_EQ(data.calls(), (std::vector<std::string>{"individuals", "individual 101", "individual 100",
                                                    "individual 102", "individual 101"}));
  EXPECT_EQ(k.kb->individuals->count, 3u);
  EXPECT_EQ(k.description_of(100), "10");
  EXPECT_EQ(k.description_of(101), "11");
  EXPECT_EQ(k.description_of(102), "");
  for (MvrEntityPtr h : {100, 101, 102}) EXPECT_EQ(k.type_of(h), 2);
  mvr_axiom_provider_free(p);
}

// A provider that answers NULL for an individual's description: the
// individual is loaded with an empty description, which normalizes to the
// empty normal form (it used to be stored NULL and dereferenced).
TEST(KbIndividuals, NullDescriptionFromTheProviderCountsAsEmpty) {
  mvr::test::TestProvider data{"individual 100 null", "individual 101 : 10"};
  MvrAxiomProvider *p = data.provider();
  Kb k;
  mvr_kb_load_individuals(k.kb, p, 1);
  EXPECT_EQ(k.description_of(100), "");
  const MvrSemDesc *d = mvr_kb_normalized_individual(k.kb, 100);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(mvr_sem_desc_is_empty(d));
  EXPECT_EQ(k.description_of(101), "10");
  mvr_axiom_provider_free(p);
}

// A host without individuals may leave either individuals callback NULL:
// nothing is loaded, and the callback that is set is not asked.
TEST(KbIndividuals, NullIndividualsCallbackLoadsNothing) {
  for (int missing = 0; missing < 2; ++missing) {
    SCOPED_TRACE(missing == 0 ? "get_individuals" : "get_individual_description");
    mvr::test::TestProvider data{"individual 100 : 10", "individuals 100"};
    MvrAxiomProvider *p = data.provider();
    // The slot is cleared in the finished record, so the other callback and the release of the
    // context still work as usual.
    if (missing == 0)
      p->get_individuals = nullptr;
    else
      p->get_individual_description = nullptr;
    Kb k;
    mvr_kb_load_individual(k.kb, 101, parse_description("11"), 1);
    mvr_kb_load_individuals(k.kb, p, 2);
    EXPECT_TRUE(data.calls().empty());
    // The accessor itself answers null for a missing callback instead of calling through it.
    if (missing == 0) EXPECT_EQ(mvr_axiom_provider_get_individuals(p), nullptr);
    if (missing == 1) EXPECT_EQ(mvr_axiom_provider_get_individual_description(p, 100), nullptr);
    // The individual loaded beforehand keeps its entry and its type 1, so an absent callback does
    // not clear what is there.
    EXPECT_EQ(k.kb->individuals->count, 1u);
    EXPECT_EQ(k.description_of(100), "not loaded");
    EXPECT_EQ(k.type_of(101), 1);
    mvr_axiom_provider_free(p);
  }
}

// With no individuals in its lines the provider answers a null list. It is asked for that list
// once, and no description is requested.
TEST(KbIndividuals, NullListLoadsNothing) {
  mvr::test::TestProvider data{"concept 10"};
  MvrAxiomProvider *p = data.provider();
  Kb k;
  mvr_kb_load_individuals(k.kb, p, 1);
  EXPECT_EQ(data.calls(), (std::vector<std::string>{"individuals"}));
  EXPECT_EQ(k.kb->individuals->count, 0u);
  mvr_axiom_provider_free(p);
}

TEST(KbIndividuals, RetypeAndUnloadIgnoreHandlesNotLoaded) {
  Kb k;
  mvr_kb_load_individual(k.kb, 100, parse_description("10"), 1);
  mvr_kb_load_individual(k.kb, 101, parse_description("11"), 1);
  // Retyping an unknown handle must not create an entry for it, which the unchanged count of 2
  // confirms.
  mvr_kb_tell_individual_type(k.kb, 200, 3);
  mvr_kb_unload_individual(k.kb, 200);
  EXPECT_EQ(k.kb->individuals->count, 2u);
  EXPECT_EQ(mvr_kb_find_individual(k.kb, 200), nullptr);

  mvr_kb_tell_individual_type(k.kb, 100, 6);
  EXPECT_EQ(k.type_of(100), 6);
  EXPECT_EQ(k.type_of(101), 1);
  mvr_kb_unload_individual(k.kb, 100);
  EXPECT_EQ(k.description_of(100), "not loaded");
  EXPECT_EQ(k.description_of(101), "11");
  // A second unload of the same handle finds nothing and leaves the count at 1.
  mvr_kb_unload_individual(k.kb, 100);
  EXPECT_EQ(k.kb->individuals->count, 1u);
}

TEST(KbIndividuals, UnloadByMaskReportsHandlesInBucketOrder) {
  Kb k;
  // Small handles land in the bucket of their own number, so bucket order is
  // ascending here while load order is not.
  const struct {
    MvrEntityPtr handle;
    uint8_t type;
  } loads[] = {{5, 2}, {3, 3}, {1, 1}, {2, 2}, {6, 4}};
  for (const auto &l : loads) mvr_kb_load_individual(k.kb, l.handle, parse_description("10"), l.type);
  // Five entries have outgrown the initial 4 buckets. With 8, handles 1 to 6 each have a bucket of
  // their own, so no collision disturbs the order expected below.
  ASSERT_EQ(k.kb->individuals->bucket_count, 8u);

  MvrEntityPtrVector *removed = vector_alloc_MvrEntityPtr();
  // The 77 already in the list shows that unloading appends to it rather than clearing it first.
  vector_push_MvrEntityPtr(removed, 77);
  // A mask of 0 shares no bit with any type, so nothing is removed or reported.
  mvr_kb_unload_individuals(k.kb, 0, removed);
  EXPECT_EQ(k.kb->individuals->count, 5u);

  uint32_t occupied = k.kb->individuals->occupied;
  // An individual goes when its type shares a bit with the mask. Mask 2 takes types 2 and 3
  // (handles 2, 5 and 3) and leaves types 1 and 4.
  mvr_kb_unload_individuals(k.kb, 2, removed);
  EXPECT_EQ(handles(removed), (std::vector<MvrEntityPtr>{77, 2, 3, 5}));
  EXPECT_EQ(k.kb->individuals->count, 2u);
  // Deletion marks stay: no rebuild.
  EXPECT_EQ(k.kb->individuals->occupied, occupied);
  EXPECT_EQ(k.kb->individuals->bucket_count, 8u);
  EXPECT_EQ(k.type_of(1), 1);
  EXPECT_EQ(k.type_of(6), 4);

  // The remaining types 1 and 4 both share a bit with 0xFF. The list may be null when the caller
  // does not need the handles.
  mvr_kb_unload_individuals(k.kb, 0xFF, nullptr);
  EXPECT_EQ(k.kb->individuals->count, 0u);
  vector_free_MvrEntityPtr(removed);
}

}  // namespace
