// Axiom providers written in C++ (callables or containers, no C callbacks),
// and the description services answering on normal forms whatever the
// caller passes.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "cpp_fixtures.h"

namespace {

using cpp_test::text;
using marvolt::concept_axioms;
using marvolt::description;
using marvolt::entity;

// Builds reasoners from axiom providers made of containers or callables, and asks questions whose
// answers depend on the axioms supplied. The provider comes first; the reasoner's constructor asks
// it for axioms, so an exception thrown by a callable comes out there. The normal form tests then
// pass raw descriptions and check that the services answer on what these imply without changing
// them.
constexpr entity kTop = 1, kBottom = 2, kA = 10, kB = 11, kBig = 12, kR = 5;

description atom(entity a) {
  description d;
  d.add_atom(a);
  return d;
}

description at_least(entity role, uint32_t n) {
  description d;
  d.add_gt(role, n);
  return d;
}

description at_most(entity role, uint32_t n) {
  description d;
  d.add_lt(role, n);
  return d;
}

// A told below B; Big defined as at least 5 R.
std::map<entity, concept_axioms> concepts() {
  std::map<entity, concept_axioms> out;
  // The first field is the description, the second the told subsumers, and the last says whether
  // the concept is defined. With false, kA implies kB but having kB does not make something a kA.
  out[kA] = concept_axioms{atom(kB), {kB}, {}, false};
  out[kB] = concept_axioms{};
  // The last field is true, so at least 5 R is enough to be a kBig, not merely implied by it.
  out[kBig] = concept_axioms{at_least(kR, 5), {}, {}, true};
  return out;
}

TEST(CppProvider, ContainersGiveTheTerminologyAndIndividuals) {
  std::map<entity, concept_axioms> terminology = concepts();
  std::vector<std::pair<entity, description>> individuals;
  individuals.emplace_back(100, atom(kA));
  individuals.emplace_back(101, at_least(kR, 7));
  marvolt::axiom_provider provider = marvolt::axiom_provider::from({kTop, kBottom}, terminology, individuals);
  marvolt::reasoner r(provider);

  EXPECT_TRUE(r.concept_subsumes(kB, kA));
  EXPECT_FALSE(r.concept_subsumes(kA, kB));
  EXPECT_TRUE(r.individual_is_instance(100, kB));
  // Individual 101 never names kBig: its minimum of 7 on kR meets the defining minimum of 5.
  EXPECT_TRUE(r.individual_is_instance(101, kBig)) << "a defined concept recognises its instances";
  EXPECT_FALSE(r.individual_is_instance(100, kBig));
  EXPECT_EQ(text(individuals[0].second), text(atom(kA))) << "the containers are only read";
}

TEST(CppProvider, CallablesAreAskedOncePerConceptAndTheirExceptionsComeBack) {
  // Declared before the provider, whose callable keeps a reference to it, so that it is destroyed
  // after the provider.
  std::map<entity, int> asked;
  marvolt::axiom_provider provider(
      {kTop, kBottom}, [] { return std::vector<entity>{kA, kB}; },
      [&asked](entity c) {
        ++asked[c];
        return c == kA ? concept_axioms{atom(kB), {kB}, {}, false} : concept_axioms{};
      });
  marvolt::reasoner r(provider);
  EXPECT_TRUE(r.concept_subsumes(kB, kA));
  // Indexing the map inserts 0 for a concept that was never asked about, so a skipped concept
  // fails here just as a repeated one does.
  for (entity c : {kTop, kBottom, kA, kB}) EXPECT_EQ(asked[c], 1) << c;

  marvolt::axiom_provider failing(
      {kTop, kBottom}, [] { return std::vector<entity>{kA}; },
      [](entity c) -> concept_axioms {
        if (c == kA) throw std::runtime_error("no axioms for A");
        return {};
      },
      [] { return std::vector<entity>{100}; }, [](entity) { return atom(kA); });
  try {
    // The exception has to leave the constructor with its own type and message, not turned into a
    // general failure.
    marvolt::reasoner broken(failing);
    FAIL() << "the callable's exception was swallowed";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "no axioms for A");
  }
  marvolt::reasoner again(provider);  // a provider serves more than one build
  EXPECT_TRUE(again.concept_subsumes(kB, kA));
}

TEST(CppNormalForm, DescriptionServicesAnswerOnTheNormalForm) {
  std::map<entity, concept_axioms> terminology = concepts();
  marvolt::axiom_provider provider = marvolt::axiom_provider::from({kTop, kBottom}, terminology);
  marvolt::reasoner r(provider);
  const description big = atom(kBig), four = at_most(kR, 4), three = at_least(kR, 3);
  description both = atom(kBig);
  both.add_lt(kR, 4);

  // Raw, Big says nothing about R: compatible with at most 4, and a whole
  // atom to give up. Its normal form, at least 5 R, gives up (5 - 4) / 5.
  EXPECT_FALSE(r.sem_desc_is_compatible(four, big));
  EXPECT_DOUBLE_EQ(r.sem_desc_contract(four, big).penalty, 0.2);
  EXPECT_DOUBLE_EQ(marvolt::contract(four, big, r).penalty, 0.2);
  // At least 5 R already covers at least 3 R, so nothing is missing. Taken raw in the next check,
  // the atom kBig says nothing about kR and the minimum counts as missing.
  EXPECT_DOUBLE_EQ(r.sem_desc_abduce(big, three).penalty, 0.0);
  EXPECT_NE(marvolt::abduce(big, three).penalty, 0.0) << "abduction without a base takes them as they are";
  EXPECT_TRUE(r.sem_desc_subsumes(three, big));
  // The definition of kBig demands at least 5 R while the description allows at most 4.
  EXPECT_FALSE(r.sem_desc_is_satisfiable(both));
  EXPECT_FALSE(big.is_normalized()) << "the caller's description is only read";
  EXPECT_EQ(text(big), text(atom(kBig)));

  description normal = big.copy();
  // Unlike the services above, this normalizes its argument in place, hence the copy of big.
  r.kb().normalize(normal);
  EXPECT_TRUE(normal.is_normalized() && normal.is_unfolded());
  // A description that is already normalized and unfolded gives the same penalty as the raw one.
  EXPECT_DOUBLE_EQ(r.sem_desc_contract(four, normal).penalty, 0.2);
}

TEST(CppNormalForm, PlainServicesNormalizeWithTheBottomHandle) {
  // forall R.(A and not A) is, normalized, also at most 0 R.
  description empty_filler = atom(kA);
  empty_filler.add_neg(kA);
  description none;
  none.add_uv(kR, empty_filler);
  // No filler of kR can satisfy both kA and its negation, so there can be no kR at all, which is
  // at most 0.
  EXPECT_TRUE(marvolt::subsumes(at_most(kR, 0), none, kBottom));
  EXPECT_FALSE(mvr_sem_desc_subsumes(at_most(kR, 0).get(), none.get(), kBottom)) << "raw, it is not";
  EXPECT_FALSE(marvolt::is_compatible(at_least(kR, 1), none, kBottom));
}

}  // namespace
