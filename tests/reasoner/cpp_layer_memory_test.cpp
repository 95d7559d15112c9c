// The C++ layer under exhausted engine memory: where the C call reports it,
// the layer throws std::bad_alloc and leaks nothing, and the reasoner answers
// in full once memory is back. Here rather than with the other C++ layer
// tests, which link the shared library: only the static core lets a test make
// the engine's allocations fail.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "marvolt.hpp"
#include "support/desc_text.h"
#include "support/failing_alloc.h"
#include "support/test_provider.h"
#include "support/told_chain.h"

namespace {

using marvolt::description;
using marvolt::entity;
using mvr::test::FailAllAllocations;
using mvr::test::TestProvider;

// 10 is unsatisfiable, so coherence needs a classification run.
TestProvider terminology() {
  return TestProvider({"concept 10 : 11 !12", "concept 11 : 12", "concept 12", "concept 13 : 11",
                       "individual 100 : 11 min 1 5", "individual 101 : !12 13", "individual 102 : 13"});
}

description parsed(const char *text) { return description::adopt(mvr::test::parse_description(text)); }

TEST(CppLayerMemory, ExhaustedMemoryThrowsBadAllocAndALaterCallAnswers) {
  TestProvider source = terminology();
  MvrAxiomProvider *provider = source.provider();
  marvolt::reasoner r(*provider);
  mvr_axiom_provider_free(provider);
  description supply = parsed("!12 13 max 1 5"), demand = parsed("12 13 min 2 5");
  // Each call that must throw, by name.
  const std::pair<const char *, std::function<void()>> calls[] = {
      {"classify", [&] { r.classify(); }},
      {"is_coherent", [&] { r.is_coherent(); }},
      {"subsumers", [&] { r.subsumers(13); }},
      {"subsumed", [&] { r.subsumed(11, true); }},
      {"equivalents", [&] { r.equivalents(10); }},
      {"concept_is_satisfiable", [&] { r.concept_is_satisfiable(13); }},
      {"concept_subsumes", [&] { r.concept_subsumes(11, 13); }},
      {"individual_is_consistent", [&] { r.individual_is_consistent(102); }},
      {"individual_is_instance", [&] { r.individual_is_instance(102, 11); }},
      {"individual_subsumes", [&] { r.individual_subsumes(102, 100); }},
      {"individual_is_compatible", [&] { r.individual_is_compatible(100, 102); }},
      {"individual_max_penalty", [&] { r.individual_max_penalty(100); }},
      {"individual_abduce", [&] { r.individual_abduce(100, 102); }},
      {"individual_contract", [&] { r.individual_contract(101, 100); }},
      {"individual_bonus", [&] { r.individual_bonus(100, 102); }},
      {"individual_difference", [&] { r.individual_difference(100, 102); }},
      {"individual_covering", [&] { r.individual_covering(100); }},
      {"abduce", [&] { marvolt::abduce(supply, demand); }},
      {"contract", [&] { marvolt::contract(supply, demand, r); }},
      {"sem_desc_bonus", [&] { r.sem_desc_bonus(supply, demand); }},
      {"sem_desc_difference", [&] { r.sem_desc_difference(supply, demand); }},
      {"sem_desc_covering", [&] { r.sem_desc_covering(demand); }},
  };
  {
    FailAllAllocations none;
    for (const auto &[name, call] : calls) EXPECT_THROW(call(), std::bad_alloc) << name;
    EXPECT_FALSE(r.is_classified());
  }
  for (const auto &[name, call] : calls) EXPECT_NO_THROW(call()) << name;
  EXPECT_TRUE(r.is_classified());
  EXPECT_FALSE(r.is_coherent());
  EXPECT_EQ(r.equivalents(10).size(), 2u);  // 10 and bottom
}

// A recursive walk whose stack cannot grow throws, on a classified reasoner
// too, after the callable saw part of the nodes; the next walk is whole.
TEST(CppLayerMemory, WalkThatCannotGrowItsStackThrows) {
  mvr::test::ToldChain chain(40);
  MvrAxiomProvider *provider = chain.provider();
  marvolt::reasoner r(*provider);
  mvr_axiom_provider_free(provider);
  r.classify();
  const entity deepest = mvr::test::ToldChain::concept_at(40);
  const std::vector<entity> whole = r.subsumers(deepest, true);
  ASSERT_EQ(whole.size(), 40u);
  {
    mvr::test::FailAllocation growth(1);  // the first frames come, their growth does not
    EXPECT_THROW(r.subsumers(deepest, true), std::bad_alloc);
  }
  EXPECT_EQ(r.subsumers(deepest, true), whole);
}

}  // namespace
