// The reasoner and its knowledge base through the C++ layer: the owner frees
// the reasoner, the base hands out views, results of services are owned.
#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>
#include <vector>

#include "cpp_fixtures.h"
#include "support/test_provider.h"

namespace {

using cpp_test::parsed;
using cpp_test::text;
using marvolt::desc_view;
using marvolt::description;
using marvolt::entity;
using mvr::test::TestProvider;

static_assert(!std::is_copy_constructible_v<marvolt::reasoner>);
static_assert(std::is_nothrow_move_constructible_v<marvolt::reasoner>);
static_assert(!std::is_copy_constructible_v<marvolt::desc_map>);

// Top 1, bottom 2; 10 below 11; 13 defined as 10 and all 5 (11).
TestProvider terminology() {
  return TestProvider({"concept 10 told 11 : 11", "concept 11", "concept 13 defined : 10 all 5 (11)",
                       "concept 14 : 11 !11", "individual 100 : 10 all 5 (11)", "individual 101 : 11",
                       "individual 102 : 3"});
}
constexpr entity kBottom = 2;

marvolt::reasoner reasoner_of(TestProvider &source) {
  MvrAxiomProvider *provider = source.provider();
  marvolt::reasoner r(*provider);
  mvr_axiom_provider_free(provider);  // the reasoner keeps no reference to it
  return r;
}

TEST(CppReasoner, OwnsItsKnowledgeBaseAndMoves) {
  TestProvider source = terminology();
  marvolt::reasoner r = reasoner_of(source);
  MvrReasoner *raw = r.get();
  marvolt::reasoner moved = std::move(r);
  EXPECT_FALSE(r);
  EXPECT_EQ(moved.get(), raw);
  moved = reasoner_of(source);  // frees the first reasoner
  EXPECT_NE(moved.kb().get(), nullptr);
  EXPECT_THROW(marvolt::reasoner::adopt(nullptr), std::bad_alloc);
}

TEST(CppReasoner, ServicesAnswerAsTheCInterface) {
  TestProvider source = terminology();
  marvolt::reasoner r = reasoner_of(source);
  EXPECT_TRUE(r.concept_subsumes(11, 10));
  EXPECT_FALSE(r.concept_subsumes(10, 11));
  EXPECT_FALSE(r.concept_is_satisfiable(14));
  EXPECT_TRUE(r.individual_is_instance(100, 13));
  EXPECT_FALSE(r.individual_is_instance(101, 10));
  EXPECT_TRUE(r.individual_subsumes(101, 100));

  description both = r.individual_intersect(100, 102);  // owned by the caller
  EXPECT_TRUE(both.has_atom(3));
  EXPECT_TRUE(r.sem_desc_subsumes(r.kb().normalized_individual(101), both));
  description clash = r.concept_intersect(10, 14);
  EXPECT_TRUE(clash.is_bottom(kBottom));
  EXPECT_FALSE(r.sem_desc_is_satisfiable(clash));
  description again = r.sem_desc_intersect(both, both);
  EXPECT_NE(again.get(), both.get());
}

TEST(CppKnowledgeBase, StoredDescriptionsComeBackAsViews) {
  TestProvider source = terminology();
  marvolt::reasoner r = reasoner_of(source);
  marvolt::kb_view kb = r.kb();
  desc_view concept_view = kb.normalized_concept(13);
  ASSERT_TRUE(concept_view);
  EXPECT_EQ(concept_view.get(), mvr_kb_normalized_concept(kb.get(), 13));  // the base's own, not a copy
  EXPECT_TRUE(concept_view.is_normalized());
  EXPECT_FALSE(kb.normalized_concept(99));
  EXPECT_FALSE(kb.normalized_individual(999));

  description mine = parsed("13");
  EXPECT_TRUE(kb.normalize(mine));  // unfolds the defined name
  EXPECT_TRUE(mine.has_atom(10));
  description names = parsed("10 11");
  kb.fold(names);  // 10 implies 11
  EXPECT_EQ(text(names), "10");
}

TEST(CppKnowledgeBase, LoadedIndividualsBelongToTheBase) {
  TestProvider source = terminology();
  marvolt::reasoner r = reasoner_of(source);
  marvolt::kb_view kb = r.kb();
  description d = parsed("11 min 1 6");
  const MvrSemDesc *raw = d.get();
  kb.load_individual(200, std::move(d), 2);  // adopted: no copy, no double free
  EXPECT_FALSE(d);
  EXPECT_EQ(kb.normalized_individual(200).get(), raw);
  kb.load_individual(201, parsed("3"), 2);
  std::vector<entity> removed = kb.unload_individuals(2);
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<entity>{200, 201}));
  EXPECT_FALSE(kb.normalized_individual(200));
}

TEST(CppCovering, SelectedIndividualsAreViewsOfTheBase) {
  TestProvider source = terminology();
  marvolt::reasoner r = reasoner_of(source);
  marvolt::kb_view kb = r.kb();
  description request = parsed("3 11 9");
  kb.normalize(request);
  marvolt::covering c = marvolt::cover(request, kb);
  std::vector<entity> chosen;
  for (auto [individual, d] : c.selected) {
    chosen.push_back(individual);
    EXPECT_EQ(d.get(), kb.normalized_individual(individual).get());
  }
  std::sort(chosen.begin(), chosen.end());
  EXPECT_EQ(chosen.size(), c.selected.size());
  EXPECT_TRUE(c.selected.contains(102));
  EXPECT_TRUE(c.selected.find(102));
  EXPECT_FALSE(c.selected.find(999));
  EXPECT_TRUE(c.uncovered.has_atom(9));  // no individual offers 9
  EXPECT_FALSE(c.uncovered.has_atom(3));

  marvolt::covering moved = std::move(c);  // the map and the rest move together
  EXPECT_EQ(c.selected.get(), nullptr);
  EXPECT_TRUE(c.selected.empty());
  EXPECT_EQ(std::distance(moved.selected.begin(), moved.selected.end()), std::ptrdiff_t(chosen.size()));
  EXPECT_THROW(marvolt::covering::adopt(MvrCoverResult{nullptr, mvr_sem_desc_alloc()}), std::bad_alloc);
}

TEST(CppMatchmaking, ContractionGivesUpWhatTheTerminologyPlacesBelow) {
  TestProvider source = terminology();
  marvolt::reasoner r = reasoner_of(source);
  description supply = parsed("!11"), demand = parsed("11 10 3");
  marvolt::contraction c = marvolt::contract(supply, demand, r);
  EXPECT_EQ(text(c.keep), "3");
  EXPECT_EQ(text(c.give_up), "11 10");  // 10 goes with 11, which subsumes it
  EXPECT_EQ(c.penalty, 1.0);
  marvolt::contraction same = r.sem_desc_contract(supply, demand);
  EXPECT_TRUE(same.keep == c.keep);
  EXPECT_TRUE(same.give_up == c.give_up);
  EXPECT_THROW(marvolt::contraction::adopt(MvrContractionResult{mvr_sem_desc_alloc(), nullptr, 0.0}), std::bad_alloc);
}

TEST(CppMatchmaking, IndividualFormsMatchTheDescriptionForms) {
  TestProvider source = terminology();
  marvolt::reasoner r = reasoner_of(source);
  desc_view a = r.kb().normalized_individual(100), b = r.kb().normalized_individual(102);
  EXPECT_EQ(r.individual_is_compatible(100, 102), r.sem_desc_is_compatible(a, b));
  marvolt::abduction missing = r.individual_abduce(100, 102);
  EXPECT_TRUE(missing.hypothesis == r.sem_desc_abduce(a, b).hypothesis);
  EXPECT_EQ(missing.penalty, marvolt::abduce(a, b).penalty);
  marvolt::abduction extra = r.individual_bonus(100, 102);
  EXPECT_TRUE(extra.hypothesis == marvolt::bonus(a, b, r).hypothesis);
  EXPECT_TRUE(r.individual_difference(100, 102) == marvolt::difference(a, b, r));
  EXPECT_EQ(r.individual_max_penalty(100), marvolt::max_penalty(a));
  marvolt::covering c = r.individual_covering(102);
  EXPECT_TRUE(c.selected.contains(102));  // the request's own individual takes part
  EXPECT_TRUE(c.uncovered.empty());
}

}  // namespace
