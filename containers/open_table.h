// The generic open-addressing hash table behind the entity tables, the
// subsumption cache and the taxonomy's node sets.
//
// One scheme, parameterized by a traits struct:
//
//   struct MyTraits {
//     using Table = MyRecord;              // bucket_count, occupied, count, flags, keys[, values]
//     using Key = ...;                     // element type of `keys`
//     using Value = ...;                   // element type of `values`, NoValue if none
//     static constexpr bool kHasValues = ...;  // whether the record has a `values` field
//     static uint32_t hash(const Key &);
//     static bool equal(const Key &, const Key &);
//   };
//
// Buckets keep their state in flag words, two bits per bucket and sixteen
// buckets per 32-bit word: the deleted bit (1) and the empty bit (2). Collisions
// are resolved by triangular probing (offsets 0, 1, 3, 6, ... from the home
// bucket), which visits every bucket of a power-of-two table. The occupied count
// (live keys plus deletion marks) stays at or below U(bucket_count), so some
// bucket is always empty and every probe walk ends. When a record has a
// `values` field, a null `values` means the table holds keys only.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "containers/alloc.h"
#include "containers/bits.h"
#include "marvolt.h"

namespace mvr {

// The value type of a table that stores keys only.
struct NoValue {};

// Two state bits per bucket in an array of 32-bit words.
struct BucketFlags {
  static constexpr uint32_t kLive = 0;
  static constexpr uint32_t kDeleted = 1;
  static constexpr uint32_t kEmpty = 2;
  static constexpr uint8_t kFreshByte = 0xAA;  // every bucket empty, none deleted

  static uint32_t word_count(uint32_t buckets) { return buckets < 16 ? 1 : buckets / 16; }
  static uint32_t shift(uint32_t i) { return (i & 15) * 2; }
  static uint32_t state(const uint32_t *flags, uint32_t i) { return (flags[i >> 4] >> shift(i)) & 3; }
  static bool is_live(const uint32_t *flags, uint32_t i) { return state(flags, i) == kLive; }
  static bool is_empty(const uint32_t *flags, uint32_t i) { return (flags[i >> 4] >> shift(i)) & kEmpty; }
  static void make_live(uint32_t *flags, uint32_t i) { flags[i >> 4] &= ~(3u << shift(i)); }
  static void mark_deleted(uint32_t *flags, uint32_t i) {
    flags[i >> 4] = (flags[i >> 4] & ~(3u << shift(i))) | (kDeleted << shift(i));
  }
  static void reset(uint32_t *flags, uint32_t buckets) {
    std::memset(flags, kFreshByte, sizeof(uint32_t) * word_count(buckets));
  }
  // Fresh flag words for `buckets` buckets, or null.
  static uint32_t *alloc(uint32_t buckets) {
    auto *flags = static_cast<uint32_t *>(mem_alloc(sizeof(uint32_t) * word_count(buckets)));
    if (flags) reset(flags, buckets);
    return flags;
  }
};

// The most buckets a table of `buckets` buckets may occupy before it is rebuilt.
inline uint32_t table_upper_bound(uint32_t buckets) { return static_cast<uint32_t>(buckets * 0.77 + 0.5); }

template <class Traits>
struct OpenTable {
  using Table = typename Traits::Table;
  using Key = typename Traits::Key;
  using Value = typename Traits::Value;
  using Flags = BucketFlags;
  static constexpr bool kHasValues = Traits::kHasValues;

  // ---- queries -------------------------------------------------------------

  static bool is_live(const Table *t, uint32_t i) { return Flags::is_live(t->flags, i); }

  static bool has_values(const Table *t) {
    if constexpr (kHasValues)
      return t->values != nullptr;
    else
      return false;
  }

  // Bucket of `key`, or MVR_NOT_FOUND.
  static uint32_t find(const Table *t, const Key &key) {
    uint32_t n = t->bucket_count;
    if (n == 0) [[unlikely]]
      return MVR_NOT_FOUND;
    const uint32_t mask = n - 1;
    const uint32_t home = Traits::hash(key) & mask;
    const uint32_t *flags = t->flags;
    const Key *keys = t->keys;
    uint32_t state = Flags::state(flags, home);
    // Most hits sit in their home bucket: test it before entering the walk.
    if (state == Flags::kLive && Traits::equal(keys[home], key)) [[likely]]
      return home;
    uint32_t i = home;
    for (uint32_t step = 1; state != Flags::kEmpty; ++step) {
      i = (i + step) & mask;
      if (i == home) [[unlikely]]
        return MVR_NOT_FOUND;
      state = Flags::state(flags, i);
      if (state == Flags::kLive && Traits::equal(keys[i], key)) return i;
    }
    return MVR_NOT_FOUND;
  }

  // ---- insertion -------------------------------------------------------------

  // Inserts `key`: 1 inserted, 0 already present, -1 the rebuild it needed
  // failed. `out` (may be null) receives the key's bucket, or MVR_NOT_FOUND.
  // A new bucket's value is left for the caller to store.
  static int32_t put(Table *t, const Key &key_ref, uint32_t *out) {
    // The key may live in the table's own key array (a set united with
    // itself), which the rebuild below moves: take it first.
    const Key key = key_ref;
    if (t->occupied >= table_upper_bound(t->bucket_count) && !rebuild_for_insertion(t)) [[unlikely]] {
      if (out) *out = MVR_NOT_FOUND;
      return -1;
    }
    uint32_t target = insertion_bucket(t, key);
    int32_t code = 0;
    uint32_t state = Flags::state(t->flags, target);
    if (state != Flags::kLive) {
      t->keys[target] = key;
      Flags::make_live(t->flags, target);
      ++t->count;
      if (state == Flags::kEmpty) ++t->occupied;
      code = 1;
    }
    if (out) *out = target;
    return code;
  }

  // ---- rebuild -------------------------------------------------------------

  // Rebuilds the table with the smallest power of two not below `request`
  // (at least 4) buckets: 0 done or nothing to do (the live keys would not
  // fit), -1 out of memory or a request above 2^31, with the table unchanged.
  static int32_t resize(Table *t, uint32_t request) {
    if (request > kMaxPow2) return -1;
    const uint32_t n = request <= 4 ? 4 : next_pow2(request);
    if (t->count >= table_upper_bound(n)) return 0;
    uint32_t *new_flags = Flags::alloc(n);
    if (!new_flags) return -1;
    const uint32_t old_n = t->bucket_count;
    if (old_n < n && !grow_arrays(t, n)) {
      mem_free(new_flags);
      return -1;
    }
    rehash_in_place(t, new_flags, old_n, n);
    if (old_n > n) shrink_arrays(t, n);
    mem_free(t->flags);
    t->flags = new_flags;
    t->bucket_count = n;
    t->occupied = t->count;
    return 0;
  }

  // ---- removal, clear, release -------------------------------------------------

  // Turns live bucket `i` (a bucket index of the table) into a deletion mark.
  static void erase(Table *t, uint32_t i) {
    if (!is_live(t, i)) return;
    Flags::mark_deleted(t->flags, i);
    --t->count;
  }

  static void clear(Table *t) {
    if (!t || !t->flags) return;
    Flags::reset(t->flags, t->bucket_count);
    t->count = 0;
    t->occupied = 0;
  }

  static void release_arrays(Table *t) {
    mem_free(t->flags);
    mem_free(t->keys);
    if constexpr (kHasValues) mem_free(t->values);
  }

  static void free(Table *t) {
    if (!t) return;
    release_arrays(t);
    mem_free(t);
  }

  // ---- copies ----------------------------------------------------------------

  // A new table with the same bucket layout; values are copied when asked and
  // present. A table without buckets copies to an empty record. Null when
  // memory runs out, with nothing leaked.
  static Table *copy(const Table *src, bool with_values) {
    auto *r = static_cast<Table *>(mem_calloc(1, sizeof(Table)));
    if (!r || src->bucket_count == 0) return r;
    const uint32_t n = src->bucket_count;
    r->flags = static_cast<uint32_t *>(duplicate(src->flags, sizeof(uint32_t) * Flags::word_count(n)));
    r->keys = static_cast<Key *>(duplicate(src->keys, sizeof(Key) * static_cast<size_t>(n)));
    bool ok = r->flags && r->keys;
    if constexpr (kHasValues) {
      if (ok && with_values && src->values) {
        r->values = static_cast<Value *>(duplicate(src->values, sizeof(Value) * static_cast<size_t>(n)));
        ok = r->values != nullptr;
      }
    }
    if (!ok) {
      free(r);
      return nullptr;
    }
    r->bucket_count = n;
    r->occupied = src->occupied;
    r->count = src->count;
    return r;
  }

 private:
  // Same size when deletion marks make up most of the occupancy, else double.
  static bool rebuild_for_insertion(Table *t) {
    const uint32_t n = t->bucket_count;
    const uint32_t request = t->count * 2 < n ? n - 1 : n + 1;
    return resize(t, request) == 0;
  }

  // The live bucket holding `key`, else the most recent deletion mark met on
  // the probe path, else the empty bucket that ends it.
  static uint32_t insertion_bucket(const Table *t, const Key &key) {
    const uint32_t mask = t->bucket_count - 1;
    const uint32_t *flags = t->flags;
    uint32_t i = Traits::hash(key) & mask;
    uint32_t mark = MVR_NOT_FOUND;
    for (uint32_t step = 1;; ++step) {
      uint32_t state = Flags::state(flags, i);
      if (state == Flags::kEmpty) return mark != MVR_NOT_FOUND ? mark : i;
      if (state == Flags::kDeleted)
        mark = i;
      else if (Traits::equal(t->keys[i], key))
        return i;
      i = (i + step) & mask;
    }
  }

  // First bucket on the probe path of `key` whose empty bit is set.
  static uint32_t first_empty(const uint32_t *flags, const Key &key, uint32_t mask) {
    uint32_t i = Traits::hash(key) & mask;
    for (uint32_t step = 1; !Flags::is_empty(flags, i); ++step) i = (i + step) & mask;
    return i;
  }

  // Moves every live entry to its place under `new_flags` (n buckets) inside
  // the same arrays, which already hold max(old_n, n) entries. An entry whose
  // new bucket still holds an unmoved entry swaps with it and the displaced
  // entry is placed next.
  static void rehash_in_place(Table *t, uint32_t *new_flags, uint32_t old_n, uint32_t n) {
    uint32_t *old_flags = t->flags;
    const uint32_t mask = n - 1;
    const bool values = has_values(t);
    for (uint32_t j = 0; j < old_n; ++j) {
      if (!Flags::is_live(old_flags, j)) continue;
      Key key = t->keys[j];
      Value value{};
      if constexpr (kHasValues)
        if (values) value = t->values[j];
      Flags::mark_deleted(old_flags, j);
      for (;;) {
        uint32_t b = first_empty(new_flags, key, mask);
        Flags::make_live(new_flags, b);
        if (b < old_n && Flags::is_live(old_flags, b)) {
          std::swap(key, t->keys[b]);
          if constexpr (kHasValues)
            if (values) std::swap(value, t->values[b]);
          Flags::mark_deleted(old_flags, b);
          continue;
        }
        t->keys[b] = key;
        if constexpr (kHasValues)
          if (values) t->values[b] = value;
        break;
      }
    }
  }

  static bool grow_arrays(Table *t, uint32_t n) {
    auto *keys = static_cast<Key *>(mem_realloc(t->keys, sizeof(Key) * static_cast<size_t>(n)));
    if (!keys) return false;
    t->keys = keys;
    if constexpr (kHasValues) {
      if (t->values) {
        auto *values = static_cast<Value *>(mem_realloc(t->values, sizeof(Value) * static_cast<size_t>(n)));
        if (!values) return false;
        t->values = values;
      }
    }
    return true;
  }

  // A failed shrinking reallocation keeps the longer array, which still works.
  static void shrink_arrays(Table *t, uint32_t n) {
    if (auto *keys = static_cast<Key *>(mem_realloc(t->keys, sizeof(Key) * static_cast<size_t>(n)))) t->keys = keys;
    if constexpr (kHasValues) {
      if (t->values) {
        auto *values = static_cast<Value *>(mem_realloc(t->values, sizeof(Value) * static_cast<size_t>(n)));
        if (values) t->values = values;
      }
    }
  }

  static void *duplicate(const void *src, size_t size) {
    void *p = mem_alloc(size);
    if (p) std::memcpy(p, src, size);
    return p;
  }
};

}  // namespace mvr
