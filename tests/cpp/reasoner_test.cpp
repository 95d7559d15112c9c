// The reasoner and its knowledge base through the C++ layer: the owner frees
// the reasoner, the base hands out views, results of services are owned.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <stdexcept>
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

// Drives reasoners over small text terminologies through services, knowledge base walks, taxonomy
// queries, matchmaking and a size limit, and checks the answers against expected lists, the C
// functions or each other. A TestProvider becomes a reasoner through reasoner_of or bounded, and
// kb() then gives a view into that reasoner. Descriptions looked up through the view live no
// longer than the reasoner, while the services return owned results. Taxonomy queries classify on
// first use.
static_assert(!std::is_copy_constructible_v<marvolt::reasoner>);
static_assert(std::is_nothrow_move_constructible_v<marvolt::reasoner>);
static_assert(!std::is_copy_constructible_v<marvolt::desc_map>);

// Top 1, bottom 2; 10 below 11; 13 defined as 10 and all 5 (11).
TestProvider terminology() {
  // Concept 14 holds 11 and its negation, so it is unsatisfiable and ends up with bottom.
  // Individual 100 meets the definition of 13 without naming it, and 102 uses 3, which has no
  // concept line of its own.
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
  // The same source supplies a second provider here, so one TestProvider can serve several
  // reasoners.
  moved = reasoner_of(source);  // frees the first reasoner
  EXPECT_NE(moved.kb().get(), nullptr);
  EXPECT_THROW(marvolt::reasoner::adopt(nullptr), std::bad_alloc);
}

TEST(CppReasoner, ServicesAnswerAsTheCInterface) {
  TestProvider source = terminology();
  marvolt::reasoner r = reasoner_of(source);
  // The more general concept goes first: this asks whether 11 subsumes 10, and the next line asks
  // the reverse.
  EXPECT_TRUE(r.concept_subsumes(11, 10));
  EXPECT_FALSE(r.concept_subsumes(10, 11));
  EXPECT_FALSE(r.concept_is_satisfiable(14));
  // Individual 100 has 10 and all 5 (11), which is the whole definition of 13, and that is enough
  // because 13 is defined.
  EXPECT_TRUE(r.individual_is_instance(100, 13));
  EXPECT_FALSE(r.individual_is_instance(101, 10));
  EXPECT_TRUE(r.individual_subsumes(101, 100));

  description both = r.individual_intersect(100, 102);  // owned by the caller
  EXPECT_TRUE(both.has_atom(3));
  EXPECT_TRUE(r.sem_desc_subsumes(r.kb().normalized_individual(101), both));
  // Concept 14 is unsatisfiable, so intersecting it with anything gives the bottom form.
  description clash = r.concept_intersect(10, 14);
  EXPECT_TRUE(clash.is_bottom(kBottom));
  EXPECT_FALSE(r.sem_desc_is_satisfiable(clash));
  // Even with the same object on both sides the result is a new description, so each owner frees
  // its own.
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
  // Handles the base does not know give a null view and no exception, so test the view before
  // using it.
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
  // Keeps the raw pointer so that the check after loading can tell an adopted description from a
  // copied one.
  description d = parsed("11 min 1 6");
  const MvrSemDesc *raw = d.get();
  kb.load_individual(200, std::move(d), 2);  // adopted: no copy, no double free
  EXPECT_FALSE(d);
  EXPECT_EQ(kb.normalized_individual(200).get(), raw);
  // Both loads use type 2 while the individuals of the terminology have type 1, so unloading by 2
  // takes out just these two.
  kb.load_individual(201, parsed("3"), 2);
  std::vector<entity> removed = kb.unload_individuals(2);
  // Sorting keeps the check independent of the order in which the handles come back.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<entity>{200, 201}));
  EXPECT_FALSE(kb.normalized_individual(200));
}

TEST(CppCovering, SelectedIndividualsAreViewsOfTheBase) {
  TestProvider source = terminology();
  marvolt::reasoner r = reasoner_of(source);
  marvolt::kb_view kb = r.kb();
  // 102 offers 3, 100 and 101 offer 11, and 9 is offered by none, so a part is left uncovered
  // whichever individuals are chosen.
  description request = parsed("3 11 9");
  kb.normalize(request);
  marvolt::covering c = marvolt::cover(request, kb);
  std::vector<entity> chosen;
  for (auto [individual, d] : c.selected) {
    chosen.push_back(individual);
    // Equal pointers show that the map borrows the base's descriptions, so the covering must not
    // be read after the reasoner is gone.
    EXPECT_EQ(d.get(), kb.normalized_individual(individual).get());
  }
  std::sort(chosen.begin(), chosen.end());
  EXPECT_EQ(chosen.size(), c.selected.size());
  EXPECT_TRUE(c.selected.contains(102));
  // A lookup with find gives a view that tests false when the handle is absent, as 999 is below.
  EXPECT_TRUE(c.selected.find(102));
  EXPECT_FALSE(c.selected.find(999));
  EXPECT_TRUE(c.uncovered.has_atom(9));  // no individual offers 9
  EXPECT_FALSE(c.uncovered.has_atom(3));

  marvolt::covering moved = std::move(c);  // the map and the rest move together
  EXPECT_EQ(c.selected.get(), nullptr);
  EXPECT_TRUE(c.selected.empty());
  EXPECT_EQ(std::distance(moved.selected.begin(), moved.selected.end()), std::ptrdiff_t(chosen.size()));
  // The second field is a live allocation to which the caller keeps no pointer, so adopt has to
  // free it before it throws or it leaks.
  EXPECT_THROW(marvolt::covering::adopt(MvrCoverResult{nullptr, mvr_sem_desc_alloc()}), std::bad_alloc);
}

TEST(CppKnowledgeBase, ListsAndMapsAgreeWithTheWalks) {
  TestProvider source = terminology();
  marvolt::reasoner r = reasoner_of(source);
  marvolt::kb_view kb = r.kb();
  EXPECT_EQ(kb.top(), 1u);
  EXPECT_EQ(kb.bottom(), kBottom);
  std::vector<entity> walked;
  // A callback that returns nothing sees the whole walk; one that returns a bool can end it early.
  kb.for_each_concept([&](entity c) { walked.push_back(c); });
  // The vectors are compared unsorted, so the walk and the list must agree in order as well as in
  // content.
  EXPECT_EQ(walked, kb.concepts());
  EXPECT_EQ(walked.size(), kb.tbox_size());

  marvolt::desc_map tbox = kb.tbox();
  std::vector<entity> with_views;
  kb.for_each_tbox([&](entity c, desc_view d) {
    with_views.push_back(c);
    EXPECT_EQ(d.get(), tbox.find(c).get());  // the base's own description, in the map and in the walk
  });
  EXPECT_EQ(with_views, walked);

  std::vector<entity> individuals;
  kb.for_each_abox([&](entity i, desc_view d, uint8_t type) {
    individuals.push_back(i);
    // Individuals from the provider carry type 1 unless told otherwise.
    EXPECT_EQ(type, 1);
    EXPECT_EQ(d.get(), kb.normalized_individual(i).get());
  });
  EXPECT_EQ(individuals, kb.individuals());
  EXPECT_EQ(kb.abox().size(), 3u);
}

TEST(CppKnowledgeBase, MaskedWalksSeeOnlyMatchingIndividuals) {
  TestProvider source = terminology();
  marvolt::reasoner r = reasoner_of(source);
  marvolt::kb_view kb = r.kb();
  // This replaces the type and does not add to it: mask 4 then finds 101 alone, and the count for
  // mask 1 falls from three to two.
  kb.tell_individual_type(101, 4);
  std::vector<entity> typed;
  kb.for_each_individual(4, [&](entity i, uint8_t type) {
    typed.push_back(i);
    EXPECT_EQ(type, 4);
  });
  EXPECT_EQ(typed, std::vector<entity>{101});
  int described = 0;
  kb.for_each_abox(4, [&](entity, desc_view, uint8_t) { ++described; });
  EXPECT_EQ(described, 1);
  EXPECT_EQ(kb.individuals_count(1), 2u);
}

TEST(CppWalks, FalseStopsAndAnExceptionStopsAndPropagates) {
  TestProvider source = terminology();
  marvolt::reasoner r = reasoner_of(source);
  marvolt::kb_view kb = r.kb();
  int calls = 0;
  // The first call returns 1 < 2, true, and the second 2 < 2, false, so the walk ends after two
  // concepts.
  kb.for_each_concept([&](entity) { return ++calls < 2; });
  EXPECT_EQ(calls, 2);

  calls = 0;
  EXPECT_THROW(kb.for_each_individual([&](entity, uint8_t) {
    ++calls;
    throw std::runtime_error("stop");
  }),
               std::runtime_error);
  EXPECT_EQ(calls, 1);  // the walk ended at the throw
  // An exception that the callback throws itself comes through as it is, from a taxonomy walk as
  // well as from a knowledge base walk.
  EXPECT_THROW(r.for_each_subsumer(10, true, [](entity) { throw std::bad_alloc(); }), std::bad_alloc);
}

TEST(CppTaxonomy, QueriesClassifyAndReportTheTaxonomy) {
  TestProvider source = terminology();
  marvolt::reasoner r = reasoner_of(source);
  EXPECT_FALSE(r.is_classified());
  // Without the second argument only the nearest subsumers are given: 10, but not 11 or top above
  // it.
  EXPECT_EQ(r.subsumers(13), std::vector<entity>{10});  // classifies first
  EXPECT_TRUE(r.is_classified());
  std::vector<entity> above = r.subsumers(13, true);
  std::sort(above.begin(), above.end());
  EXPECT_EQ(above, (std::vector<entity>{1, 10, 11}));
  std::vector<entity> below = r.subsumed(11);
  // 13 also lies below 11, but only through 10, so it is not a direct answer.
  EXPECT_EQ(below, std::vector<entity>{10});
  std::vector<entity> bottom = r.equivalents(kBottom);
  std::sort(bottom.begin(), bottom.end());
  // A concept that can have no instances is equivalent to bottom, and one such concept besides
  // bottom is enough to make the terminology incoherent.
  EXPECT_EQ(bottom, (std::vector<entity>{kBottom, 14}));  // 14 is unsatisfiable
  EXPECT_FALSE(r.is_coherent());
  EXPECT_TRUE(r.subsumers(99).empty());  // not a concept: no node
}

TEST(CppMatchmaking, ContractionGivesUpWhatTheTerminologyPlacesBelow) {
  TestProvider source = terminology();
  marvolt::reasoner r = reasoner_of(source);
  description supply = parsed("!11"), demand = parsed("11 10 3");
  marvolt::contraction c = marvolt::contract(supply, demand, r);
  // Only 3 has nothing to do with !11. Keeping 10 would imply 11 again and bring back the clash.
  EXPECT_EQ(text(c.keep), "3");
  EXPECT_EQ(text(c.give_up), "11 10");  // 10 goes with 11, which subsumes it
  // Two atoms are given up, yet the penalty is 1.0 and not 2.0.
  EXPECT_EQ(c.penalty, 1.0);
  marvolt::contraction same = r.sem_desc_contract(supply, demand);
  EXPECT_TRUE(same.keep == c.keep);
  EXPECT_TRUE(same.give_up == c.give_up);
  // Here keep is allocated and give_up is null, so adopt must free the first before throwing.
  EXPECT_THROW(marvolt::contraction::adopt(MvrContractionResult{mvr_sem_desc_alloc(), nullptr, 0.0}), std::bad_alloc);
}

TEST(CppMatchmaking, IndividualFormsMatchTheDescriptionForms) {
  TestProvider source = terminology();
  marvolt::reasoner r = reasoner_of(source);
  desc_view a = r.kb().normalized_individual(100), b = r.kb().normalized_individual(102);
  EXPECT_EQ(r.individual_is_compatible(100, 102), r.sem_desc_is_compatible(a, b));
  marvolt::abduction missing = r.individual_abduce(100, 102);
  EXPECT_TRUE(missing.hypothesis == r.sem_desc_abduce(a, b).hypothesis);
  // The abduction without a reasoner takes descriptions as they are, and it agrees here because a
  // and b are already the base's normal forms.
  EXPECT_EQ(missing.penalty, marvolt::abduce(a, b).penalty);
  marvolt::abduction extra = r.individual_bonus(100, 102);
  EXPECT_TRUE(extra.hypothesis == marvolt::bonus(a, b, r).hypothesis);
  EXPECT_TRUE(r.individual_difference(100, 102) == marvolt::difference(a, b, r));
  EXPECT_EQ(r.individual_max_penalty(100), marvolt::max_penalty(a));
  marvolt::covering c = r.individual_covering(102);
  EXPECT_TRUE(c.selected.contains(102));  // the request's own individual takes part
  // 102 covers its own description completely, so nothing of the request can be left over.
  EXPECT_TRUE(c.uncovered.empty());
}

// Concepts 10 to 22, each restricting roles 5 and 6 to the next: the normal
// form of 10 has over 8,000 constituents, past a limit of 1000 at 14.
std::vector<std::string> chain(std::vector<std::string> extra) {
  std::vector<std::string> lines;
  // Both roles carry a full copy of the next concept's form, so every step down doubles the
  // copies: after 12 steps, 10 holds 2^12 = 4096 copies of 22. The loop stops before 22, which has
  // to end the chain without restrictions.
  for (int c = 10; c < 22; ++c)
    lines.push_back("concept " + std::to_string(c) + " : all 5 (" + std::to_string(c + 1) + ") all 6 (" +
                    std::to_string(c + 1) + ")");
  lines.push_back("concept 22");
  lines.insert(lines.end(), extra.begin(), extra.end());
  return lines;
}

marvolt::reasoner bounded(TestProvider &source, uint64_t limit) {
  MvrAxiomProvider *provider = source.provider();
  // The braces zero all options, so only the limit set below differs from zero.
  MvrReasonerOptions options{};
  options.max_normal_form_size = limit;
  // The constructor throws when a form passes the limit, so the provider has to be freed on that
  // path too.
  try {
    marvolt::reasoner r(*provider, options);
    mvr_axiom_provider_free(provider);
    return r;
  } catch (...) {
    mvr_axiom_provider_free(provider);
    // A bare throw passes on the same exception object, so the caller still sees
    // normal_form_too_large and its details.
    throw;
  }
}

// Every call that stops at the size limit throws normal_form_too_large,
// naming the concept, its size and the limit; a handler of std::bad_alloc
// catches it too, and the reasoner answers what stays within the limit.
TEST(CppReasoner, SizeLimitThrowsItsOwnException) {
  // Building succeeds although 10 is far past the limit: the chain is expanded only when a service
  // needs it. Individual 100 leads into the chain, while 101 and 102 hold just 30 and stay small.
  TestProvider source(chain({"concept 30", "individual 100 : 10", "individual 101 : 30", "individual 102 : 30"}));
  marvolt::reasoner r = bounded(source, 1000);
  // The atom 10 sits inside the filler, so the limit has to be noticed below the top level of a
  // caller's description as well.
  const description within = parsed("30"), past = parsed("30 all 5 (10)");
  // The lambdas capture r and the descriptions by reference and are run twice each, inside this
  // test where those still live.
  const std::pair<const char *, std::function<void()>> calls[] = {
      {"classify", [&] { r.classify(); }},
      {"subsumers", [&] { r.subsumers(10); }},
      {"concept_intersect", [&] { r.concept_intersect(10, 30); }},
      {"individual_is_compatible", [&] { r.individual_is_compatible(101, 100); }},
      {"individual_max_penalty", [&] { r.individual_max_penalty(100); }},
      {"individual_abduce", [&] { r.individual_abduce(101, 100); }},
      {"individual_contract", [&] { r.individual_contract(101, 100); }},
      {"individual_covering", [&] { r.individual_covering(100); }},
      {"sem_desc_contract", [&] { r.sem_desc_contract(within, past); }},
      {"sem_desc_is_compatible", [&] { r.sem_desc_is_compatible(past, within); }},
      {"rank", [&] { r.rank(within, std::vector<entity>{101, 100}); }},
  };
  for (const auto &[name, call] : calls) {
    SCOPED_TRACE(name);
    try {
      call();
      // Records the failure without leaving the test, so the remaining calls are still tried.
      ADD_FAILURE() << "no exception";
    } catch (const marvolt::normal_form_too_large &e) {
      EXPECT_TRUE(e.is_concept());
      // The call starts at 10, but forms are finished from the far end of the chain upwards, and
      // 14 is the first to pass 1000.
      EXPECT_EQ(e.handle(), 14u);
      EXPECT_GT(e.size(), 1000u);
      EXPECT_EQ(e.limit(), 1000u);
    }
    // A second run must fail again, which shows that the first failure left no partial form behind
    // to be taken for a finished one.
    EXPECT_THROW(call(), std::bad_alloc);
  }
  // Neither individual reaches the chain, so the reasoner still answers after all the failures
  // above.
  EXPECT_TRUE(r.individual_is_compatible(101, 102));
  EXPECT_EQ(r.individual_max_penalty(101), marvolt::max_penalty(r.kb().normalized_individual(101)));
  // 101 and 102 have the same description, so nothing is missing and the penalty is 0.
  EXPECT_EQ(r.individual_abduce(101, 102).penalty, 0.0);

  // Construction, when top's own normal form passes the limit.
  TestProvider wide({"concept 1 : 10 11 12 13 14"});
  try {
    // Top names five atoms against a limit of 3, so the constructor throws and bounded never
    // returns a reasoner.
    bounded(wide, 3);
    ADD_FAILURE() << "no exception";
  } catch (const marvolt::normal_form_too_large &e) {
    EXPECT_EQ(e.handle(), 1u);
    EXPECT_EQ(e.limit(), 3u);
  }
}

}  // namespace
