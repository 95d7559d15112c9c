// Bulk additions of atoms and negated atoms into descriptions that already
// hold many: the result is the target's handles followed by the source's new
// ones in source order (a handle repeated in the source comes once), whatever
// way the duplicates are found, and the cost stays near-linear.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "desc_fixtures.h"
#include "support/failing_alloc.h"

namespace desc_test {
namespace {

using Handles = std::vector<MvrEntityPtr>;

SemDescPtr of_atoms(const Handles &atoms, const Handles &negs = {}) {
  SemDescPtr d(mvr_sem_desc_alloc());
  if (!d) return d;
  for (MvrEntityPtr h : atoms) mvr_sem_desc_push_atom(d.get(), h);
  for (MvrEntityPtr h : negs) mvr_sem_desc_push_neg(d.get(), h);
  return d;
}

Handles handles(const MvrEntityPtrVector *v) { return v ? Handles(v->storage, v->storage + v->count) : Handles{}; }

// What the addition gives, by linear search.
Handles expected(Handles to, const Handles &from) {
  for (MvrEntityPtr h : from) {
    bool held = false;
    for (MvrEntityPtr k : to) held = held || k == h;
    if (!held) to.push_back(h);
  }
  return to;
}

// A target of `n` handles and a source that shares every third of them,
// repeats some of its own and brings new ones, interleaved.
void shapes(uint32_t n, Handles *to, Handles *from) {
  for (uint32_t i = 0; i < n; ++i) to->push_back(1000 + 7 * i);
  for (uint32_t i = 0; i < n; ++i) {
    from->push_back(5000000 + i);
    if (i % 3 == 0) from->push_back(1000 + 7 * (n - 1 - i));
    if (i % 5 == 0) from->push_back(5000000 + i / 2);
  }
}

TEST(SemDescBulkAddition, ManyAtomsKeepTheOrderOfTheLinearSearch) {
  for (uint32_t n : {1u, 3u, 10u, 17u, 64u, 500u}) {
    Handles to, from;
    shapes(n, &to, &from);
    SemDescPtr d = of_atoms(to, to), o = of_atoms(from, from);
    mvr_sem_desc_set_marks(d.get(), true);
    EXPECT_TRUE(mvr_sem_desc_add_atoms(d.get(), o.get())) << n;
    EXPECT_TRUE(mvr_sem_desc_add_negs(d.get(), o.get())) << n;
    EXPECT_EQ(handles(mvr_sem_desc_get_atoms(d.get())), expected(to, from)) << n;
    EXPECT_EQ(handles(mvr_sem_desc_get_negs(d.get())), expected(to, from)) << n;
    EXPECT_FALSE(mvr_sem_desc_is_unfolded(d.get())) << n;
    EXPECT_FALSE(mvr_sem_desc_is_normalized(d.get())) << n;
    // A second addition finds everything there and keeps the marks.
    mvr_sem_desc_set_marks(d.get(), true);
    EXPECT_FALSE(mvr_sem_desc_add_atoms(d.get(), o.get())) << n;
    EXPECT_FALSE(mvr_sem_desc_add(d.get(), o.get())) << n;
    EXPECT_TRUE(mvr_sem_desc_is_normalized(d.get())) << n;
    EXPECT_EQ(handles(mvr_sem_desc_get_atoms(d.get())), expected(to, from)) << n;
  }
}

TEST(SemDescBulkAddition, AddingADescriptionToItselfChangesNothing) {
  Handles to, from;
  shapes(300, &to, &from);
  SemDescPtr d = of_atoms(expected(to, from));
  EXPECT_FALSE(mvr_sem_desc_add_atoms(d.get(), d.get()));
  EXPECT_EQ(handles(mvr_sem_desc_get_atoms(d.get())), expected(to, from));
}

// When memory runs out the target holds its handles followed by a prefix of
// the new ones, without repeats.
TEST(SemDescBulkAddition, ExhaustedMemoryStoresAPrefixWithoutRepeats) {
  Handles to, from;
  shapes(200, &to, &from);
  const Handles all = expected(to, from);
  int injected = mvr::test::for_each_allocation_failure([&](auto) {
    SemDescPtr d = of_atoms(to);
    SemDescPtr o = of_atoms(from);
    // Only additions to a target and from a source built whole count.
    if (!d || !o || handles(mvr_sem_desc_get_atoms(d.get())) != to ||
        handles(mvr_sem_desc_get_atoms(o.get())) != from)
      return;
    mvr_sem_desc_add_atoms(d.get(), o.get());
    Handles got = handles(mvr_sem_desc_get_atoms(d.get()));
    ASSERT_GE(got.size(), to.size());
    ASSERT_LE(got.size(), all.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin()));
  });
  EXPECT_GT(injected, 2);
}

// A large addition, where the repeats are found through the hash set: the
// result keeps the target's order, then the new handles in the source's.
TEST(SemDescBulkAddition, LargeAdditionKeepsOrderAndDropsRepeats) {
  constexpr uint32_t n = 200000;
  Handles to, from;
  for (uint32_t i = 0; i < n; ++i) to.push_back(10 + 2 * i);
  for (uint32_t i = 0; i < n; ++i) from.push_back(10 + i);
  SemDescPtr d = of_atoms(to), o = of_atoms(from);
  EXPECT_TRUE(mvr_sem_desc_add_atoms(d.get(), o.get()));
  const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d.get());
  ASSERT_NE(atoms, nullptr);
  EXPECT_EQ(atoms->count, n + n / 2);
  EXPECT_EQ(atoms->storage[n], 11u);
  EXPECT_EQ(atoms->storage[n + n / 2 - 1], 10 + n - 1);
}

}  // namespace
}  // namespace desc_test
