// Entity tables: bucket layout, growth and rebuild rules, the map and set
// layers, copies, and behaviour when memory runs out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "containers/open_table.h"
#include "marvolt.h"
#include "support/failing_alloc.h"

namespace {

// Drives the entity table through its C functions and mostly compares exact bucket pictures,
// because the bucket order is visible to callers. Tables sit in an owning pointer that frees them
// at scope end. One helper renders flags and keys as a string, another checks counters and probe
// paths after longer runs. The expected pictures rest on a home bucket taken from the low bits of
// the hash, triangular probing and a rebuild once occupancy reaches a bound. The memory tests
// repeat one action with a later allocation failing each time, until an attempt finishes without a
// failure.
struct TableDeleter {
  void operator()(MvrEntityTable *t) const { uhash_free_MvrEntityTable(t); }
};
using Table = std::unique_ptr<MvrEntityTable, TableDeleter>;

// A set starts without buckets and gets 4 on its first insertion, while a map has its 4 from the
// start.
Table new_set() { return Table(uhset_alloc_MvrEntityTable()); }
Table new_map() { return Table(uhmap_alloc_MvrEntityTable()); }

bool live(const MvrEntityTable *t, uint32_t i) { return mvr::BucketFlags::is_live(t->flags, i); }

// The buckets in order: the key of a live bucket, "x" for a deletion mark, "."
// for an empty one. Small handles below the bucket count have their own value
// as home bucket, which keeps expectations readable.
std::string layout(const MvrEntityTable *t) {
  std::string out;
  for (uint32_t i = 0; i < t->bucket_count; ++i) {
    if (i) out += ' ';
    // A bucket's state is read from the flags and never from its key, because 0 is an ordinary
    // handle and cannot stand for an empty bucket.
    uint32_t state = mvr::BucketFlags::state(t->flags, i);
    if (state == mvr::BucketFlags::kLive)
      out += std::to_string(t->keys[i]);
    else
      out += state == mvr::BucketFlags::kDeleted ? "x" : ".";
  }
  return out;
}

// Inserts in list order, which decides who gets the home bucket when keys collide. The list must
// have no duplicates: a repeated key would return 0 and fail the expectation.
Table set_of(std::initializer_list<MvrEntityPtr> keys) {
  Table s = new_set();
  for (MvrEntityPtr k : keys) EXPECT_EQ(uhset_insert_MvrEntityTable(s.get(), k, nullptr), 1);
  return s;
}

// Drops the bucket order, so tables with different layouts or sizes can be compared by contents
// alone.
std::set<MvrEntityPtr> keys_of(const MvrEntityTable *t) {
  std::set<MvrEntityPtr> keys;
  for (uint32_t i = 0; i < t->bucket_count; ++i)
    if (live(t, i)) keys.insert(t->keys[i]);
  return keys;
}

// The counters agree with the flags, some bucket is empty, and every live key
// is found in its own bucket (so it sits on its probe path before any empty
// bucket) exactly once.
void expect_consistent(const MvrEntityTable *t) {
  // A table without buckets has no flags to walk and no empty bucket either, so the checks below,
  // which require one, do not apply to it.
  if (t->bucket_count == 0) {
    EXPECT_EQ(t->count, 0u);
    return;
  }
  uint32_t live_buckets = 0, deleted = 0;
  for (uint32_t i = 0; i < t->bucket_count; ++i) {
    uint32_t state = mvr::BucketFlags::state(t->flags, i);
    // A bucket is live, deleted or empty; 3 is none of these and would mean damaged flags.
    ASSERT_NE(state, 3u) << "bucket " << i;
    if (state == mvr::BucketFlags::kLive) {
      ++live_buckets;
      // The lookup starts at the key's home bucket and must end at this very bucket. With a
      // duplicate, one of the two copies would be answered with the other's index and fail here.
      EXPECT_EQ(uhash_get_MvrEntityTable(t, t->keys[i]), i) << "key " << t->keys[i];
    }
    if (state == mvr::BucketFlags::kDeleted) ++deleted;
  }
  EXPECT_EQ(t->count, live_buckets);
  // Deletion marks count as occupied because they lengthen probe paths just as live keys do; two
  // keys and one mark give count 2 and occupied 3.
  EXPECT_EQ(t->occupied, live_buckets + deleted);
  EXPECT_LE(t->occupied, mvr::table_upper_bound(t->bucket_count));
  // A search for an absent key ends at an empty bucket, so a table must keep at least one.
  EXPECT_LT(t->occupied, t->bucket_count);
}

// The expected values follow from folding a handle as k ^ (k >> 33) ^ (k << 11), keeping the low
// 32 bits and combining the handles by XOR. Handle 1 gives 1 ^ 2048 = 2049, handle 2 gives 4098,
// and together they give 6147 in either order. The empty set and the set of handle 0 both hash to
// 0, so equal hashes do not prove equal sets.
TEST(EntityTableHash, SetHashIsXorOfHandleHashes) {
  struct Case {
    std::vector<MvrEntityPtr> keys;
    uint32_t hash;
  };
  const Case cases[] = {
      {{}, 0},
      {{0}, 0},
      {{1}, 2049},
      {{2}, 4098},
      {{1, 2}, 6147},
      {{2, 1}, 6147},
      {{1ull << 33}, 1},                // the high half folds into the low bits
      {{~0ull}, 0x7FFFF800u},           // logical shifts, low 32 bits kept
      {{1ull << 21}, 1u << 21},         // (k << 11) leaves the low 32 bits
  };
  for (const Case &c : cases) {
    Table s = new_set();
    for (MvrEntityPtr k : c.keys) uhset_insert_MvrEntityTable(s.get(), k, nullptr);
    EXPECT_EQ(uhset_hash_MvrEntityTable(s.get()), c.hash) << "first key " << (c.keys.empty() ? 0 : c.keys[0]);
  }
}

// The second set is filled in another order, loses an extra key and is stretched to 64 buckets, so
// it differs from the first in layout and size but not in contents. A hash that depended on bucket
// order would tell them apart.
TEST(EntityTableHash, EqualSetsHashEquallyWhateverTheirLayout) {
  Table a = set_of({1, 2, 3, 40, 500});
  Table b = set_of({500, 40, 3, 2, 1, 77});
  uhset_remove_MvrEntityTable(b.get(), 77, nullptr);
  ASSERT_EQ(uhash_resize_MvrEntityTable(b.get(), 64), 0);
  EXPECT_EQ(uhset_hash_MvrEntityTable(a.get()), uhset_hash_MvrEntityTable(b.get()));
}

// Lookup, hash, removal and clearing must cope with null arrays. With no key to offer, get-any
// returns the caller's fallback, here 99.
TEST(EntityTableLayout, FreshSetHasNoBuckets) {
  Table s = new_set();
  EXPECT_EQ(s->bucket_count, 0u);
  EXPECT_EQ(s->flags, nullptr);
  EXPECT_EQ(s->keys, nullptr);
  EXPECT_EQ(s->values, nullptr);
  EXPECT_EQ(uhash_get_MvrEntityTable(s.get(), 0), MVR_NOT_FOUND);
  EXPECT_EQ(uhset_hash_MvrEntityTable(s.get()), 0u);
  EXPECT_EQ(uhset_get_any_MvrEntityTable(s.get(), 99), 99u);
  EXPECT_FALSE(uhset_remove_MvrEntityTable(s.get(), 0, nullptr));
  uhash_clear_MvrEntityTable(s.get());
  uhash_clear_MvrEntityTable(nullptr);
  EXPECT_EQ(s->bucket_count, 0u);

  uint32_t index = 77;
  // The first insertion creates the 4 buckets; 6 & 3 = 2 is the home bucket, so index changes from
  // its preset 77 to 2.
  EXPECT_EQ(uhash_put_MvrEntityTable(s.get(), 6, &index), 1);
  EXPECT_EQ(s->bucket_count, 4u);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(layout(s.get()), ". . 6 .");
}

TEST(EntityTableLayout, CollisionsFollowTriangularProbing) {
  // All three keys have home bucket 3: offsets 0, 1, 3 wrap to 3, 0, 2.
  Table s = set_of({3, 7, 11});
  EXPECT_EQ(layout(s.get()), "7 . 11 3");
  EXPECT_EQ(uhash_get_MvrEntityTable(s.get(), 11), 2u);
  // 15 also starts at bucket 3 and passes 0 and 2 before it reaches the empty bucket 1, which ends
  // the search.
  EXPECT_EQ(uhash_get_MvrEntityTable(s.get(), 15), MVR_NOT_FOUND);
  expect_consistent(s.get());
}

// The load check runs before the key is looked up. For 4 buckets the bound is 4 * 0.77 + 0.5 =
// 3.58, cut to 3, so a put at occupancy 3 doubles the table even when it then finds the key and
// returns 0. A bucket index taken before a put can therefore be stale after it.
TEST(EntityTableLayout, FourthInsertionGrowsEvenForAPresentKey) {
  Table s = set_of({19, 27, 20});
  ASSERT_EQ(layout(s.get()), "27 20 . 19");
  EXPECT_EQ(s->occupied, 3u);

  uint32_t index;
  EXPECT_EQ(uhash_put_MvrEntityTable(s.get(), 20, &index), 0);
  EXPECT_EQ(s->bucket_count, 8u);
  // In-place rehash in old bucket order: 27 lands on old bucket 3, whose key
  // 19 is carried on and placed next, before 20.
  EXPECT_EQ(layout(s.get()), ". . . 27 19 20 . .");
  // 20 has home bucket 4, which 19 took after 27 claimed bucket 3, so it moves one step on to 5.
  EXPECT_EQ(index, 5u);
  EXPECT_EQ(s->count, 3u);
  EXPECT_EQ(s->occupied, 3u);
}

// Without removals occupied equals count, so the count shows the bound directly.
TEST(EntityTableLayout, GrowthHappensWhenOccupiedReachesTheUpperBound) {
  // The count held just before each doubling is U(n) = n * 0.77 + 0.5.
  const std::pair<uint32_t, uint32_t> bounds[] = {{4, 3},     {8, 6},     {16, 12},   {32, 25},  {64, 49},
                                                  {128, 99}, {256, 197}, {512, 394}, {1024, 788}};
  Table s = new_set();
  // Key 0 creates the first 4 buckets, so the loop starts from a table that already has the first
  // size in the list.
  uhset_insert_MvrEntityTable(s.get(), 0, nullptr);
  MvrEntityPtr next = 1;
  for (auto [buckets, bound] : bounds) {
    ASSERT_EQ(s->bucket_count, buckets);
    while (s->bucket_count == buckets) uhset_insert_MvrEntityTable(s.get(), next++, nullptr);
    // The insertion that doubles the table also adds its own key, so the count before it is one
    // less: the fourth key leaves 4 keys in 8 buckets, and the bound was 3.
    EXPECT_EQ(s->count - 1, bound) << buckets << " buckets";
  }
  expect_consistent(s.get());
}

TEST(EntityTableDeletion, MarkedBucketsKeepProbePathsIntact) {
  Table s = new_set();
  ASSERT_EQ(uhash_resize_MvrEntityTable(s.get(), 8), 0);
  for (MvrEntityPtr k : {3, 11, 19}) uhset_insert_MvrEntityTable(s.get(), k, nullptr);  // home 3 each
  // From home bucket 3, offset 1 puts 11 in bucket 4 and offset 3 puts 19 in bucket 6.
  ASSERT_EQ(layout(s.get()), ". . . 3 11 . 19 .");

  MvrEntityPtr stored = 0;
  EXPECT_TRUE(uhset_remove_MvrEntityTable(s.get(), 11, &stored));
  EXPECT_EQ(stored, 11u);
  EXPECT_EQ(layout(s.get()), ". . . 3 x . 19 .");
  EXPECT_EQ(s->count, 2u);
  // The mark stays in occupied; only count falls. Turning bucket 4 into an empty one instead would
  // cut the path to 19.
  EXPECT_EQ(s->occupied, 3u);
  EXPECT_FALSE(uhset_remove_MvrEntityTable(s.get(), 11, nullptr));

  // 19 lies behind the mark: still found, and not inserted a second time.
  EXPECT_EQ(uhash_get_MvrEntityTable(s.get(), 19), 6u);
  EXPECT_EQ(uhset_insert_MvrEntityTable(s.get(), 19, nullptr), 0);
  EXPECT_EQ(s->count, 2u);

  // Inserting 11 again reuses the mark: code 1, occupancy unchanged.
  uint32_t index;
  EXPECT_EQ(uhash_put_MvrEntityTable(s.get(), 11, &index), 1);
  EXPECT_EQ(index, 4u);
  EXPECT_EQ(s->count, 3u);
  EXPECT_EQ(s->occupied, 3u);
  expect_consistent(s.get());
}

// 27 probes 3, 4, 6 and then wraps to 1. It passes the marks at 3 and 4 and the live 19 at 6
// before the empty bucket 1 proves it absent, and then goes into the mark seen last, bucket 4, not
// the first one. The bucket order of later walks depends on this choice.
TEST(EntityTableDeletion, InsertionTakesTheLastMarkOnItsPath) {
  Table s = new_set();
  ASSERT_EQ(uhash_resize_MvrEntityTable(s.get(), 8), 0);
  for (MvrEntityPtr k : {3, 11, 19}) uhset_insert_MvrEntityTable(s.get(), k, nullptr);
  uhset_remove_MvrEntityTable(s.get(), 3, nullptr);
  uhset_remove_MvrEntityTable(s.get(), 11, nullptr);
  ASSERT_EQ(layout(s.get()), ". . . x x . 19 .");

  EXPECT_EQ(uhset_insert_MvrEntityTable(s.get(), 27, nullptr), 1);
  EXPECT_EQ(layout(s.get()), ". . . x 27 . 19 .");
}

// Deleting by index must lower count once per live key. If the second delete of bucket 1 were not
// ignored, count would drop to 0 although 2 is still stored.
TEST(EntityTableDeletion, DeleteByIndexIgnoresBucketsThatAreNotLive) {
  Table s = set_of({1, 2});
  uhash_delete_MvrEntityTable(s.get(), 1);
  uhash_delete_MvrEntityTable(s.get(), 1);  // already a mark
  uhash_delete_MvrEntityTable(s.get(), 3);  // empty
  EXPECT_EQ(layout(s.get()), ". x 2 .");
  EXPECT_EQ(s->count, 1u);
  EXPECT_EQ(s->occupied, 2u);
}

// Occupied is 3, the bound for 4 buckets, but just one key is live. Since 1 is less than half of
// 4, the insertion rebuilds at the same size instead of doubling.
TEST(EntityTableRebuild, MarksThatFillTheTableCauseASameSizeRebuild) {
  Table s = set_of({0, 1, 2});
  uhset_remove_MvrEntityTable(s.get(), 0, nullptr);
  uhset_remove_MvrEntityTable(s.get(), 1, nullptr);
  ASSERT_EQ(layout(s.get()), "x x 2 .");

  uint32_t index;
  EXPECT_EQ(uhash_put_MvrEntityTable(s.get(), 5, &index), 1);  // home 1
  EXPECT_EQ(s->bucket_count, 4u);
  EXPECT_EQ(layout(s.get()), ". 5 2 .");
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(s->occupied, 2u);  // the marks were dropped before placing 5
  EXPECT_EQ(s->count, 2u);
}

// The trigger is the same, occupancy 3 in 4 buckets, but two live keys are not less than half, so
// the table doubles. In 8 buckets 5 has home bucket 5 rather than 1.
TEST(EntityTableRebuild, HalfFullOfLiveKeysDoubles) {
  Table s = set_of({0, 1, 2});
  uhset_remove_MvrEntityTable(s.get(), 0, nullptr);  // count 2 is half of 4
  EXPECT_EQ(uhset_insert_MvrEntityTable(s.get(), 5, nullptr), 1);
  EXPECT_EQ(s->bucket_count, 8u);
  EXPECT_EQ(layout(s.get()), ". 1 2 . . 5 . .");
}

TEST(EntityTableRebuild, RequestsRoundUpToAPowerOfTwoOfAtLeastFour) {
  // A power of two lets the home bucket be cut from the low bits of the hash. An exact power stays
  // as it is, so 8 gives 8 while 9 gives 16.
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 4},  {1, 4},  {2, 4},   {3, 4},    {4, 4},
                                                 {5, 8},  {8, 8},  {9, 16},  {100, 128}, {1024, 1024}};
  for (auto [request, buckets] : cases) {
    Table s = new_set();
    EXPECT_EQ(uhash_resize_MvrEntityTable(s.get(), request), 0);
    EXPECT_EQ(s->bucket_count, buckets) << "request " << request;
    EXPECT_EQ(layout(s.get()).find_first_not_of(". "), std::string::npos);
  }
}

// A table of 4 buckets accepts a rebuild only with fewer than 3 live keys. The refusal returns 0
// just as a rebuild does, so a caller has to read bucket_count to learn whether the size changed.
TEST(EntityTableRebuild, RequestTooSmallForTheLiveKeysChangesNothing) {
  Table s = new_set();
  ASSERT_EQ(uhash_resize_MvrEntityTable(s.get(), 8), 0);
  for (MvrEntityPtr k : {1, 2, 3}) uhset_insert_MvrEntityTable(s.get(), k, nullptr);
  uhset_remove_MvrEntityTable(s.get(), 2, nullptr);
  ASSERT_EQ(uhset_insert_MvrEntityTable(s.get(), 4, nullptr), 1);  // count 3 = U(4)
  const std::string with_four = layout(s.get());

  EXPECT_EQ(uhash_resize_MvrEntityTable(s.get(), 4), 0);
  EXPECT_EQ(s->bucket_count, 8u);
  EXPECT_EQ(layout(s.get()), with_four);
  EXPECT_EQ(s->occupied, 4u);  // the mark survives a refused rebuild
}

// Forty keys need 64 buckets, as 32 carry at most 25. After 38 removals the two keys left fit the
// 4 buckets that a request for 3 rounds up to, and each value must move with its key.
TEST(EntityTableRebuild, ShrinksOnRequestAndKeepsValues) {
  Table m = new_map();
  for (MvrEntityPtr k = 0; k < 40; ++k) uhmap_add_MvrEntityTable(m.get(), k, reinterpret_cast<void *>(k + 100), nullptr);
  for (MvrEntityPtr k = 2; k < 40; ++k) uhmap_remove_MvrEntityTable(m.get(), k, nullptr, nullptr);
  ASSERT_EQ(m->bucket_count, 64u);

  EXPECT_EQ(uhash_resize_MvrEntityTable(m.get(), 3), 0);
  EXPECT_EQ(m->bucket_count, 4u);
  EXPECT_EQ(layout(m.get()), "0 1 . .");
  EXPECT_EQ(m->occupied, 2u);
  EXPECT_EQ(uhmap_get_MvrEntityTable(m.get(), 0, nullptr), reinterpret_cast<void *>(100));
  EXPECT_EQ(uhmap_get_MvrEntityTable(m.get(), 1, nullptr), reinterpret_cast<void *>(101));
}

// 2^31 is the largest power of two that fits in 32 bits, so 0x80000001 cannot be rounded up. The
// request returns -1 and leaves the table as it was.
TEST(EntityTableRebuild, RequestAboveTheLargestPowerOfTwoFails) {
  Table s = set_of({1, 2});
  const std::string before = layout(s.get());
  EXPECT_EQ(uhash_resize_MvrEntityTable(s.get(), 0x80000001u), -1);
  EXPECT_EQ(uhash_resize_MvrEntityTable(s.get(), 0xFFFFFFFFu), -1);
  EXPECT_EQ(s->bucket_count, 4u);
  EXPECT_EQ(layout(s.get()), before);
}

TEST(EntityTableRebuild, FullTableOfTheLargestSizeRefusesToGrow) {
  // A record at 2^31 buckets that has reached its bound: doubling is
  // impossible, so the insertion fails before touching the (absent) arrays.
  MvrEntityTable huge{};
  // The record lives on the stack and is not wrapped in Table, whose deleter is meant for records
  // from the alloc functions.
  huge.bucket_count = 0x80000000u;
  // Count equal to occupied means there are no marks to drop, so a same-size rebuild would gain
  // nothing and growth is the only way on.
  huge.count = huge.occupied = mvr::table_upper_bound(huge.bucket_count);
  uint32_t index = 0;
  EXPECT_EQ(uhash_put_MvrEntityTable(&huge, 5, &index), -1);
  // On failure the index becomes MVR_NOT_FOUND rather than staying at 0, which would look like a
  // real bucket.
  EXPECT_EQ(index, MVR_NOT_FOUND);
  EXPECT_EQ(huge.bucket_count, 0x80000000u);
}

// Neither value is reserved as a marker for empty or deleted buckets, so both go through the full
// cycle of insertion, repeated insertion, lookup and removal like other handles.
TEST(EntityTableKeys, ZeroAndAllOnesAreOrdinaryKeys) {
  for (MvrEntityPtr key : {MvrEntityPtr{0}, ~MvrEntityPtr{0}}) {
    Table s = new_set();
    EXPECT_EQ(uhash_get_MvrEntityTable(s.get(), key), MVR_NOT_FOUND);
    EXPECT_EQ(uhset_insert_MvrEntityTable(s.get(), key, nullptr), 1);
    EXPECT_EQ(uhset_insert_MvrEntityTable(s.get(), key, nullptr), 0);
    EXPECT_NE(uhash_get_MvrEntityTable(s.get(), key), MVR_NOT_FOUND);
    EXPECT_EQ(uhset_get_any_MvrEntityTable(s.get(), 7), key);
    EXPECT_TRUE(uhset_remove_MvrEntityTable(s.get(), key, nullptr));
    EXPECT_EQ(uhash_get_MvrEntityTable(s.get(), key), MVR_NOT_FOUND);
    EXPECT_EQ(s->count, 0u);
  }
}

// The fixed seed makes a failing run repeatable. A std::set receives the same operations, and the
// return codes are compared step by step as well as the final contents.
TEST(EntityTableKeys, RandomOperationsMatchAModelSet) {
  std::mt19937_64 rng(12345);
  Table s = new_set();
  std::set<MvrEntityPtr> model;
  for (int step = 0; step < 20000; ++step) {
    // A small key range makes removals and re-insertions frequent.
    MvrEntityPtr key = rng() % 600 * 0x9E3779B97F4A7C15ull;
    // Three draws in ten remove and seven insert, so the set stays well filled while deletion
    // marks keep appearing.
    switch (rng() % 10) {
      case 0:
      case 1:
      case 2:
        // Both sides change state and the macro evaluates each of them once, so table and model
        // stay in step.
        ASSERT_EQ(uhset_remove_MvrEntityTable(s.get(), key, nullptr), model.erase(key) == 1);
        break;
      default:
        ASSERT_EQ(uhset_insert_MvrEntityTable(s.get(), key, nullptr), model.insert(key).second ? 1 : 0);
    }
    // Asks for as many buckets as there are live keys, which drops marks when it goes through. It
    // may also be refused: 420 keys ask for 512 buckets, whose bound is 394. The contents must
    // match the model either way.
    if (step % 5000 == 4999) uhash_resize_MvrEntityTable(s.get(), static_cast<uint32_t>(model.size()));
    // A fatal assertion returns only from the helper it stands in; the wrapper turns it into an
    // end of this loop too.
    if (step % 997 == 0) ASSERT_NO_FATAL_FAILURE(expect_consistent(s.get()));
  }
  EXPECT_EQ(keys_of(s.get()), model);
  expect_consistent(s.get());
}

// Clearing resets marks along with keys, so occupied returns to 0 and the 8 buckets can be filled
// up to their bound again before a rebuild. The flag array must stay the same allocation.
TEST(EntityTableClear, EmptiesButKeepsTheBuckets) {
  Table s = set_of({1, 2, 3, 4, 5});
  uhset_remove_MvrEntityTable(s.get(), 3, nullptr);
  uint32_t *flags = s->flags;
  uhash_clear_MvrEntityTable(s.get());
  EXPECT_EQ(s->bucket_count, 8u);
  EXPECT_EQ(s->flags, flags);
  EXPECT_EQ(s->count, 0u);
  EXPECT_EQ(s->occupied, 0u);
  EXPECT_EQ(layout(s.get()), ". . . . . . . .");
  EXPECT_EQ(uhash_get_MvrEntityTable(s.get(), 1), MVR_NOT_FOUND);
  EXPECT_EQ(uhset_insert_MvrEntityTable(s.get(), 1, nullptr), 1);
}

// ---- map layer ------------------------------------------------------------

void *ptr(uintptr_t v) { return reinterpret_cast<void *>(v); }

// The value array exists before the first insertion; a null one is how the other tests recognise a
// set.
TEST(EntityMap, StartsWithFourBucketsAndValues) {
  Table m = new_map();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->bucket_count, 4u);
  EXPECT_EQ(m->count, 0u);
  EXPECT_NE(m->values, nullptr);
  EXPECT_EQ(layout(m.get()), ". . . .");
}

// Add keeps a present value and reports it, while set overwrites it and reports the old one. Both
// return 1 for a new key and 0 for a present one. The 0xdead preset shows that the output is
// written only in the second case, so a caller must look at the code before reading it.
TEST(EntityMap, AddKeepsAndSetOverwritesThePresentValue) {
  Table m = new_map();
  void *out = ptr(0xdead);
  EXPECT_EQ(uhmap_add_MvrEntityTable(m.get(), 5, ptr(1), &out), 1);
  EXPECT_EQ(out, ptr(0xdead));  // not written for a new key
  EXPECT_EQ(uhmap_add_MvrEntityTable(m.get(), 5, ptr(2), &out), 0);
  EXPECT_EQ(out, ptr(1));
  EXPECT_EQ(uhmap_get_MvrEntityTable(m.get(), 5, nullptr), ptr(1));

  out = ptr(0xdead);
  EXPECT_EQ(uhmap_set_MvrEntityTable(m.get(), 6, ptr(3), &out), 1);
  EXPECT_EQ(out, ptr(0xdead));
  EXPECT_EQ(uhmap_set_MvrEntityTable(m.get(), 5, ptr(4), &out), 0);
  EXPECT_EQ(out, ptr(1));
  EXPECT_EQ(uhmap_get_MvrEntityTable(m.get(), 5, nullptr), ptr(4));
  EXPECT_EQ(uhmap_get_MvrEntityTable(m.get(), 6, nullptr), ptr(3));
  // The third argument is the answer for an absent key; passing a recognisable one tells absence
  // from a stored null.
  EXPECT_EQ(uhmap_get_MvrEntityTable(m.get(), 7, ptr(9)), ptr(9));
  // The output pointer may be null when the old value is not wanted.
  EXPECT_EQ(uhmap_set_MvrEntityTable(m.get(), 5, ptr(5), nullptr), 0);
}

TEST(EntityMap, RemoveAndReplaceTouchOnlyPresentKeys) {
  Table m = new_map();
  uhmap_add_MvrEntityTable(m.get(), 8, ptr(80), nullptr);
  MvrEntityPtr key = 1;
  void *value = ptr(1);
  EXPECT_FALSE(uhmap_remove_MvrEntityTable(m.get(), 9, &key, &value));
  EXPECT_FALSE(uhmap_replace_MvrEntityTable(m.get(), 9, ptr(90), &value));
  EXPECT_EQ(key, 1u);
  EXPECT_EQ(value, ptr(1));
  // Replace must not fall back to inserting, so key 9 is still absent after the refused call.
  EXPECT_EQ(uhash_get_MvrEntityTable(m.get(), 9), MVR_NOT_FOUND);

  EXPECT_TRUE(uhmap_replace_MvrEntityTable(m.get(), 8, ptr(81), &value));
  EXPECT_EQ(value, ptr(80));
  EXPECT_TRUE(uhmap_remove_MvrEntityTable(m.get(), 8, &key, &value));
  EXPECT_EQ(key, 8u);
  EXPECT_EQ(value, ptr(81));
  EXPECT_EQ(m->count, 0u);
  // 8 & 3 = 0, so the mark is in bucket 0.
  EXPECT_EQ(layout(m.get()), "x . . .");
  EXPECT_TRUE(uhmap_add_MvrEntityTable(m.get(), 8, ptr(82), nullptr) == 1);
  EXPECT_TRUE(uhmap_remove_MvrEntityTable(m.get(), 8, nullptr, nullptr));
}

// With 3000 keys the table has 4096 buckets, since 2048 carry at most 1577. Removing the even
// positions leaves 1500 keys, which fit the 2048 buckets that a request for 2000 rounds up to, so
// the explicit rebuild shrinks the table.
TEST(EntityMap, ValuesFollowTheirKeysThroughGrowthAndRebuilds) {
  Table m = new_map();
  std::mt19937_64 rng(7);
  std::vector<MvrEntityPtr> keys;
  for (int i = 0; i < 3000; ++i) keys.push_back(rng());
  // Each value is derived from its key, so a value that ended up beside another key shows at once.
  for (MvrEntityPtr k : keys) ASSERT_EQ(uhmap_add_MvrEntityTable(m.get(), k, ptr(k ^ 0x5555), nullptr), 1);
  for (size_t i = 0; i < keys.size(); i += 2) uhmap_remove_MvrEntityTable(m.get(), keys[i], nullptr, nullptr);
  ASSERT_EQ(uhash_resize_MvrEntityTable(m.get(), 2000), 0);
  for (size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(uhmap_get_MvrEntityTable(m.get(), keys[i], nullptr), i % 2 ? ptr(keys[i] ^ 0x5555) : nullptr);
  expect_consistent(m.get());
}

// ---- set layer ------------------------------------------------------------

TEST(EntitySet, InsertAndReplaceReportTheStoredKey) {
  Table s = set_of({42});
  MvrEntityPtr stored = 0;
  EXPECT_EQ(uhset_insert_MvrEntityTable(s.get(), 42, &stored), 0);
  EXPECT_EQ(stored, 42u);
  // Reset so that the next check can tell a new key, which leaves the output alone, from a present
  // one.
  stored = 0;
  EXPECT_EQ(uhset_insert_MvrEntityTable(s.get(), 43, &stored), 1);
  EXPECT_EQ(stored, 0u);
  EXPECT_TRUE(uhset_replace_MvrEntityTable(s.get(), 43, &stored));
  EXPECT_EQ(stored, 43u);
  EXPECT_FALSE(uhset_replace_MvrEntityTable(s.get(), 44, nullptr));
  EXPECT_EQ(s->count, 2u);
}

// The bucket position decides, not the order of insertion: 3 went in first, yet 1 is returned from
// bucket 1. Once the last key is gone the fallback comes back, although marks remain.
TEST(EntitySet, GetAnyTakesTheLowestLiveBucket) {
  Table s = set_of({3, 2, 1});
  EXPECT_EQ(uhset_get_any_MvrEntityTable(s.get(), 0), 1u);
  uhset_remove_MvrEntityTable(s.get(), 1, nullptr);
  EXPECT_EQ(uhset_get_any_MvrEntityTable(s.get(), 0), 2u);
  uhset_remove_MvrEntityTable(s.get(), 2, nullptr);
  uhset_remove_MvrEntityTable(s.get(), 3, nullptr);
  EXPECT_EQ(uhset_get_any_MvrEntityTable(s.get(), 77), 77u);
}

// The size request counts the given keys, duplicates included, and ignores those already present.
// Code 1 means that at least one key was new, as with {1, 2, 2} added to {1}, where only 2 is.
TEST(EntitySet, InsertAllRebuildsForTheKeyCountFirst) {
  struct Case {
    uint32_t start_buckets;
    std::vector<MvrEntityPtr> present, added;
    int32_t code;
    uint32_t buckets;
  };
  const Case cases[] = {
      {0, {}, {}, 0, 4},                     // an empty request still sizes the set
      {0, {}, {1, 2, 3}, 1, 4},
      {0, {}, {1, 2, 3, 4, 5, 6, 7}, 1, 16},  // 8 buckets for 7, then growth at the 7th
      {64, {1, 2}, {2}, 0, 4},                // shrinks: the two keys fit in 4 buckets
      {64, {1, 2, 3, 4}, {1}, 0, 64},         // 4 keys do not fit in 4 buckets: no rebuild
      {4, {1}, {1, 2, 2}, 1, 4},
  };
  for (const Case &c : cases) {
    Table s = new_set();
    if (c.start_buckets) uhash_resize_MvrEntityTable(s.get(), c.start_buckets);
    for (MvrEntityPtr k : c.present) uhset_insert_MvrEntityTable(s.get(), k, nullptr);
    EXPECT_EQ(uhset_insert_all_MvrEntityTable(s.get(), c.added.data(), static_cast<uint32_t>(c.added.size())), c.code);
    EXPECT_EQ(s->bucket_count, c.buckets) << c.start_buckets << " buckets, " << c.added.size() << " added";
    std::set<MvrEntityPtr> expected(c.present.begin(), c.present.end());
    expected.insert(c.added.begin(), c.added.end());
    EXPECT_EQ(keys_of(s.get()), expected);
  }
}

// The two empty sets differ inside: one never had buckets, the other has 4 buckets and a mark.
// Neither holds a live key, so both count as a subset of whatever stands on the left.
TEST(EntitySet, Superset) {
  Table empty = new_set();
  Table emptied = set_of({5});
  uhset_remove_MvrEntityTable(emptied.get(), 5, nullptr);
  Table a = set_of({1, 2, 3});
  Table b = set_of({3, 1});
  Table c = set_of({3, 4});
  EXPECT_TRUE(uhset_is_superset_MvrEntityTable(a.get(), b.get()));
  EXPECT_FALSE(uhset_is_superset_MvrEntityTable(b.get(), a.get()));
  EXPECT_FALSE(uhset_is_superset_MvrEntityTable(a.get(), c.get()));
  EXPECT_TRUE(uhset_is_superset_MvrEntityTable(a.get(), a.get()));
  EXPECT_TRUE(uhset_is_superset_MvrEntityTable(a.get(), empty.get()));
  EXPECT_TRUE(uhset_is_superset_MvrEntityTable(a.get(), emptied.get()));
  EXPECT_TRUE(uhset_is_superset_MvrEntityTable(empty.get(), emptied.get()));
  EXPECT_FALSE(uhset_is_superset_MvrEntityTable(empty.get(), b.get()));
}

TEST(EntitySet, UnionAddsTheSecondSetsKeys) {
  Table a = set_of({1, 2});
  Table b = set_of({2, 3, 4, 5, 6});
  // Leaves a mark in the source, which the union must skip; otherwise 6 would come back in the
  // result.
  uhset_remove_MvrEntityTable(b.get(), 6, nullptr);
  const std::string b_before = layout(b.get());
  EXPECT_EQ(uhset_union_MvrEntityTable(a.get(), b.get()), 0);
  EXPECT_EQ(keys_of(a.get()), (std::set<MvrEntityPtr>{1, 2, 3, 4, 5}));
  EXPECT_EQ(layout(b.get()), b_before);

  Table empty = new_set();
  EXPECT_EQ(uhset_union_MvrEntityTable(empty.get(), a.get()), 0);
  EXPECT_EQ(keys_of(empty.get()), keys_of(a.get()));
  // Joining a set with itself finds each key present and must end with the same 5 keys.
  EXPECT_EQ(uhset_union_MvrEntityTable(a.get(), a.get()), 0);
  EXPECT_EQ(a->count, 5u);
  expect_consistent(a.get());
}

// A set taken as its own source, or keys taken from its own key array, give
// what a copy of the source gives, also when the insertion rebuilds the set
// (at its load bound, or to a smaller size) and moves its keys.
TEST(EntitySet, OwnKeysAsSourceGiveWhatACopyGives) {
  Table full = set_of({1, 2, 3});  // at the bound of 4 buckets: the next insertion rebuilds
  Table copy(uhash_copy_as_set_MvrEntityTable(full.get()));
  // The temporary copy lives until the end of the full expression, long enough for the union. The
  // result is the reference that the self-union below must match bucket for bucket.
  EXPECT_EQ(uhset_union_MvrEntityTable(copy.get(), Table(uhash_copy_as_set_MvrEntityTable(full.get())).get()), 0);
  // The first key put again finds occupancy 3 in 4 buckets and moves the table to 8, although the
  // same table is still being read as the source.
  EXPECT_EQ(uhset_union_MvrEntityTable(full.get(), full.get()), 0);
  EXPECT_EQ(layout(full.get()), layout(copy.get()));
  EXPECT_EQ(full->bucket_count, 8u);
  expect_consistent(full.get());

  Table sparse = set_of({1, 2, 3, 4});  // 8 buckets; a request for 2 keys shrinks it to 4
  uhset_remove_MvrEntityTable(sparse.get(), 3, nullptr);
  uhset_remove_MvrEntityTable(sparse.get(), 4, nullptr);
  Table separate(uhash_copy_as_set_MvrEntityTable(sparse.get()));
  const uint32_t b1 = uhash_get_MvrEntityTable(sparse.get(), 1);
  // The two keys must be neighbours, as the self-insertion below reads two handles starting at the
  // bucket of key 1.
  ASSERT_EQ(uhash_get_MvrEntityTable(sparse.get(), 2), b1 + 1);
  const MvrEntityPtr keys[] = {1, 2};
  EXPECT_EQ(uhset_insert_all_MvrEntityTable(separate.get(), keys, 2), 0);
  // The source points into the set's own key array, which the shrink from 8 to 4 buckets
  // rearranges before the keys are inserted.
  EXPECT_EQ(uhset_insert_all_MvrEntityTable(sparse.get(), &sparse->keys[b1], 2), 0);
  EXPECT_EQ(layout(sparse.get()), layout(separate.get()));
  EXPECT_EQ(sparse->bucket_count, 4u);
  expect_consistent(sparse.get());
}

// The fourth key has taken the first set to 8 buckets, with 1 to 4 each in their own. Intersecting
// marks the keys to drop and does not rebuild, so the survivors 2 and 4 keep their buckets.
TEST(EntitySet, IntersectMarksKeysMissingFromTheSecondSet) {
  Table a = set_of({1, 2, 3, 4});
  Table b = set_of({2, 4, 9});
  const uint32_t buckets = a->bucket_count;
  uhset_intersect_MvrEntityTable(a.get(), b.get());
  EXPECT_EQ(layout(a.get()), ". x 2 x 4 . . .");
  EXPECT_EQ(a->bucket_count, buckets);
  EXPECT_EQ(b->count, 3u);

  Table none = new_set();
  // No key survives against a set without buckets, but the first set keeps its size.
  uhset_intersect_MvrEntityTable(a.get(), none.get());
  EXPECT_EQ(a->count, 0u);
  EXPECT_EQ(a->bucket_count, buckets);
}

// Set and map calls work on the same record, so a set call may be used on a map: inserting the
// present key 2 again must not clear its value.
TEST(EntitySet, SetOperationsLeaveAMapsValuesAlone) {
  Table m = new_map();
  uhmap_add_MvrEntityTable(m.get(), 1, ptr(10), nullptr);
  uhmap_add_MvrEntityTable(m.get(), 2, ptr(20), nullptr);
  Table keep = set_of({2});
  uhset_intersect_MvrEntityTable(m.get(), keep.get());
  EXPECT_EQ(uhset_insert_MvrEntityTable(m.get(), 2, nullptr), 0);
  EXPECT_EQ(uhmap_get_MvrEntityTable(m.get(), 2, nullptr), ptr(20));
  EXPECT_EQ(uhmap_get_MvrEntityTable(m.get(), 1, nullptr), nullptr);
}

// ---- copies -----------------------------------------------------------------

TEST(EntityTableCopy, CopiesKeepTheBucketLayout) {
  Table m = new_map();
  // 3, 7 and 11 fill 4 buckets to the bound, so adding 1 doubles the table and gives ". 1 . 11 3 .
  // . 7". Removing 7 then leaves a mark in the last bucket for the copies to carry over.
  for (MvrEntityPtr k : {3, 7, 11, 1}) uhmap_add_MvrEntityTable(m.get(), k, ptr(k * 10), nullptr);
  uhmap_remove_MvrEntityTable(m.get(), 7, nullptr, nullptr);

  Table copy(uhash_copy_MvrEntityTable(m.get()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(layout(copy.get()), layout(m.get()));
  EXPECT_EQ(copy->occupied, m->occupied);
  EXPECT_EQ(copy->count, m->count);
  ASSERT_NE(copy->values, nullptr);
  EXPECT_EQ(uhmap_get_MvrEntityTable(copy.get(), 11, nullptr), ptr(110));

  // Copying as a set takes over buckets and marks but leaves the value array null, even when the
  // source is a map.
  Table as_set(uhash_copy_as_set_MvrEntityTable(m.get()));
  ASSERT_NE(as_set, nullptr);
  EXPECT_EQ(layout(as_set.get()), layout(m.get()));
  EXPECT_EQ(as_set->values, nullptr);

  // The copies are independent of the source.
  uhmap_set_MvrEntityTable(copy.get(), 11, ptr(1), nullptr);
  uhset_insert_MvrEntityTable(as_set.get(), 50, nullptr);
  EXPECT_EQ(uhmap_get_MvrEntityTable(m.get(), 11, nullptr), ptr(110));
  EXPECT_EQ(uhash_get_MvrEntityTable(m.get(), 50), MVR_NOT_FOUND);

  Table set_copy(uhash_copy_MvrEntityTable(as_set.get()));
  EXPECT_EQ(set_copy->values, nullptr);
  EXPECT_EQ(keys_of(set_copy.get()), keys_of(as_set.get()));
}

// Both copy functions must return a usable empty table here and not null, since null is how they
// report exhausted memory.
TEST(EntityTableCopy, TableWithoutBucketsCopiesToAnEmptyTable) {
  Table s = new_set();
  for (auto copy_fn : {uhash_copy_MvrEntityTable, uhash_copy_as_set_MvrEntityTable}) {
    Table copy(copy_fn(s.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->bucket_count, 0u);
    EXPECT_EQ(copy->keys, nullptr);
    EXPECT_EQ(uhset_insert_MvrEntityTable(copy.get(), 1, nullptr), 1);
  }
}

// ---- exhausted memory -----------------------------------------------------

using mvr::test::FailAllocation;

// Runs `act` on a fresh fixture with the k-th allocation failing, for every k
// until an attempt needs fewer than k + 1 allocations; `check` sees the
// fixture, the result and whether the failure fired. Returns the number of
// failing attempts.
template <class Make, class Act, class Check>
int for_each_failure(Make make, Act act, Check check) {
  // The fixture is made before the failure is armed, so k counts only the allocations of the
  // action itself. Attempts 0 to k - 1 have failed by the time one gets through, which makes k the
  // number of failures.
  for (int64_t k = 0;; ++k) {
    Table t = make();
    bool fired;
    int32_t result;
    {
      // The inner scope ends the failure before the check runs, so the check works with ordinary
      // allocation again. Whether it fired is read while the object still exists.
      FailAllocation fail(k);
      result = act(t.get());
      fired = fail.fired();
    }
    check(t.get(), result, fired);
    if (!fired) return static_cast<int>(k);
  }
}

// Three keys in 4 buckets stand at the bound, so the next put has to grow. 19 and 27 share home
// bucket 3, which makes the layout sensitive to a rehash that was begun and not finished.
Table three_key_map() {
  Table m = new_map();
  for (MvrEntityPtr k : {19, 27, 20}) uhmap_add_MvrEntityTable(m.get(), k, ptr(k), nullptr);
  return m;
}

// Whichever of the growth's allocations fails, the table must still read as 4 buckets with the old
// layout and values. That requires the allocations to come before the first key is moved, and an
// array that was already lengthened must do no harm.
TEST(EntityTableMemory, FailedGrowthLeavesTheContentsIntact) {
  const std::string before = layout(three_key_map().get());
  int failures = for_each_failure(
      three_key_map,
      [](MvrEntityTable *m) {
        uint32_t index = 0;
        int32_t code = uhash_put_MvrEntityTable(m, 5, &index);
        if (code < 0) EXPECT_EQ(index, MVR_NOT_FOUND);
        return code;
      },
      [&](MvrEntityTable *m, int32_t code, bool fired) {
        if (fired) {
          EXPECT_EQ(code, -1);
          EXPECT_EQ(m->bucket_count, 4u);
          EXPECT_EQ(layout(m), before);
          EXPECT_EQ(m->occupied, 3u);
          for (MvrEntityPtr k : {19, 27, 20}) EXPECT_EQ(uhmap_get_MvrEntityTable(m, k, nullptr), ptr(k));
        } else {
          EXPECT_EQ(code, 1);
          EXPECT_EQ(m->bucket_count, 8u);
        }
        expect_consistent(m);
      });
  EXPECT_EQ(failures, 3);  // flags, keys, values
}

// Here the rehash comes before the arrays are cut down, the reverse of growth. Two keys in 64
// buckets are asked to fit into 4, where they land in buckets 1 and 2.
TEST(EntityTableMemory, FailedShrinkingReallocationKeepsTheLongerArrays) {
  auto make = [] {
    Table m = new_map();
    uhash_resize_MvrEntityTable(m.get(), 64);
    for (MvrEntityPtr k : {1, 2}) uhmap_add_MvrEntityTable(m.get(), k, ptr(k), nullptr);
    return m;
  };
  for_each_failure(
      make, [](MvrEntityTable *m) { return uhash_resize_MvrEntityTable(m, 4); },
      [](MvrEntityTable *m, int32_t code, bool fired) {
        // Only the new flag words are needed: cutting the arrays down may fail.
        bool flags_failed = fired && m->bucket_count == 64;
        // A failure that leaves 64 buckets hit the flag words and returns -1 with nothing changed.
        // A later one hit the trimming, when the rebuild was already done, so the call still
        // reports 0 with 4 buckets.
        EXPECT_EQ(code, flags_failed ? -1 : 0);
        if (!flags_failed) EXPECT_EQ(layout(m), ". 1 2 .");
        EXPECT_EQ(uhmap_get_MvrEntityTable(m, 2, nullptr), ptr(2));
        expect_consistent(m);
      });
}

// An allocation or copy that fails halfway must return null and not a partly built table, so each
// allocation is made to fail in turn.
TEST(EntityTableMemory, AllocationsAndCopiesReturnNullWithoutLeaking) {
  {
    mvr::test::FailAllAllocations fail;
    EXPECT_EQ(uhset_alloc_MvrEntityTable(), nullptr);
  }
  int map_failures = mvr::test::for_each_allocation_failure([](auto fired) {
    Table m(uhmap_alloc_MvrEntityTable());
    EXPECT_EQ(m == nullptr, fired());
  });
  EXPECT_EQ(map_failures, 4);  // record, flags, keys, values

  Table source = three_key_map();
  // Removing 27 gives the source a mark, so the layout comparison below covers marks and not just
  // live keys.
  uhmap_remove_MvrEntityTable(source.get(), 27, nullptr, nullptr);
  for (auto copy_fn : {uhash_copy_MvrEntityTable, uhash_copy_as_set_MvrEntityTable}) {
    mvr::test::for_each_allocation_failure([&](auto fired) {
      Table copy(copy_fn(source.get()));
      if (fired()) {
        EXPECT_EQ(copy, nullptr);
      } else {
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(layout(copy.get()), layout(source.get()));
      }
    });
  }
}

// Neither operation rolls back. On failure it returns -1 and keeps the keys added so far, so the
// set then lies somewhere between its old contents and the full union, and a caller must not take
// it as unchanged.
TEST(EntityTableMemory, SetAlgebraStopsAtTheFirstFailureKeepingWhatWasAdded) {
  std::vector<MvrEntityPtr> keys;
  for (MvrEntityPtr k = 100; k < 140; ++k) keys.push_back(k);
  Table source = new_set();
  uhset_insert_all_MvrEntityTable(source.get(), keys.data(), static_cast<uint32_t>(keys.size()));
  const std::set<MvrEntityPtr> all(keys.begin(), keys.end());

  auto check = [&](MvrEntityTable *s, int32_t code, bool fired) {
    EXPECT_EQ(code, fired ? -1 : 0);
    std::set<MvrEntityPtr> got = keys_of(s);
    // Handle 1 is not among 100 to 139, so erasing it proves that the old key survived and leaves
    // just the added keys for the comparison.
    EXPECT_EQ(got.erase(1), 1u);  // the fixture's own key
    EXPECT_TRUE(std::includes(all.begin(), all.end(), got.begin(), got.end()));
    if (!fired) EXPECT_EQ(got, all);
    expect_consistent(s);
  };
  auto make = [] { return set_of({1}); };
  for_each_failure(make, [&](MvrEntityTable *s) { return uhset_union_MvrEntityTable(s, source.get()); }, check);
  for_each_failure(
      make,
      [&](MvrEntityTable *s) {
        int32_t code = uhset_insert_all_MvrEntityTable(s, keys.data(), static_cast<uint32_t>(keys.size()));
        // Insert-all returns 1 when it added a key, while union returns 0 on success; mapping 1 to
        // 0 lets one check serve both.
        return code == 1 ? 0 : code;
      },
      check);
  // The source must still hold its 40 keys after the repeated unions, failed ones included.
  EXPECT_EQ(source->count, keys.size());
}

}  // namespace
