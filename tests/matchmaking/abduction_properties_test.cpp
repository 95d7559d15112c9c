// Properties of abduction over random normalized supply/demand pairs.
#include <gtest/gtest.h>

#include "support/desc_text.h"
#include "abduced.h"
#include "support/random_sem_desc.h"

namespace {

using mvr::test::describe;
using mvr::test::RandomSemDesc;
using mvr::test::SemDescPtr;
using mvr::test::abduce;
using mvr::test::Abduced;

struct Pair {
  SemDescPtr supply, demand;
};

// A third of the pairs are independent; in the others the supply is the
// demand strengthened by a few more constituents, so that it is often
// subsumed by it. In half of those the supply also gives up the successors of
// one role somewhere: a universal restriction is replaced by <= 0 on its
// role, or its filler is made unsatisfiable (which normal form turns into
// <= 0 on the role as well).
class RandomPairs {
 public:
  explicit RandomPairs(uint64_t seed) : random_(seed), extra_(seed + 1, small_shape()) {}

  Pair next() {
    SemDescPtr demand = random_.next_normalized();
    SemDescPtr supply;
    int kind = turn_++ % 3;
    if (kind == 0) {
      supply = random_.next_normalized();
    } else {
      supply.reset(mvr_sem_desc_copy(demand.get()));
      SemDescPtr extra = extra_.next();
      mvr_sem_desc_add(supply.get(), extra.get());
      if (kind == 2) close_a_role(supply.get());
      mvr_sem_desc_normalize(supply.get(), bottom());
    }
    return {std::move(supply), std::move(demand)};
  }

  MvrEntityPtr bottom() const { return random_.shape().bottom; }

 private:
  static mvr::test::RandomSemDescShape small_shape() {
    mvr::test::RandomSemDescShape shape;
    shape.max_per_kind = 1;
    shape.max_depth = 1;
    shape.bottom_percent = 0;
    return shape;
  }

  // Walks down a random path of universal restrictions and closes the role
  // of the last one met.
  void close_a_role(MvrSemDesc *d) {
    for (;;) {
      const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
      if (!uvs || uvs->count == 0) return;
      MvrUniversalRole r = uvs->storage[random_.below(uvs->count)];
      if (random_.below(3) == 0) {
        d = r.filler;
        continue;
      }
      if (random_.below(2)) {
        mvr_sem_desc_remove_uv(d, r.role);
        mvr_sem_desc_add_lt(d, r.role, 0);
      } else {
        mvr_sem_desc_add_atom(r.filler, bottom());
      }
      return;
    }
  }

  RandomSemDesc random_, extra_;
  int turn_ = 0;
};

bool has_bottom_filler(const MvrSemDesc *d, MvrEntityPtr bottom) {
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
  for (uint32_t i = 0; uvs && i < uvs->count; ++i)
    if (mvr_sem_desc_is_bottom(uvs->storage[i].filler, bottom) || has_bottom_filler(uvs->storage[i].filler, bottom))
      return true;
  return false;
}

constexpr int kPairs = 3000;

TEST(AbductionProperties, EmptySupplyGivesACopyOfTheDemandAndItsMaximumPenalty) {
  RandomSemDesc random(7);
  SemDescPtr empty(mvr_sem_desc_alloc());
  for (int i = 0; i < kPairs; ++i) {
    SemDescPtr demand = i % 2 ? random.next_normalized() : random.next();
    Abduced r = abduce(empty.get(), demand.get());
    ASSERT_EQ(describe(r.hypothesis.get()), describe(demand.get()));
    ASSERT_EQ(r.penalty, mvr_sem_desc_abduction_max_penalty(demand.get())) << describe(demand.get());
  }
}

// Supplies with fillers in bottom form are included: their normal form holds
// <= 0 on the role, which meets every universal restriction on it in
// subsumption and in abduction alike. A supply in bottom form itself is left
// out (abduction has no bottom handle and compares its atom as an ordinary
// one).
TEST(AbductionProperties, HypothesisIsEmptyExactlyWhenTheSupplyIsSubsumed) {
  RandomPairs pairs(11);
  int subsumed = 0, not_subsumed = 0, bottom_fillers = 0;
  for (int i = 0; i < kPairs; ++i) {
    Pair p = pairs.next();
    if (!mvr_sem_desc_is_satisfiable(p.supply.get(), pairs.bottom())) continue;
    bottom_fillers += has_bottom_filler(p.supply.get(), pairs.bottom());
    Abduced r = abduce(p.supply.get(), p.demand.get());
    bool is_subsumed = mvr_sem_desc_subsumes(p.demand.get(), p.supply.get(), pairs.bottom());
    ASSERT_EQ(mvr_sem_desc_is_empty(r.hypothesis.get()), is_subsumed)
        << describe(p.supply.get()) << " | " << describe(p.demand.get()) << " -> " << describe(r.hypothesis.get());
    ASSERT_EQ(r.penalty == 0.0, is_subsumed) << describe(p.supply.get()) << " | " << describe(p.demand.get());
    ++(is_subsumed ? subsumed : not_subsumed);
  }
  EXPECT_GT(subsumed, 200);
  EXPECT_GT(not_subsumed, 200);
  EXPECT_GT(bottom_fillers, 200);
}

TEST(AbductionProperties, SupplyWithHypothesisIsSubsumedByTheDemand) {
  RandomPairs pairs(13);
  for (int i = 0; i < kPairs; ++i) {
    Pair p = pairs.next();
    Abduced r = abduce(p.supply.get(), p.demand.get());
    SemDescPtr both(mvr_sem_desc_copy(p.supply.get()));
    mvr_sem_desc_add(both.get(), r.hypothesis.get());
    mvr_sem_desc_normalize(both.get(), pairs.bottom());
    ASSERT_TRUE(mvr_sem_desc_subsumes(p.demand.get(), both.get(), pairs.bottom()))
        << describe(p.supply.get()) << " | " << describe(p.demand.get()) << " -> " << describe(r.hypothesis.get());
  }
}

}  // namespace
