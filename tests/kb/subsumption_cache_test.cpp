// The subsumption cache: facts in both directions of a pair, growth that keeps
// each value byte with its pair, and facts dropped when memory runs out.
#include "kb/subsumption_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <utility>

#include "support/failing_alloc.h"

namespace {

struct CacheDeleter {
  void operator()(MvrSubsumptionCache *c) const { mvr_subsumption_cache_free(c); }
};
using Cache = std::unique_ptr<MvrSubsumptionCache, CacheDeleter>;

Cache new_cache() {
  Cache c(mvr_subsumption_cache_alloc());
  // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
  // function with a result. A failed allocation is reported, but the null cache is still returned.
  EXPECT_NE(c, nullptr);
  return c;
}

// The value byte stored for the pair of a and b; 0 when absent.
uint8_t value_of(const MvrSubsumptionCache *c, MvrEntityPtr a, MvrEntityPtr b) {
  // Asks without inserting. The index serves keys and values alike, and the absent mark must be
  // ruled out before it is used. A stored byte of 0 would look the same as no entry.
  uint32_t i = uhash_get_MvrSubsumptionCache(c, mvr_concept_pair(a, b));
  return i == MVR_NOT_FOUND ? 0 : c->values[i];
}

constexpr int32_t kYes = mvr::kCachedSubsumes;
constexpr int32_t kNo = mvr::kCachedNotSubsumes;
constexpr int32_t kUnknown = mvr::kCachedUnknown;

TEST(SubsumptionCache, NewCacheKnowsNothing) {
  Cache c = new_cache();
  EXPECT_EQ(c->bucket_count, 4u);
  EXPECT_EQ(c->count, 0u);
  EXPECT_NE(c->values, nullptr);
  EXPECT_EQ(mvr_subsumption_cache_get(c.get(), 1, 2), kUnknown);
  EXPECT_EQ(mvr_subsumption_cache_get(c.get(), 0, 0), kUnknown);
  mvr_subsumption_cache_free(nullptr);
}

TEST(SubsumptionCache, PairsPutTheSmallerHandleFirst) {
  const MvrConceptPair p = mvr_concept_pair(9, 4);
  EXPECT_EQ(p.low, 4u);
  EXPECT_EQ(p.high, 9u);
  // Handles compare as unsigned numbers: taken as signed, ~0ull would be -1 and come before 0.
  const MvrConceptPair q = mvr_concept_pair(~0ull, 0);
  EXPECT_EQ(q.low, 0u);
  EXPECT_EQ(q.high, ~0ull);
}

enum class Fact { kSubsumes, kNotSubsumes, kEquivalent };

void record(MvrSubsumptionCache *c, Fact fact, MvrEntityPtr a, MvrEntityPtr b) {
  switch (fact) {
    case Fact::kSubsumes:
      return mvr_subsumption_cache_set_subsumes(c, a, b);
    case Fact::kNotSubsumes:
      return mvr_subsumption_cache_set_not_subsumes(c, a, b);
    case Fact::kEquivalent:
      return mvr_subsumption_cache_set_equivalent(c, a, b);
  }
}

TEST(SubsumptionCache, FactsAnswerTheirOwnDirection) {
  struct Case {
    const char *name;
    std::vector<std::pair<Fact, std::pair<MvrEntityPtr, MvrEntityPtr>>> facts;
    int32_t a_b, b_a;  // answers for (3, 8) and (8, 3)
    // Two bits serve each direction. With the smaller handle as subsumer, 0x1 means it holds and
    // 0x2 that it does not; with the larger one the same bits are shifted left by two, giving 0x4
    // and 0x8. So "3 subsumes 8" and "8 does not subsume 3" give 0x1 | 0x8 = 0x9. When both bits
    // of one direction are set, as in 0x3, the positive answer wins.
    uint8_t value;     // byte of the pair (3, 8)
  };
  using F = Fact;
  const Case cases[] = {
      {"3 subsumes 8", {{F::kSubsumes, {3, 8}}}, kYes, kUnknown, 0x1},
      {"8 subsumes 3", {{F::kSubsumes, {8, 3}}}, kUnknown, kYes, 0x4},
      {"3 not 8", {{F::kNotSubsumes, {3, 8}}}, kNo, kUnknown, 0x2},
      {"8 not 3", {{F::kNotSubsumes, {8, 3}}}, kUnknown, kNo, 0x8},
      {"holds, then fails", {{F::kSubsumes, {3, 8}}, {F::kNotSubsumes, {3, 8}}}, kYes, kUnknown, 0x3},
      {"fails, then holds", {{F::kNotSubsumes, {8, 3}}, {F::kSubsumes, {8, 3}}}, kUnknown, kYes, 0xC},
      {"equivalent", {{F::kEquivalent, {8, 3}}}, kYes, kYes, 0x5},
      {"both directions", {{F::kSubsumes, {3, 8}}, {F::kNotSubsumes, {8, 3}}}, kYes, kNo, 0x9},
  };
  for (const Case &k : cases) {
    Cache c = new_cache();
    for (const auto &[fact, pair] : k.facts) record(c.get(), fact, pair.first, pair.second);
    EXPECT_EQ(mvr_subsumption_cache_get(c.get(), 3, 8), k.a_b) << k.name;
    EXPECT_EQ(mvr_subsumption_cache_get(c.get(), 8, 3), k.b_a) << k.name;
    EXPECT_EQ(value_of(c.get(), 3, 8), k.value) << k.name;
    // Both directions and repeated facts share one entry, since the pair is put in order before
    // the lookup.
    EXPECT_EQ(c->count, 1u) << k.name;
  }
}

TEST(SubsumptionCache, AConceptAndItselfUseTheHighBits) {
  Cache c = new_cache();
  // With equal handles neither is the smaller, so setters and lookup must agree on one half of the
  // byte. They use the upper one: 0x8 here, then 0x8 | 0x4 = 0xC, where the positive answer wins
  // again.
  mvr_subsumption_cache_set_not_subsumes(c.get(), 6, 6);
  EXPECT_EQ(mvr_subsumption_cache_get(c.get(), 6, 6), kNo);
  EXPECT_EQ(value_of(c.get(), 6, 6), 0x8);
  mvr_subsumption_cache_set_subsumes(c.get(), 6, 6);
  EXPECT_EQ(mvr_subsumption_cache_get(c.get(), 6, 6), kYes);
  EXPECT_EQ(value_of(c.get(), 6, 6), 0xC);
}

// The handles lie on both sides of 10, so the concept is the larger of some pairs and the smaller
// of others. An atom subsumes 10 and says nothing of the converse; a negated atom denies both
// directions, which sets 0x2 | 0x8 = 0xA whichever handle is smaller.
TEST(SubsumptionCache, ToldFactsComeFromAtomsAndNegatedAtoms) {
  MvrSemDesc *told = mvr_sem_desc_alloc();
  ASSERT_NE(told, nullptr);
  mvr_sem_desc_add_atom(told, 3);
  mvr_sem_desc_add_atom(told, 20);
  mvr_sem_desc_add_neg(told, 5);
  mvr_sem_desc_add_neg(told, 30);
  mvr_sem_desc_add_gt(told, 40, 2);
  MvrSemDesc *filler = mvr_sem_desc_alloc();
  mvr_sem_desc_add_atom(filler, 50);
  mvr_sem_desc_add_uv(told, 41, filler);

  Cache c = new_cache();
  mvr_subsumption_cache_add_told(c.get(), 10, told);
  for (MvrEntityPtr atom : {3, 20}) {
    EXPECT_EQ(mvr_subsumption_cache_get(c.get(), atom, 10), kYes) << atom;
    EXPECT_EQ(mvr_subsumption_cache_get(c.get(), 10, atom), kUnknown) << atom;
  }
  for (MvrEntityPtr neg : {5, 30}) {
    EXPECT_EQ(mvr_subsumption_cache_get(c.get(), 10, neg), kNo) << neg;
    EXPECT_EQ(mvr_subsumption_cache_get(c.get(), neg, 10), kNo) << neg;
    EXPECT_EQ(value_of(c.get(), 10, neg), 0xA) << neg;
  }
  EXPECT_EQ(c->count, 4u);  // restrictions and fillers add nothing

  Cache untouched = new_cache();
  MvrSemDesc *empty = mvr_sem_desc_alloc();
  mvr_subsumption_cache_add_told(untouched.get(), 10, empty);
  EXPECT_EQ(untouched->count, 0u);
  mvr_sem_desc_free(empty);
  mvr_sem_desc_free(filler);
  mvr_sem_desc_free(told);
}

TEST(SubsumptionCache, PairTableInterface) {
  Cache c = new_cache();
  uint32_t index = 99;
  EXPECT_EQ(uhash_put_MvrSubsumptionCache(c.get(), mvr_concept_pair(2, 7), &index), 1);
  EXPECT_EQ(uhash_get_MvrSubsumptionCache(c.get(), MvrConceptPair{2, 7}), index);
  uint32_t again = 99;
  EXPECT_EQ(uhash_put_MvrSubsumptionCache(c.get(), MvrConceptPair{2, 7}, &again), 0);
  EXPECT_EQ(again, index);
  // Keys are ordered pairs: the reversed record is another key.
  EXPECT_EQ(uhash_get_MvrSubsumptionCache(c.get(), MvrConceptPair{7, 2}), MVR_NOT_FOUND);
  EXPECT_EQ(uhash_get_MvrSubsumptionCache(c.get(), MvrConceptPair{2, 8}), MVR_NOT_FOUND);
  // The request for 20 buckets is rounded up to a power of two, 32. Entries may move, so the index
  // from before is not used again below.
  EXPECT_EQ(uhash_resize_MvrSubsumptionCache(c.get(), 20), 0);
  EXPECT_EQ(c->bucket_count, 32u);
  EXPECT_NE(uhash_get_MvrSubsumptionCache(c.get(), MvrConceptPair{2, 7}), MVR_NOT_FOUND);
}

TEST(SubsumptionCache, GrowthMovesEachValueWithItsPair) {
  // Pair homes for 4 buckets: (1,1) 3, (1,2) 0, (1,5) 3; for 8: 7, 0, 3.
  Cache c = new_cache();
  mvr_subsumption_cache_set_subsumes(c.get(), 1, 1);      // 0x4
  mvr_subsumption_cache_set_subsumes(c.get(), 1, 2);      // 0x1
  mvr_subsumption_cache_set_not_subsumes(c.get(), 5, 1);  // 0x8
  ASSERT_EQ(c->bucket_count, 4u);
  EXPECT_EQ(uhash_get_MvrSubsumptionCache(c.get(), {1, 1}), 3u);
  EXPECT_EQ(uhash_get_MvrSubsumptionCache(c.get(), {1, 2}), 0u);
  // Home 3 is held by (1,1), the next probe wraps to 0, held by (1,2), and the one after moves two
  // on to 2.
  EXPECT_EQ(uhash_get_MvrSubsumptionCache(c.get(), {1, 5}), 2u);

  // The fourth pair grows the cache; rehashing (1,5) onto old bucket 3 swaps
  // it with (1,1), which is then placed from its own home.
  mvr_subsumption_cache_set_equivalent(c.get(), 2, 3);
  EXPECT_EQ(c->bucket_count, 8u);
  EXPECT_EQ(c->count, 4u);
  EXPECT_EQ(uhash_get_MvrSubsumptionCache(c.get(), {1, 1}), 7u);
  EXPECT_EQ(uhash_get_MvrSubsumptionCache(c.get(), {1, 2}), 0u);
  EXPECT_EQ(uhash_get_MvrSubsumptionCache(c.get(), {1, 5}), 3u);
  // The four bytes differ, so a value left in its old bucket or swapped apart from its key shows
  // up here.
  EXPECT_EQ(value_of(c.get(), 1, 1), 0x4);
  EXPECT_EQ(value_of(c.get(), 1, 2), 0x1);
  EXPECT_EQ(value_of(c.get(), 1, 5), 0x8);
  EXPECT_EQ(value_of(c.get(), 2, 3), 0x5);
  // 5 is the larger handle, so this reads the upper bits, where 0x8 is set; the opposite question
  // reads the lower ones, which are empty.
  EXPECT_EQ(mvr_subsumption_cache_get(c.get(), 5, 1), kNo);
  EXPECT_EQ(mvr_subsumption_cache_get(c.get(), 1, 5), kUnknown);
}

TEST(SubsumptionCache, ManyFactsSurviveRepeatedGrowth) {
  Cache c = new_cache();
  std::map<std::pair<MvrEntityPtr, MvrEntityPtr>, int32_t> model;
  std::mt19937_64 rng(3);
  for (int i = 0; i < 5000; ++i) {
    MvrEntityPtr a = rng() % 300, b = rng() % 300;
    // Recording one fact for each unordered pair means that the reverse direction must stay
    // unknown and that the entry count equals the model's size.
    if (model.count({a, b}) || model.count({b, a})) continue;
    bool holds = rng() & 1;
    if (holds)
      mvr_subsumption_cache_set_subsumes(c.get(), a, b);
    else
      mvr_subsumption_cache_set_not_subsumes(c.get(), a, b);
    model[{a, b}] = holds ? kYes : kNo;
  }
  EXPECT_EQ(c->count, model.size());
  EXPECT_EQ(c->occupied, c->count);  // nothing is ever removed
  for (const auto &[pair, answer] : model) {
    ASSERT_EQ(mvr_subsumption_cache_get(c.get(), pair.first, pair.second), answer);
    // For a concept and itself the reverse is the same question, already answered above.
    if (pair.first != pair.second)
      ASSERT_EQ(mvr_subsumption_cache_get(c.get(), pair.second, pair.first), kUnknown);
  }
}

TEST(SubsumptionCacheMemory, AllocationFailureGivesNoCacheAndNoLeak) {
  int failures = mvr::test::for_each_allocation_failure([](auto fired) {
    Cache c(mvr_subsumption_cache_alloc());
    // The cache is null exactly in the runs in which an allocation failed. The parts obtained
    // before the failure must be given back inside the call, as the caller gets no pointer to
    // free.
    EXPECT_EQ(c == nullptr, fired());
  });
  EXPECT_EQ(failures, 4);  // record, state bits, keys, values
}

// Three entries are the most that 4 buckets take before growing, so the next new pair forces a
// rebuild.
Cache three_fact_cache() {
  Cache c = new_cache();
  for (MvrEntityPtr h = 1; h <= 3; ++h) mvr_subsumption_cache_set_subsumes(c.get(), h, 100);
  return c;
}

void expect_three_facts(const MvrSubsumptionCache *c) {
  EXPECT_EQ(c->bucket_count, 4u);
  EXPECT_EQ(c->count, 3u);
  for (MvrEntityPtr h = 1; h <= 3; ++h) EXPECT_EQ(mvr_subsumption_cache_get(c, h, 100), kYes);
}

TEST(SubsumptionCacheMemory, FactIsDroppedWhenTheCacheCannotGrow) {
  for (int64_t k = 0; k < 3; ++k) {  // the rebuild's state bits, keys, values
    Cache c = three_fact_cache();
    {
      mvr::test::FailAllocation fail(k);
      mvr_subsumption_cache_set_subsumes(c.get(), 4, 100);
      EXPECT_TRUE(fail.fired());
    }
    expect_three_facts(c.get());
    // The setter returns nothing, so a dropped fact shows only as an unknown answer, not as a
    // wrong one.
    EXPECT_EQ(mvr_subsumption_cache_get(c.get(), 4, 100), kUnknown) << "failure " << k;
    mvr_subsumption_cache_set_subsumes(c.get(), 4, 100);  // memory is back
    EXPECT_EQ(mvr_subsumption_cache_get(c.get(), 4, 100), kYes);
  }
}

TEST(SubsumptionCacheMemory, FailedInsertionAndRebuildReportFailure) {
  Cache c = three_fact_cache();
  {
    mvr::test::FailAllAllocations fail;
    // 0 is a valid index, so the absent mark checked below must have been written by the failing
    // call.
    uint32_t index = 0;
    EXPECT_EQ(uhash_put_MvrSubsumptionCache(c.get(), mvr_concept_pair(5, 100), &index), -1);
    EXPECT_EQ(index, MVR_NOT_FOUND);
    EXPECT_EQ(uhash_resize_MvrSubsumptionCache(c.get(), 64), -1);
  }
  expect_three_facts(c.get());
}

}  // namespace
