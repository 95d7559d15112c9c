// Properties of contraction and bonus over random satisfiable supply/demand
// pairs, normalized against a small terminology whose names imply negated
// atoms, numbers and fillers.
#include <gtest/gtest.h>

#include <string>

#include "matchmaking/matchmaking.h"
#include "reasoner/reasoner_fixture.h"
#include "support/desc_text.h"
#include "support/random_sem_desc.h"
#include "support/terminology_compatibility.h"

namespace {

using mvr::test::describe;
using mvr::test::holds_with;
using mvr::test::RandomSemDesc;
using mvr::test::ReasonerPtr;
using mvr::test::SemDescPtr;
using mvr::test::TestProvider;

constexpr MvrEntityPtr kBottom = mvr::test::RandomSemDescShape{}.bottom;
static_assert(kBottom == 11564811);

// Over the random descriptions' concepts 1 to 6 and roles 101 to 103: a chain
// 3 below 2 below 1, concepts implying numbers and a filler, and 6 disjoint
// from 1.
TestProvider terminology() {
  return TestProvider({"vocabulary 1000 11564811", "concept 1", "concept 2 : 1", "concept 3 : 2 min 2 101",
                       "concept 4 : max 1 102", "concept 5 : all 103 (1)", "concept 6 : !1"});
}

struct Pair {
  SemDescPtr supply, demand;
};

class RandomPairs {
 public:
  RandomPairs(uint64_t seed, MvrKb *kb) : random_(seed), kb_(kb) {}

  // The next pair of descriptions that are satisfiable against the
  // terminology; every other demand is the supply with a few changes, so
  // that many pairs are compatible.
  Pair next() {
    SemDescPtr supply = satisfiable();
    SemDescPtr demand;
    if ((flip_ = !flip_)) {
      demand = satisfiable();
    } else {
      do {
        demand.reset(mvr_sem_desc_copy(supply.get()));
        SemDescPtr extra = random_.next();
        mvr_sem_desc_add(demand.get(), extra.get());
      } while (!mvr_kb_sem_desc_normalize(kb_, demand.get()));
    }
    return {std::move(supply), std::move(demand)};
  }

 private:
  SemDescPtr satisfiable() {
    for (;;) {
      SemDescPtr d = random_.next();
      if (mvr_kb_sem_desc_normalize(kb_, d.get())) return d;
    }
  }

  RandomSemDesc random_;
  MvrKb *kb_;
  bool flip_ = false;
};

std::string pair_text(const Pair &p) { return describe(p.supply.get()) + " | " + describe(p.demand.get()); }

constexpr int kPairs = 3000;

TEST(ContractionProperties, KeepsWhatIsCompatibleAndGivesUpOnlyOnAClash) {
  TestProvider source = terminology();
  ReasonerPtr reasoner = mvr::test::reasoner_of(source);
  ASSERT_NE(reasoner, nullptr);
  MvrKb *kb = mvr_reasoner_get_kb(reasoner.get());
  RandomPairs pairs(17, kb);
  int compatible = 0, incompatible = 0;
  for (int i = 0; i < kPairs; ++i) {
    Pair p = pairs.next();
    MvrContractionResult r = mvr_sem_desc_contract(p.supply.get(), p.demand.get(), reasoner.get());
    SemDescPtr keep(r.keep), give_up(r.give_up);
    bool was_compatible = mvr_sem_desc_is_compatible(p.supply.get(), p.demand.get(), kBottom);
    ASSERT_TRUE(mvr_sem_desc_is_compatible(p.supply.get(), keep.get(), kBottom))
        << pair_text(p) << " -> keep " << describe(keep.get());
    // Also once K's names are unfolded: what a kept name implies holds with
    // the supply.
    ASSERT_TRUE(holds_with(kb, keep.get(), p.supply.get())) << pair_text(p) << " -> keep " << describe(keep.get());
    ASSERT_EQ(mvr_sem_desc_is_empty(give_up.get()), was_compatible) << pair_text(p) << " -> " << describe(give_up.get());
    ASSERT_EQ(r.penalty == 0.0, was_compatible) << pair_text(p);
    if (was_compatible) ASSERT_EQ(describe(keep.get()), describe(p.demand.get()));
    ++(was_compatible ? compatible : incompatible);
  }
  EXPECT_GT(compatible, 500);
  EXPECT_GT(incompatible, 500);
}

TEST(ContractionProperties, BonusIsAbductionWithTheRolesExchanged) {
  TestProvider source = terminology();
  ReasonerPtr reasoner = mvr::test::reasoner_of(source);
  ASSERT_NE(reasoner, nullptr);
  RandomPairs pairs(19, mvr_reasoner_get_kb(reasoner.get()));
  for (int i = 0; i < kPairs; ++i) {
    Pair p = pairs.next();
    MvrAbductionResult bonus = mvr_sem_desc_bonus(p.supply.get(), p.demand.get(), reasoner.get());
    SemDescPtr hypothesis(bonus.hypothesis);
    SemDescPtr difference(mvr_sem_desc_difference(p.supply.get(), p.demand.get(), reasoner.get()));
    ASSERT_TRUE(mvr_sem_desc_equals(difference.get(), hypothesis.get())) << pair_text(p);

    // Against the demand itself when compatible, else against what it keeps.
    MvrContractionResult c = mvr_sem_desc_contract(p.supply.get(), p.demand.get(), reasoner.get());
    SemDescPtr keep(c.keep), give_up(c.give_up);
    const MvrSemDesc *against =
        mvr_sem_desc_is_compatible(p.supply.get(), p.demand.get(), kBottom) ? p.demand.get() : keep.get();
    MvrAbductionResult expected = mvr_sem_desc_abduce(against, p.supply.get());
    SemDescPtr expected_hypothesis(expected.hypothesis);
    ASSERT_EQ(describe(hypothesis.get()), describe(expected_hypothesis.get())) << pair_text(p);
    ASSERT_EQ(bonus.penalty, expected.penalty) << pair_text(p);
  }
}

}  // namespace
