// The vector family: growth and capacity rules, searches, the sorted
// operations, and allocation failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "containers/vector.h"
#include "marvolt.h"
#include "support/failing_alloc.h"

namespace {

using Handles = std::vector<MvrEntityPtr>;

// A free-standing handle vector holding `values`.
struct HandleVec {
  MvrEntityPtrVector *v = vector_alloc_MvrEntityPtr();
  explicit HandleVec(const Handles &values = {}) {
    // Pushing one at a time makes the capacity follow the growth rule: two values leave 2, three
    // leave 4, five leave 8. Later tests depend on these capacities. EXPECT is needed because
    // gtest's ASSERT macros return from the function, which a constructor does not allow.
    for (MvrEntityPtr h : values) EXPECT_EQ(vector_push_MvrEntityPtr(v, h), 0);
  }
  ~HandleVec() { vector_free_MvrEntityPtr(v); }
  // A snapshot that does not follow later edits. Slots between count and capacity are left out,
  // and a vector without storage gives an empty range.
  Handles contents() const { return Handles(v->storage, v->storage + v->count); }
};

TEST(VectorCapacity, PushDoublesFromTwo) {
  HandleVec a;
  std::vector<uint32_t> capacities;
  for (MvrEntityPtr h = 0; h < 5; ++h) {
    ASSERT_EQ(vector_push_MvrEntityPtr(a.v, h), 0);
    capacities.push_back(a.v->capacity);
  }
  // The first push allocates 2 slots, the third finds them full and doubles to 4, and the fifth
  // doubles to 8.
  EXPECT_EQ(capacities, (std::vector<uint32_t>{2, 2, 4, 4, 8}));
  EXPECT_EQ(a.contents(), (Handles{0, 1, 2, 3, 4}));
}

TEST(VectorCapacity, ReserveRoundsUpToPowerOfTwo) {
  struct Case {
    uint32_t request, capacity;
  } cases[] = {{0, 0}, {1, 1}, {3, 4}, {4, 4}, {5, 8}, {1000, 1024}};
  for (const Case &c : cases) {
    HandleVec a;
    EXPECT_EQ(vector_reserve_capacity_MvrEntityPtr(a.v, c.request), 0);
    EXPECT_EQ(a.v->capacity, c.capacity) << c.request;
  }
  HandleVec one;
  // A reservation of 1 is kept exactly, so the first push fills it and the second doubles 1 to 2.
  // The starting size of 2 applies only when there is no storage yet.
  vector_reserve_capacity_MvrEntityPtr(one.v, 1);
  vector_push_MvrEntityPtr(one.v, 1);
  vector_push_MvrEntityPtr(one.v, 2);
  EXPECT_EQ(one.v->capacity, 2u);
  // The request is a total capacity, not extra room: asking for 2 with 2 elements stored changes
  // nothing.
  EXPECT_EQ(vector_reserve_capacity_MvrEntityPtr(one.v, 2), 0);
  EXPECT_EQ(one.v->capacity, 2u);
}

TEST(VectorCapacity, ShrinkToPowerOfTwoOrRelease) {
  HandleVec a({1, 2, 3, 4, 5});
  // Five pushes already leave capacity 8, so the reservation to 16 gives the shrink something to
  // release.
  vector_reserve_capacity_MvrEntityPtr(a.v, 16);
  EXPECT_EQ(vector_shrink_MvrEntityPtr(a.v), 0);
  EXPECT_EQ(a.v->capacity, 8u);
  EXPECT_EQ(a.contents(), (Handles{1, 2, 3, 4, 5}));

  vector_remove_all_MvrEntityPtr(a.v);
  EXPECT_EQ(a.v->capacity, 8u);  // clearing keeps the storage
  EXPECT_EQ(vector_shrink_MvrEntityPtr(a.v), 0);
  EXPECT_EQ(a.v->capacity, 0u);
  EXPECT_EQ(a.v->storage, nullptr);
  // After the release the vector is usable again and growth restarts at 2.
  vector_push_MvrEntityPtr(a.v, 9);
  EXPECT_EQ(a.v->capacity, 2u);
}

TEST(VectorCapacity, SizesBeyondTwoToThe31FailCleanly) {
  HandleVec a({1});
  // The largest power of two in 32 bits is 0x80000000, so rounding either request up would
  // overflow. The capacity must stay at the 2 slots that the single push allocated.
  EXPECT_EQ(vector_reserve_capacity_MvrEntityPtr(a.v, 0x80000001u), 1);
  EXPECT_EQ(vector_reserve_capacity_MvrEntityPtr(a.v, 0xFFFFFFFFu), 1);
  EXPECT_EQ(a.v->capacity, 2u);

  // A full vector at the largest capacity refuses to grow before touching its
  // storage, so a fake record shows it without allocating 16 GiB.
  MvrEntityPtrVector full{0x80000000u, 0x80000000u, nullptr};
  // With count equal to capacity and null storage, any move or write of an element would go
  // through a null pointer, so each call has to return 1 before it gets that far.
  EXPECT_EQ(vector_push_MvrEntityPtr(&full, 1), 1);
  EXPECT_EQ(vector_insert_at_MvrEntityPtr(&full, 0, 1), 1);
  MvrEntityPtr one = 1;
  EXPECT_EQ(vector_append_array_MvrEntityPtr(&full, &one, 1), 1);
  EXPECT_EQ(full.count, 0x80000000u);
}

TEST(VectorEdits, InsertRemoveAndReverse) {
  HandleVec a({1, 2, 4});
  ASSERT_EQ(vector_insert_at_MvrEntityPtr(a.v, 2, 3), 0);
  // Index 4 equals the count at this point, so this insertion appends; the next one, at index 0,
  // shifts every element up.
  ASSERT_EQ(vector_insert_at_MvrEntityPtr(a.v, 4, 5), 0);
  ASSERT_EQ(vector_insert_at_MvrEntityPtr(a.v, 0, 0), 0);
  EXPECT_EQ(a.contents(), (Handles{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(vector_remove_at_MvrEntityPtr(a.v, 0), 0u);
  // The previous removal moved everything down one place, so index 4 now holds 5. The pop then
  // takes 4, leaving {1, 2, 3} for the reversal.
  EXPECT_EQ(vector_remove_at_MvrEntityPtr(a.v, 4), 5u);
  EXPECT_EQ(vector_pop_MvrEntityPtr(a.v), 4u);
  vector_reverse_MvrEntityPtr(a.v);
  EXPECT_EQ(a.contents(), (Handles{3, 2, 1}));

  HandleVec twice({7, 8, 7});
  // Only the first match goes: the 7 at index 2 survives and moves to index 1.
  EXPECT_TRUE(vector_remove_MvrEntityPtr(twice.v, 7));
  EXPECT_EQ(twice.contents(), (Handles{8, 7}));
  EXPECT_FALSE(vector_remove_MvrEntityPtr(twice.v, 9));
}

TEST(VectorEdits, AppendArray) {
  HandleVec a({1});
  MvrEntityPtr more[] = {2, 3, 4};
  // One element plus three needs exactly 4 slots, so the capacity ends at 4 with no spare.
  EXPECT_EQ(vector_append_array_MvrEntityPtr(a.v, more, 3), 0);
  EXPECT_EQ(a.contents(), (Handles{1, 2, 3, 4}));
  EXPECT_EQ(a.v->capacity, 4u);
  // A null array counts as nothing to append even with a nonzero length: the call succeeds and the
  // count stays 4.
  EXPECT_EQ(vector_append_array_MvrEntityPtr(a.v, nullptr, 3), 0);
  EXPECT_EQ(vector_append_array_MvrEntityPtr(a.v, more, 0), 0);
  EXPECT_EQ(a.v->count, 4u);

  HandleVec empty;
  EXPECT_EQ(vector_append_array_MvrEntityPtr(empty.v, more, 0), 0);
  EXPECT_EQ(empty.v->storage, nullptr);
}

TEST(VectorSearch, IndexesAndSetTests) {
  HandleVec a({5, 3, 3, 9});
  // The two 3s at indexes 1 and 2 tell the forward search from the reverse one.
  EXPECT_EQ(vector_index_of_MvrEntityPtr(a.v, 3), 1u);
  EXPECT_EQ(vector_index_of_reverse_MvrEntityPtr(a.v, 3), 2u);
  EXPECT_EQ(vector_index_of_MvrEntityPtr(a.v, 4), MVR_NOT_FOUND);
  EXPECT_EQ(vector_index_of_reverse_MvrEntityPtr(a.v, 4), MVR_NOT_FOUND);

  // `sub` lists its handles in another order than `a`, so containment cannot depend on position.
  // `other` shares 9 but lacks 6, which separates the "all" test from the "any" test.
  HandleVec empty, sub({9, 5}), other({9, 6});
  EXPECT_TRUE(vector_contains_all_MvrEntityPtr(a.v, sub.v));
  EXPECT_FALSE(vector_contains_all_MvrEntityPtr(a.v, other.v));
  EXPECT_TRUE(vector_contains_all_MvrEntityPtr(a.v, empty.v));
  EXPECT_TRUE(vector_contains_any_MvrEntityPtr(a.v, other.v));
  EXPECT_FALSE(vector_contains_any_MvrEntityPtr(a.v, empty.v));
  EXPECT_TRUE(vector_contains_any_MvrEntityPtr(empty.v, empty.v));  // same record

  HandleVec same({5, 3, 3, 9}), reordered({3, 5, 3, 9});
  EXPECT_TRUE(vector_equals_MvrEntityPtr(a.v, same.v));
  EXPECT_FALSE(vector_equals_MvrEntityPtr(a.v, reordered.v));
  EXPECT_FALSE(vector_equals_MvrEntityPtr(a.v, sub.v));
  // The temporary vector lives until the end of the full expression, so its record is still valid
  // during the call.
  EXPECT_TRUE(vector_equals_MvrEntityPtr(empty.v, HandleVec().v));
}

TEST(VectorSearch, MinAndMaxPreferEarliest) {
  struct Case {
    Handles values;
    // These are expected indexes, not handles. In {5, 3, 3} the minimum is at 1 rather than 2, and
    // in {7, 2, 7} the maximum is at 0 rather than 2. In the last case a signed comparison would
    // read the all-ones handle as -1 and swap the roles of smallest and largest.
    uint32_t min, max;
  } cases[] = {
      {{}, MVR_NOT_FOUND, MVR_NOT_FOUND},
      {{4}, 0, 0},
      {{5, 3, 3}, 1, 0},
      {{7, 2, 7}, 1, 0},
      {{1, 0xFFFFFFFFFFFFFFFFull, 0}, 2, 1},  // unsigned order
  };
  for (const Case &c : cases) {
    HandleVec a(c.values);
    EXPECT_EQ(vector_index_of_min_MvrEntityPtr(a.v), c.min);
    EXPECT_EQ(vector_index_of_max_MvrEntityPtr(a.v), c.max);
  }
}

TEST(VectorSorted, InsertionIndexAndSortedIndex) {
  HandleVec a({1, 3, 3, 9});
  struct Case {
    MvrEntityPtr x;
    // `insertion` is the first position whose handle is not less than x: 3 gives 1, the start of
    // its run; 4 gives 3, just before the 9; 10 gives 4, the count. `found` is the same index when
    // x is present.
    uint32_t insertion, found;
  } cases[] = {{0, 0, MVR_NOT_FOUND}, {1, 0, 0}, {3, 1, 1}, {4, 3, MVR_NOT_FOUND}, {9, 3, 3}, {10, 4, MVR_NOT_FOUND}};
  for (const Case &c : cases) {
    EXPECT_EQ(vector_insertion_index_sorted_MvrEntityPtr(a.v, c.x), c.insertion) << c.x;
    EXPECT_EQ(vector_index_of_sorted_MvrEntityPtr(a.v, c.x), c.found) << c.x;
  }
  HandleVec empty;
  EXPECT_EQ(vector_index_of_sorted_MvrEntityPtr(empty.v, 1), MVR_NOT_FOUND);
  EXPECT_EQ(vector_insertion_index_sorted_MvrEntityPtr(empty.v, 1), 0u);

  // Long enough to take the halving path, with runs of equal handles.
  Handles values;
  // Each even handle from 0 to 398 appears 1 to 7 times: one 0, two 2s, three 4s and so on. Odd
  // handles are therefore absent, and 400 and 401 lie past the end.
  for (MvrEntityPtr h = 0; h < 200; ++h) values.insert(values.end(), h % 7 + 1, h * 2);
  HandleVec big(values);
  for (MvrEntityPtr x = 0; x <= 401; ++x) {
    uint32_t expect = static_cast<uint32_t>(std::lower_bound(values.begin(), values.end(), x) - values.begin());
    ASSERT_EQ(vector_insertion_index_sorted_MvrEntityPtr(big.v, x), expect) << x;
    ASSERT_EQ(vector_index_of_sorted_MvrEntityPtr(big.v, x), x % 2 == 0 && x < 400 ? expect : MVR_NOT_FOUND) << x;
  }
}

TEST(VectorSorted, SortRangeMatchesStdSort) {
  // The fixed seed makes the inputs the same on every run, so a failure can be reproduced.
  std::mt19937_64 rng(7);
  std::vector<Handles> inputs;
  for (uint32_t n : {0u, 1u, 2u, 3u, 17u, 1000u, 20000u}) {
    Handles random(n), few(n), ascending(n), descending(n);
    for (uint32_t i = 0; i < n; ++i) {
      random[i] = rng();
      // Only the values 0, 1 and 2 occur, so long inputs consist mostly of duplicates; the all-42
      // input below takes that to the extreme.
      few[i] = rng() % 3;
      ascending[i] = i;
      descending[i] = n - i;
    }
    inputs.insert(inputs.end(), {random, few, ascending, descending, Handles(n, 42)});
  }
  for (const Handles &input : inputs) {
    HandleVec a(input);
    vector_sort_range_MvrEntityPtr(a.v, 0, a.v->count);
    Handles expect = input;
    std::sort(expect.begin(), expect.end());
    ASSERT_EQ(a.contents(), expect) << input.size();
  }
}

// An input that drives the sort past 64 pending ranges, built by replaying the
// sort's pivot choices on unvalued elements: whenever a pivot has no value yet,
// the three unvalued elements nearest the end of the range get the next values
// down (in descending order, so they stay out of order), then the pivot gets
// the value below them; every element still unvalued counts as smaller than
// all valued ones. Each partition then splits off only a short, unsorted right
// part, and the left parts nest deeper than the fixed stack. `max_depth`
// reports how deep the pending ranges went.
Handles deep_nesting_input(uint32_t n, uint32_t *max_depth) {
  std::vector<uint32_t> a(n);  // element identities, moved as the sort moves values
  for (uint32_t i = 0; i < n; ++i) a[i] = i;
  // -1 marks an element without a value. Values are handed out from n downwards, one per element,
  // so the finished input is a permutation of 1 to n.
  std::vector<int64_t> value(n, -1);
  int64_t next = n;
  // The pivot always has its value before a partition starts, so two unvalued elements are never
  // compared there. Values assigned later are smaller than all earlier ones, so answers given now
  // stay true for the finished input.
  auto less = [&](uint32_t x, uint32_t y) {
    if (value[x] < 0) return value[y] >= 0;
    return value[y] >= 0 && value[x] < value[y];
  };
  uint32_t stack[64];
  // The stack size, this seed and the step that updates it must match the sort's own, or the
  // replay picks other pivots and the input no longer nests deeply.
  uint32_t lo = 0, hi = n, depth = 0, seed = 31;
  *max_depth = 0;
  for (;;) {
    while (lo + 1 < hi) {
      // Only right ends are stored, because each pending range starts where the one before it
      // ends. When the stack is full, `stack[0]` is the outermost end, so everything from `lo` up
      // to it becomes one range again. Forgetting the inner boundaries costs repeated work but
      // loses no element.
      if (depth == 64) {
        hi = stack[0];
        depth = 0;
      }
      stack[depth++] = hi;
      *max_depth = std::max(*max_depth, depth);
      uint32_t pivot = a[lo + seed % (hi - lo)];
      seed = seed * 69069u + 1u;
      if (value[pivot] < 0) {
        // With n = 1000 the first pivot is element 31. Elements 999, 998 and 997 are collected in
        // that order and valued backwards, so 997 gets 1000, 998 gets 999 and 999 gets 998; the
        // pivot gets 997. The partition then splits off positions 996 to 999 and continues with
        // the 996 elements on the left.
        uint32_t big[3], k = 0;
        for (uint32_t q = hi; q-- > lo && k < 3;)
          if (a[q] != pivot && value[a[q]] < 0) big[k++] = a[q];
        while (k > 0) value[big[--k]] = next--;
        value[pivot] = next--;
      }
      // When `lo` is 0, `i` wraps to the largest uint32_t and the first increment brings it back
      // to 0. The scans need no bounds check: the pivot stops both in the first pass, and swapped
      // elements stop them afterwards.
      uint32_t i = lo - 1, j = hi;
      for (;;) {
        do ++i; while (less(a[i], pivot));
        do --j; while (less(pivot, a[j]));
        if (i >= j) break;
        std::swap(a[i], a[j]);
      }
      hi = j + 1;
    }
    if (depth == 0) break;
    --depth;
    // The finished range ends at `hi`, which is where the most recently stored pending range
    // begins.
    lo = hi;
    hi = stack[depth];
  }
  Handles input(n);
  // `value` is indexed by element identity, which is the starting position, so the swaps in `a` do
  // not disturb the layout. Elements that never received a value take the remaining small ones.
  for (uint32_t i = 0; i < n; ++i) input[i] = static_cast<MvrEntityPtr>(value[i] < 0 ? next-- : value[i]);
  return input;
}

TEST(VectorSorted, SortRangeRecoversWhenItsStackIsFull) {
  uint32_t max_depth;
  const Handles input = deep_nesting_input(1000, &max_depth);
  ASSERT_EQ(max_depth, 64u);  // the fixture really fills the stack
  // The two handles on each side are in descending order and larger than any in the range, so a
  // recovery that reached past the range's limits would move them.
  Handles values = {5000, 4000};
  values.insert(values.end(), input.begin(), input.end());
  values.insert(values.end(), {3000, 2000});
  HandleVec a(values);
  vector_sort_range_MvrEntityPtr(a.v, 2, 1000);
  Handles expect = input;
  std::sort(expect.begin(), expect.end());
  expect.insert(expect.begin(), {5000, 4000});
  expect.insert(expect.end(), {3000, 2000});
  EXPECT_EQ(a.contents(), expect);
}

TEST(VectorSorted, SortRangeTouchesOnlyItsRange) {
  HandleVec a({9, 8, 7, 6, 5, 4, 3});
  // Start 2 and count 3 cover 7, 6, 5. Read as an end position, the 3 would cover the 7 alone and
  // change nothing.
  vector_sort_range_MvrEntityPtr(a.v, 2, 3);  // a count, not an end position
  EXPECT_EQ(a.contents(), (Handles{9, 8, 5, 6, 7, 4, 3}));
  vector_sort_range_MvrEntityPtr(a.v, 0, 1);
  vector_sort_range_MvrEntityPtr(a.v, 6, 0);
  EXPECT_EQ(a.contents(), (Handles{9, 8, 5, 6, 7, 4, 3}));
}

TEST(VectorCopies, CopyIsTightAndIndependent) {
  HandleVec a({1, 2, 3, 4, 5});
  MvrEntityPtrVector *c = vector_copy_MvrEntityPtr(a.v);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->capacity, 8u);
  EXPECT_TRUE(vector_equals_MvrEntityPtr(a.v, c));
  EXPECT_NE(c->storage, a.v->storage);
  vector_free_MvrEntityPtr(c);

  HandleVec empty;
  c = vector_copy_MvrEntityPtr(empty.v);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->capacity, 0u);
  EXPECT_EQ(c->storage, nullptr);
  vector_free_MvrEntityPtr(c);

  c = vector_deep_copy_MvrEntityPtr(empty.v, [](MvrEntityPtr h) { return h; });
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->capacity, 0u);
  EXPECT_EQ(c->storage, nullptr);
  vector_free_MvrEntityPtr(c);

  c = vector_deep_copy_MvrEntityPtr(a.v, [](MvrEntityPtr h) { return h * 10; });
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->capacity, 8u);
  EXPECT_EQ(Handles(c->storage, c->storage + c->count), (Handles{10, 20, 30, 40, 50}));
  // The copy writes one element for each one counted and is given no size, so the destination must
  // have room for all five.
  Handles out(5);
  vector_copy_to_array_MvrEntityPtr(c, out.data());
  EXPECT_EQ(out, (Handles{10, 20, 30, 40, 50}));
  vector_free_MvrEntityPtr(c);
}

// Every growing operation, made to fail at each of its allocations, reports 1
// and leaves the vector exactly as it was.
TEST(VectorFailure, GrowingOperationsLeaveVectorUnchanged) {
  using Op = int32_t (*)(MvrEntityPtrVector *);
  // Static, so the lambdas can use it without a capture; a capturing lambda would not convert to
  // the function pointer type `Op`.
  static const MvrEntityPtr more[] = {7, 8, 9};
  Op ops[] = {
      [](MvrEntityPtrVector *v) { return vector_push_MvrEntityPtr(v, 7); },
      [](MvrEntityPtrVector *v) { return vector_insert_at_MvrEntityPtr(v, 1, 7); },
      [](MvrEntityPtrVector *v) { return vector_append_array_MvrEntityPtr(v, more, 3); },
      [](MvrEntityPtrVector *v) { return vector_reserve_capacity_MvrEntityPtr(v, 100); },
      [](MvrEntityPtrVector *v) { return vector_shrink_MvrEntityPtr(v); },
  };
  for (Op op : ops) {
    HandleVec a({1, 2, 3, 4, 5, 6, 7, 8});  // full: the next push must grow
    // Shrinking 8 elements in 8 slots would have nothing to do and succeed. The spare room makes
    // it allocate, so that it can fail.
    if (op == ops[4]) vector_reserve_capacity_MvrEntityPtr(a.v, 64);
    uint32_t capacity = a.v->capacity;
    // Declared after the setup, so that the failure hits the operation and not the pushes or the
    // reservation. The `fired` check below confirms that an allocation was really attempted.
    mvr::test::FailAllocation fail(0);
    EXPECT_EQ(op(a.v), 1);
    EXPECT_TRUE(fail.fired());
    EXPECT_EQ(a.v->capacity, capacity);
    EXPECT_EQ(a.contents(), (Handles{1, 2, 3, 4, 5, 6, 7, 8}));
  }
}

// Operations whose result fits in the storage they have never allocate, so
// they cannot fail for lack of memory.
TEST(VectorFailure, OperationsThatFitNeedNoMemory) {
  using Op = int32_t (*)(MvrEntityPtrVector *);
  // Two handles bring the count from 6 to exactly 8, the most that fits without growing.
  static const MvrEntityPtr more[] = {7, 8};
  Op ops[] = {
      [](MvrEntityPtrVector *v) { return vector_push_MvrEntityPtr(v, 7); },
      [](MvrEntityPtrVector *v) { return vector_insert_at_MvrEntityPtr(v, 0, 7); },
      [](MvrEntityPtrVector *v) { return vector_append_array_MvrEntityPtr(v, more, 2); },
      [](MvrEntityPtrVector *v) { return vector_reserve_capacity_MvrEntityPtr(v, 8); },
      [](MvrEntityPtrVector *v) { return vector_shrink_MvrEntityPtr(v); },  // 6 of 8: already tight
  };
  for (Op op : ops) {
    HandleVec a({1, 2, 3, 4, 5, 6});
    ASSERT_EQ(a.v->capacity, 8u);
    mvr::test::FailAllAllocations no_memory;
    EXPECT_EQ(op(a.v), 0);
    EXPECT_EQ(a.v->capacity, 8u);
  }
  HandleVec emptied({1, 2});
  vector_remove_all_MvrEntityPtr(emptied.v);
  mvr::test::FailAllAllocations no_memory;
  EXPECT_EQ(vector_shrink_MvrEntityPtr(emptied.v), 0);  // releasing needs no memory
  EXPECT_EQ(emptied.v->storage, nullptr);
}

TEST(VectorFailure, AllocAndCopiesReturnNullWithoutLeaks) {
  HandleVec a({1, 2, 3});
  int failures = mvr::test::for_each_allocation_failure([&](auto fired) {
    MvrEntityPtrVector *c = vector_copy_MvrEntityPtr(a.v);
    // The plain copy runs first, so it must be null exactly when the failure has fired. By the
    // time of the deep copy the failure may already have been spent on the plain one, so there a
    // non-null result is acceptable either way.
    EXPECT_EQ(c == nullptr, fired());
    // After a failed copy this passes null, which the free function has to accept.
    vector_free_MvrEntityPtr(c);
    MvrEntityPtrVector *d = vector_deep_copy_MvrEntityPtr(a.v, [](MvrEntityPtr h) { return h; });
    EXPECT_TRUE(d != nullptr || fired());
    vector_free_MvrEntityPtr(d);
  });
  EXPECT_GE(failures, 3);  // record and storage of each copy
  {
    mvr::test::FailAllocation fail(0);
    EXPECT_EQ(vector_alloc_MvrEntityPtr(), nullptr);
  }
}

// The role families share the generic code; these check their equality rules.
// Arrays taken from the vector's own storage: appending them gives what
// appending a copy gives, also when the append moves the storage, and copying
// out over the storage itself is an overlapping move.
TEST(VectorAliasing, OwnStorageAsSourceGivesWhatACopyGives) {
  HandleVec full({1, 2});  // capacity 2: appending grows and moves the storage
  ASSERT_EQ(full.v->capacity, 2u);
  EXPECT_EQ(vector_append_array_MvrEntityPtr(full.v, full.v->storage, 2), 0);
  EXPECT_EQ(full.contents(), (Handles{1, 2, 1, 2}));
  // The source is {2, 1, 2} inside storage that is full at 4, so growing to 7 elements moves the
  // block the source pointer refers to.
  EXPECT_EQ(vector_append_array_MvrEntityPtr(full.v, full.v->storage + 1, 3), 0);
  EXPECT_EQ(full.contents(), (Handles{1, 2, 1, 2, 2, 1, 2}));

  HandleVec roomy({1, 2, 3});  // capacity 4
  // Slot 0 keeps its 1 while 1, 2, 3 land in slots 1 to 3; a naive forward copy would spread the
  // first 1 over all of them. The last write goes to slot 3, past the count but within the
  // capacity, so the check reads four slots directly instead of using `contents`.
  vector_copy_to_array_MvrEntityPtr(roomy.v, roomy.v->storage + 1);
  EXPECT_EQ(Handles(roomy.v->storage, roomy.v->storage + 4), (Handles{1, 1, 2, 3}));

  MvrCardinalityRoleVector *roles = vector_alloc_MvrCardinalityRole();
  vector_push_MvrCardinalityRole(roles, {5, 1});
  vector_push_MvrCardinalityRole(roles, {6, 2});
  EXPECT_EQ(vector_append_array_MvrCardinalityRole(roles, roles->storage, 2), 0);
  ASSERT_EQ(roles->count, 4u);
  EXPECT_TRUE(mvr_cardinality_role_equals(roles->storage[3], {6, 2}));
  vector_free_MvrCardinalityRole(roles);
}

TEST(RoleVectors, CardinalityEqualityUsesBothFields) {
  MvrCardinalityRoleVector *v = vector_alloc_MvrCardinalityRole();
  vector_push_MvrCardinalityRole(v, {1, 2});
  vector_push_MvrCardinalityRole(v, {1, 3});
  EXPECT_EQ(vector_index_of_MvrCardinalityRole(v, {1, 3}), 1u);
  EXPECT_EQ(vector_index_of_MvrCardinalityRole(v, {1, 4}), MVR_NOT_FOUND);
  // Both entries have role 1. Matching on the role alone would remove the first entry, and the pop
  // below would return cardinality 3 instead of 2.
  EXPECT_TRUE(vector_remove_MvrCardinalityRole(v, {1, 3}));
  MvrCardinalityRole last = vector_pop_MvrCardinalityRole(v);
  EXPECT_EQ(last.role, 1u);
  EXPECT_EQ(last.cardinality, 2u);
  vector_free_MvrCardinalityRole(v);
}

TEST(RoleVectors, UniversalPlainCopySharesFillers) {
  // The test owns this filler throughout: `v` and its plain copy only hold the pointer, so it is
  // freed once, at the end.
  MvrSemDesc *filler = mvr_sem_desc_alloc();
  MvrUniversalRoleVector *v = vector_alloc_MvrUniversalRole();
  vector_push_MvrUniversalRole(v, {5, filler});
  MvrUniversalRoleVector *c = vector_copy_MvrUniversalRole(v);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->storage[0].filler, filler);
  EXPECT_TRUE(vector_equals_MvrUniversalRole(v, c));
  vector_free_MvrUniversalRole(c);  // frees no filler

  MvrUniversalRoleVector *deep = vector_deep_copy_MvrUniversalRole(v, mvr_uv_role_copy);
  ASSERT_NE(deep, nullptr);
  EXPECT_NE(deep->storage[0].filler, filler);
  EXPECT_TRUE(mvr_sem_desc_equals(deep->storage[0].filler, filler));
  // The deep copy has a filler of its own that freeing the vector does not release, and the
  // pointer is reached through the vector's storage, so it has to be freed first.
  mvr_sem_desc_free(deep->storage[0].filler);
  vector_free_MvrUniversalRole(deep);
  vector_free_MvrUniversalRole(v);
  mvr_sem_desc_free(filler);
}

}  // namespace
