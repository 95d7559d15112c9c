/*
 * Checks the record of callbacks through which the engine reads a host's axioms. Static assertions
 * pin its slot layout at compile time; the tests then build records, call through the accessors
 * and free them. The do-nothing callbacks only lend addresses to compare or fill slots, while
 * TestProvider answers from text lines and logs what it is asked. Lists and descriptions returned
 * by an accessor belong to the caller, so they are freed apart from the provider.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "marvolt.h"
#include "support/desc_text.h"
#include "support/failing_alloc.h"
#include "support/test_provider.h"

namespace {

using mvr::test::describe;
using mvr::test::TestProvider;

// Hosts fill the record by position: every slot is one pointer wide.
static_assert(offsetof(MvrAxiomProvider, get_vocabulary) == 1 * sizeof(void *));
static_assert(offsetof(MvrAxiomProvider, get_concepts) == 2 * sizeof(void *));
static_assert(offsetof(MvrAxiomProvider, get_concept_description) == 3 * sizeof(void *));
static_assert(offsetof(MvrAxiomProvider, get_individuals) == 4 * sizeof(void *));
static_assert(offsetof(MvrAxiomProvider, get_individual_description) == 5 * sizeof(void *));
static_assert(offsetof(MvrAxiomProvider, free_context) == 6 * sizeof(void *));
// The vocabulary is passed by value, so its layout is pinned too: bottom starts at byte 8 of 16.
static_assert(sizeof(MvrVocabulary) == 16 && offsetof(MvrVocabulary, bottom) == 8);

MvrVocabulary no_vocabulary(void *) { return {0, 0}; }
// Both list callbacks share this signature, so one stub can fill either slot.
MvrEntityPtrVector *no_list(void *) { return nullptr; }
MvrSemDesc *no_concept(void *, MvrEntityPtr, MvrSubsumers *) { return nullptr; }
MvrSemDesc *no_individual(void *, MvrEntityPtr) { return nullptr; }
void no_free(void *) {}

TEST(AxiomProvider, AllocStoresTheArgumentsInSlotOrder) {
  int context = 0;
  MvrAxiomProvider *p =
      mvr_axiom_provider_alloc(&context, no_vocabulary, no_list, no_concept, no_list, no_individual, no_free);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->context, &context);
  EXPECT_EQ(p->get_vocabulary, no_vocabulary);
  EXPECT_EQ(p->get_concepts, no_list);
  EXPECT_EQ(p->get_concept_description, no_concept);
  EXPECT_EQ(p->get_individuals, no_list);
  EXPECT_EQ(p->get_individual_description, no_individual);
  EXPECT_EQ(p->free_context, no_free);
  mvr_axiom_provider_free(p);
}

// The counter lives in the TestProvider, which outlives the freed record, so it can still be read
// afterwards.
TEST(AxiomProvider, FreeCallsFreeContextOnce) {
  TestProvider data{"vocabulary 7 8"};
  mvr_axiom_provider_free(data.provider());
  EXPECT_EQ(data.context_frees(), 1);
}

TEST(AxiomProvider, AccessorsForwardToTheCallbacks) {
  TestProvider data{
      "vocabulary 7 8",
      "concept 10 defined told 11 equiv 12 : 11 !13",
      "individual 100 : 10 min 2 5",
  };
  MvrAxiomProvider *p = data.provider();

  MvrVocabulary v = mvr_axiom_provider_get_vocabulary(p);
  EXPECT_EQ(v.top, 7u);
  EXPECT_EQ(v.bottom, 8u);

  MvrEntityPtrVector *concepts = mvr_axiom_provider_get_concepts(p);
  ASSERT_NE(concepts, nullptr);
  ASSERT_EQ(concepts->count, 1u);
  EXPECT_EQ(concepts->storage[0], 10u);
  vector_free_MvrEntityPtr(concepts);

  // The record starts zeroed because the callback adds to it. "defined" and "equiv 12" each raise
  // one flag; "told 11" raises none and shows only in its vector.
  MvrSubsumers record = {};
  MvrSemDesc *d = mvr_axiom_provider_get_concept_description(p, 10, &record);
  EXPECT_EQ(describe(d), "11 !13");
  EXPECT_EQ(record.flags, MVR_SUBSUMERS_EQUIVALENT_TO_EXPRESSION | MVR_SUBSUMERS_NAMED_EQUIVALENCE);
  ASSERT_NE(record.told_subsumers, nullptr);
  EXPECT_EQ(record.told_subsumers->storage[0], 11u);
  ASSERT_NE(record.named_equivalences, nullptr);
  EXPECT_EQ(record.named_equivalences->storage[0], 12u);
  mvr_sem_desc_free(d);
  vector_free_MvrEntityPtr(record.told_subsumers);
  vector_free_MvrEntityPtr(record.named_equivalences);

  MvrEntityPtrVector *individuals = mvr_axiom_provider_get_individuals(p);
  ASSERT_NE(individuals, nullptr);
  EXPECT_EQ(individuals->storage[0], 100u);
  vector_free_MvrEntityPtr(individuals);
  MvrSemDesc *i = mvr_axiom_provider_get_individual_description(p, 100);
  EXPECT_EQ(describe(i), "10 min 2 5");
  mvr_sem_desc_free(i);

  // One log entry for each accessor call shows that nothing is cached or asked twice, and that
  // handles 10 and 100 reach the callbacks unchanged.
  EXPECT_EQ(data.calls(), (std::vector<std::string>{"vocabulary", "concepts", "concept 10", "individuals",
                                                    "individual 100"}));
  mvr_axiom_provider_free(p);
}

// The context is a local variable here, so it must be left alone when no callback is given to
// release it. Freeing a null provider does nothing.
TEST(AxiomProvider, FreeWithoutFreeContextReleasesOnlyTheRecord) {
  int context = 0;
  MvrAxiomProvider *p =
      mvr_axiom_provider_alloc(&context, no_vocabulary, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  mvr_axiom_provider_free(p);
  mvr_axiom_provider_free(nullptr);
}

TEST(AxiomProvider, AllocWithoutMemoryGivesNull) {
  mvr::test::FailAllAllocations no_memory;
  EXPECT_EQ(mvr_axiom_provider_alloc(nullptr, no_vocabulary, nullptr, nullptr, nullptr, nullptr, nullptr),
            nullptr);
}

}  // namespace
