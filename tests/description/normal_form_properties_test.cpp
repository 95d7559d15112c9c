// Properties of normal form and structural subsumption on random
// descriptions (fixed seeds): the satisfiable form holds its invariants,
// normalization is idempotent, subsumption is reflexive, a description
// subsumes its conjunction with anything, and the bottom form is subsumed by
// everything.
#include <gtest/gtest.h>

#include "containers/alloc.h"
#include "desc_fixtures.h"

using namespace desc_test;
using mvr::test::RandomSemDesc;

namespace {

constexpr int kSamples = 400;

TEST(NormalFormProperties, SatisfiableFormInvariants) {
  RandomSemDesc random(11);
  int unsatisfiable = 0;
  for (int i = 0; i < kSamples; ++i) {
    SemDescPtr d = random.next_normalized();
    expect_normal_form(d.get(), random.shape().bottom);
    unsatisfiable += !mvr_sem_desc_is_satisfiable(d.get(), random.shape().bottom);
    if (HasFailure()) return;
  }
  // The generator must produce both outcomes for the properties to mean much.
  EXPECT_GT(unsatisfiable, kSamples / 20);
  EXPECT_LT(unsatisfiable, kSamples - kSamples / 20);
}

TEST(NormalFormProperties, NormalizationIsIdempotent) {
  RandomSemDesc random(12);
  const MvrEntityPtr bottom = random.shape().bottom;
  for (int i = 0; i < kSamples; ++i) {
    SemDescPtr d = random.next();
    bool first = mvr_sem_desc_normalize(d.get(), bottom);
    SemDescPtr again = copy_of(d.get());  // marks clear: the full work runs again
    EXPECT_EQ(mvr_sem_desc_normalize(again.get(), bottom), first);
    EXPECT_TRUE(mvr_sem_desc_equals(again.get(), d.get()));
    // Marked: nothing is allocated or changed.
    uint64_t calls = mvr::mem_alloc_calls();
    EXPECT_EQ(mvr_sem_desc_normalize(d.get(), bottom), first);
    EXPECT_EQ(mvr::mem_alloc_calls(), calls);
    EXPECT_TRUE(mvr_sem_desc_equals(again.get(), d.get()));
    if (HasFailure()) return;
  }
}

TEST(NormalFormProperties, SubsumptionIsReflexive) {
  RandomSemDesc random(13);
  for (int i = 0; i < kSamples; ++i) {
    SemDescPtr d = random.next_normalized();
    EXPECT_TRUE(mvr_sem_desc_subsumes(d.get(), d.get(), random.shape().bottom));
    SemDescPtr c = copy_of(d.get());
    EXPECT_TRUE(mvr_sem_desc_subsumes(c.get(), d.get(), random.shape().bottom));
    if (HasFailure()) return;
  }
}

TEST(NormalFormProperties, DescriptionSubsumesItsConjunctions) {
  RandomSemDesc random(14);
  const MvrEntityPtr bottom = random.shape().bottom;
  int strict = 0;
  for (int i = 0; i < kSamples; ++i) {
    SemDescPtr d = random.next_normalized();
    SemDescPtr e = random.next();
    SemDescPtr conjunction = copy_of(d.get());
    mvr_sem_desc_add(conjunction.get(), e.get());
    mvr_sem_desc_normalize(conjunction.get(), bottom);
    EXPECT_TRUE(mvr_sem_desc_subsumes(d.get(), conjunction.get(), bottom)) << "sample " << i;
    strict += !mvr_sem_desc_subsumes(conjunction.get(), d.get(), bottom);
    if (HasFailure()) return;
  }
  EXPECT_GT(strict, kSamples / 4) << "the conjunctions should usually be strictly more specific";
}

TEST(NormalFormProperties, BottomIsSubsumedByEverything) {
  RandomSemDesc random(15);
  const MvrEntityPtr bottom = random.shape().bottom;
  SemDescPtr bottom_form = desc({atom(bottom)});
  mvr_sem_desc_normalize(bottom_form.get(), bottom);
  for (int i = 0; i < kSamples; ++i) {
    SemDescPtr d = random.next_normalized();
    EXPECT_TRUE(mvr_sem_desc_subsumes(d.get(), bottom_form.get(), bottom));
    EXPECT_EQ(mvr_sem_desc_subsumes(bottom_form.get(), d.get(), bottom), !mvr_sem_desc_is_satisfiable(d.get(), bottom));
    if (HasFailure()) return;
  }
}

}  // namespace
