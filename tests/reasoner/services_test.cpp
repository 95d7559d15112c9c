// The reasoner object and its standard services: construction and release,
// subsumption, satisfiability, instances and intersections of concepts,
// individuals and descriptions, and handles the knowledge base does not hold.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "kb/load_fixture.h"
#include "reasoner/reasoner_fixture.h"
#include "support/desc_text.h"
#include "support/failing_alloc.h"
#include "support/random_sem_desc.h"

namespace mvr::test {
namespace {

// Top 1, bottom 2. 10 ⊑ 11 ⊑ 12 (told through the descriptions), 13 defined
// as 10 ⊓ ∀5.11, 14 unsatisfiable, 15 with a number restriction. 99 and 98
// are not concepts of the knowledge base.
TestProvider terminology() {
  return TestProvider({"concept 10 told 11 : 11", "concept 11 told 12 : 12", "concept 12",
                       "concept 13 defined : 10 all 5 (11)", "concept 14 : 12 !12", "concept 15 : 12 min 2 6",
                       "individual 100 : 10 all 5 (11)", "individual 101 : 12", "individual 102 : 11 !11"});
}

constexpr MvrEntityPtr kTop = 1, kBottom = 2, kUnknown = 99, kOtherUnknown = 98;

TEST(Reasoner, NoProviderNoReasoner) {
  EXPECT_EQ(mvr_reasoner_alloc(nullptr), nullptr);
  mvr_reasoner_free(nullptr);
  // One handle as top and bottom: refused before the terminology is read.
  TestProvider same({"vocabulary 7 7", "concept 10"});
  MvrAxiomProvider *p = same.provider();
  EXPECT_EQ(mvr_reasoner_alloc(p), nullptr);
  EXPECT_EQ(same.calls(), std::vector<std::string>{"vocabulary"});
  mvr_axiom_provider_free(p);
}

TEST(Reasoner, OwnsItsKnowledgeBaseAndOutlivesTheProvider) {
  TestProvider source = terminology();
  ReasonerPtr r = reasoner_of(source);  // provider record already freed
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(source.context_frees(), 1);
  MvrKb *kb = mvr_reasoner_get_kb(r.get());
  EXPECT_EQ(kb, r->kb);
  EXPECT_NE(mvr_kb_normalized_concept(kb, 13), nullptr);
  EXPECT_NE(mvr_kb_find_individual(kb, 100), nullptr);
  EXPECT_EQ(mvr_kb_find_individual(kb, 100)->type, 1);
  // Prepared, not classified: only top above bottom, the loading order kept.
  EXPECT_FALSE(r->classification->classified);
  EXPECT_EQ(r->classification->coherence, kUndetermined);
  ASSERT_NE(r->classification->order, nullptr);
  EXPECT_EQ(r->classification->order->count, 8u);
  EXPECT_EQ(r->taxonomy->nodes->count, 2u);
  // The told facts of loading are in the reasoner's memo.
  EXPECT_EQ(mvr_subsumption_cache_get(r->cache, 11, 10), kCachedSubsumes);
}

TEST(ReasonerServices, ConceptSubsumption) {
  TestProvider source = terminology();
  ReasonerPtr r = reasoner_of(source);
  ASSERT_NE(r, nullptr);
  struct Case {
    MvrEntityPtr a, b;
    bool subsumes;
  } cases[] = {
      {10, 10, true},  {11, 10, true},  {12, 10, true},   {10, 11, false}, {10, 13, true},
      {11, 13, true},  {13, 10, false}, {12, 14, true},   {14, 12, false}, {kBottom, 14, true},
      {14, kBottom, true}, {12, 15, true}, {15, 12, false},
      // Top subsumes everything, also concepts the base does not hold.
      {kTop, 10, true}, {kTop, 13, true}, {kTop, 14, true}, {kTop, kUnknown, true}, {kTop, kBottom, true},
      {10, kTop, false},
      // An unknown handle is a fresh primitive concept {99}.
      {kUnknown, kUnknown, true}, {kUnknown, 10, false}, {10, kUnknown, false},
      {kUnknown, kOtherUnknown, false}, {kUnknown, kBottom, true}, {kBottom, kUnknown, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(mvr_reasoner_concept_subsumes(r.get(), c.a, c.b), c.subsumes) << c.a << " subsumes " << c.b;
  // Nothing is stored for unknown handles.
  EXPECT_EQ(mvr_kb_find_concept(r->kb, kUnknown), nullptr);
}

TEST(ReasonerServices, SatisfiabilityAndConsistency) {
  TestProvider source = terminology();
  ReasonerPtr r = reasoner_of(source);
  ASSERT_NE(r, nullptr);
  for (MvrEntityPtr c : {kTop, MvrEntityPtr{10}, MvrEntityPtr{13}, MvrEntityPtr{15}, kUnknown})
    EXPECT_TRUE(mvr_reasoner_concept_is_satisfiable(r.get(), c)) << c;
  for (MvrEntityPtr c : {kBottom, MvrEntityPtr{14}}) EXPECT_FALSE(mvr_reasoner_concept_is_satisfiable(r.get(), c)) << c;
  EXPECT_TRUE(mvr_reasoner_individual_is_consistent(r.get(), 100));
  EXPECT_FALSE(mvr_reasoner_individual_is_consistent(r.get(), 102));
  // Not loaded: an individual without description.
  EXPECT_TRUE(mvr_reasoner_individual_is_consistent(r.get(), kUnknown));
}

TEST(ReasonerServices, InstanceIsSubsumptionOfTheIndividualsDescription) {
  TestProvider source = terminology();
  ReasonerPtr r = reasoner_of(source);
  ASSERT_NE(r, nullptr);
  for (MvrEntityPtr i : {100, 101, 102, 103})
    for (MvrEntityPtr c : {1, 2, 10, 11, 12, 13, 14, 15, 99}) {
      MvrSemDesc *nc = mvr_kb_normalized_concept(r->kb, c);
      MvrSemDesc *ni = mvr_kb_normalized_individual(r->kb, i);
      bool expected = c == kTop || (nc && ni && mvr_reasoner_sem_desc_subsumes(r.get(), nc, ni)) ||
                      (!ni && nc && mvr_sem_desc_count(nc) == 0) || (c == kUnknown && ni && mvr_sem_desc_is_bottom(ni, kBottom));
      EXPECT_EQ(mvr_reasoner_individual_is_instance(r.get(), i, c), expected) << i << " in " << c;
    }
  // Every individual, loaded or not, is an instance of top.
  EXPECT_TRUE(mvr_reasoner_individual_is_instance(r.get(), 100, kTop));
  EXPECT_TRUE(mvr_reasoner_individual_is_instance(r.get(), kUnknown, kTop));
  EXPECT_TRUE(mvr_reasoner_individual_is_instance(r.get(), 100, 13));
  EXPECT_FALSE(mvr_reasoner_individual_is_instance(r.get(), 101, 10));
  EXPECT_FALSE(mvr_reasoner_individual_is_instance(r.get(), kUnknown, 12));
  EXPECT_TRUE(mvr_reasoner_individual_subsumes(r.get(), 101, 100));
  EXPECT_FALSE(mvr_reasoner_individual_subsumes(r.get(), 100, 101));
  EXPECT_TRUE(mvr_reasoner_individual_subsumes(r.get(), kUnknown, 100));
  EXPECT_FALSE(mvr_reasoner_individual_subsumes(r.get(), 100, kUnknown));
}

TEST(ReasonerServices, IntersectionsAreNewNormalForms) {
  TestProvider source = terminology();
  ReasonerPtr r = reasoner_of(source);
  ASSERT_NE(r, nullptr);
  SemDescPtr both(mvr_reasoner_concept_intersect(r.get(), 13, 15));
  EXPECT_EQ(describe(both.get()), "10 11 12 15 min 2 6 all 5 (11 12)");
  SemDescPtr again(mvr_reasoner_concept_intersect(r.get(), 13, 15));
  EXPECT_NE(again.get(), both.get());
  SemDescPtr self(mvr_reasoner_concept_intersect(r.get(), 10, 10));
  EXPECT_NE(self.get(), mvr_kb_normalized_concept(r->kb, 10));
  EXPECT_EQ(describe(self.get()), describe(mvr_kb_normalized_concept(r->kb, 10)));
  SemDescPtr fresh(mvr_reasoner_concept_intersect(r.get(), kUnknown, 12));
  EXPECT_EQ(describe(fresh.get()), "99 12");
  SemDescPtr individuals(mvr_reasoner_individual_intersect(r.get(), 100, kUnknown));
  EXPECT_EQ(describe(individuals.get()), describe(mvr_kb_normalized_individual(r->kb, 100)));

  // A clash gives the bottom form and leaves both inputs as they were.
  SemDescPtr a(parse_description("10 11")), b(parse_description("!11 12"));
  mvr_sem_desc_normalize(a.get(), kBottom);
  mvr_sem_desc_normalize(b.get(), kBottom);
  SemDescPtr clash(mvr_reasoner_sem_desc_intersect(r.get(), a.get(), b.get()));
  EXPECT_EQ(describe(clash.get()), "2");
  EXPECT_FALSE(mvr_reasoner_sem_desc_is_satisfiable(r.get(), clash.get()));
  EXPECT_EQ(describe(a.get()), "10 11");
  EXPECT_EQ(describe(b.get()), "12 !11");
  SemDescPtr clash_of_individuals(mvr_reasoner_individual_intersect(r.get(), 101, 102));
  EXPECT_EQ(describe(clash_of_individuals.get()), "2");
}

TEST(ReasonerServices, DescriptionServicesFollowTheStructuralTest) {
  TestProvider source = terminology();
  ReasonerPtr r = reasoner_of(source);
  ASSERT_NE(r, nullptr);
  RandomSemDesc random(7);
  for (int i = 0; i < 200; ++i) {
    SemDescPtr a = random.next_normalized(), b = random.next_normalized();
    EXPECT_EQ(mvr_reasoner_sem_desc_subsumes(r.get(), a.get(), b.get()), mvr_sem_desc_subsumes(a.get(), b.get(), kBottom));
    EXPECT_EQ(mvr_reasoner_sem_desc_is_satisfiable(r.get(), a.get()), mvr_sem_desc_is_satisfiable(a.get(), kBottom));
  }
}

// The services on concepts and individuals under every failing allocation,
// on a new reasoner each time so that the normal forms are computed under
// it: the unfailed answer, or false / NULL with exhausted memory recorded;
// the next call answers whole.
TEST(ReasonerServices, ExhaustedMemoryGivesTheAnswerOrARecordedFailure) {
  TestProvider source = terminology();
  auto answers = [](MvrReasoner *r) {
    std::vector<std::string> out;
    auto note = [&](std::string answer, bool failure_result) {
      const MvrFailure f = mvr_reasoner_last_failure(r);
      EXPECT_TRUE(f.kind == MVR_FAILURE_NONE || (f.kind == MVR_FAILURE_OUT_OF_MEMORY && failure_result));
      out.push_back(f.kind ? "failed" : answer);
    };
    auto truth = [&](bool b) { note(b ? "true" : "false", !b); };
    auto described = [&](MvrSemDesc *d) {
      note(describe(d), !d);
      mvr_sem_desc_free(d);
    };
    truth(mvr_reasoner_concept_is_satisfiable(r, 13));
    truth(mvr_reasoner_concept_subsumes(r, 11, 13));
    described(mvr_reasoner_concept_intersect(r, 13, 15));
    truth(mvr_reasoner_individual_is_consistent(r, 100));
    truth(mvr_reasoner_individual_is_instance(r, 100, 13));
    truth(mvr_reasoner_individual_subsumes(r, 101, 100));
    described(mvr_reasoner_individual_intersect(r, 100, 101));
    return out;
  };
  ReasonerPtr unfailed = reasoner_of(source);
  const std::vector<std::string> whole = answers(unfailed.get());
  for (size_t i : {0, 1, 3, 4, 5}) ASSERT_EQ(whole[i], "true") << i;
  EXPECT_GT(answers_under_each_failure(source, answers), 5);
}

// What a reasoner holds, as text: the normal form of every TBox handle and
// individual, and each concept's direct subsumers once classified.
std::string knowledge(MvrReasoner *r) {
  MvrKb *kb = mvr_reasoner_get_kb(r);
  std::map<MvrEntityPtr, std::string> lines;
  MvrEntityPtrVector *handles = vector_alloc_MvrEntityPtr();
  mvr_kb_get_concepts(kb, handles);
  mvr_reasoner_classify(r);
  for (uint32_t i = 0; i < handles->count; ++i) {
    MvrEntityPtr c = handles->storage[i];
    std::string above;
    MvrEntityPtrVector *parents = vector_alloc_MvrEntityPtr();
    const MvrEntityIterator collect = {parents, [](void *v, MvrEntityPtr h) {
                                         return vector_push_MvrEntityPtr(static_cast<MvrEntityPtrVector *>(v), h) == 0;
                                       }};
    mvr_reasoner_iterate_subsumers(r, c, false, &collect);
    std::set<MvrEntityPtr> sorted(parents->storage, parents->storage + parents->count);
    for (MvrEntityPtr p : sorted) above += " " + std::to_string(p);
    vector_free_MvrEntityPtr(parents);
    lines[c] = "concept " + describe(mvr_kb_normalized_concept(kb, c)) + " below" + above;
  }
  vector_remove_all_MvrEntityPtr(handles);
  mvr_kb_get_individuals(kb, handles);
  for (uint32_t i = 0; i < handles->count; ++i)
    lines[handles->storage[i]] = "individual " + describe(mvr_kb_normalized_individual(kb, handles->storage[i]));
  vector_free_MvrEntityPtr(handles);
  std::string text;
  for (const auto &[h, line] : lines) text += std::to_string(h) + ": " + line + "\n";
  return text;
}

// Construction under exhausted memory: NULL, or a reasoner holding the whole
// terminology and every individual; never a crash, a leak or a reasoner that
// silently lost part of what the provider told.
TEST(Reasoner, ExhaustedMemoryDuringConstruction) {
  TestProvider source = terminology();
  RecordedProvider recorded(source);
  MvrReasoner *unfailed = mvr_reasoner_alloc(recorded.provider());
  ASSERT_NE(unfailed, nullptr);
  const std::string whole = knowledge(unfailed);
  mvr_reasoner_free(unfailed);
  int nulls = 0;
  int injected = for_each_allocation_failure([&](auto fired) {
    MvrReasoner *r = mvr_reasoner_alloc(recorded.provider());
    // The last attempt: construction made fewer allocations than the count.
    if (!fired()) return mvr_reasoner_free(r);
    if (!r) {
      EXPECT_EQ(mvr_reasoner_alloc_failure().kind, MVR_FAILURE_OUT_OF_MEMORY);
      ++nulls;
      return;
    }
    EXPECT_EQ(knowledge(r), whole);
    mvr_reasoner_free(r);
  });
  EXPECT_GT(injected, 30);
  EXPECT_GT(nulls, 0);
  // Every allocation of the reasoner's own parts refused: NULL.
  {
    FailAllAllocations all;
    EXPECT_EQ(mvr_reasoner_alloc(recorded.provider()), nullptr);
  }
}

}  // namespace
}  // namespace mvr::test
