// The generic growable vector behind the three exported vector families.
//
// One implementation, parameterized by the C vector record and a small traits
// struct giving the element type and the equality the searches use.
#pragma once

#include <cstdint>
#include <cstring>

#include "containers/alloc.h"
#include "containers/bits.h"
#include "marvolt.h"

namespace mvr {

// Null-safe reads of a vector record: components a description lacks are null.
template <class V>
uint32_t count_of(const V *v) {
  return v ? v->count : 0;
}

template <class V>
bool has_some(const V *v) {
  return v && v->count > 0;
}

// Declared without a body: using Vector with a record that has no specialization fails to compile.
template <class V>
struct VectorTraits;

template <>
struct VectorTraits<MvrEntityPtrVector> {
  using T = MvrEntityPtr;
  static bool equal(T a, T b) { return a == b; }
};

template <>
struct VectorTraits<MvrCardinalityRoleVector> {
  using T = MvrCardinalityRole;
  static bool equal(T a, T b) { return a.role == b.role && a.cardinality == b.cardinality; }
};

template <>
struct VectorTraits<MvrUniversalRoleVector> {
  using T = MvrUniversalRole;
  // The filler comparison runs only once the roles match, which spares linear searches that call
  // for elements with other roles.
  static bool equal(T a, T b) { return a.role == b.role && mvr_sem_desc_equals(a.filler, b.filler); }
};

// Static operations on a plain C record of storage, count and capacity, where count stays within
// capacity and slots past count hold nothing meaningful. An all-zero record is a valid empty
// vector. Operations that may allocate and return int32_t give 0 for success and 1 for failure.
template <class V>
struct Vector {
  using T = typename VectorTraits<V>::T;
  static bool equal(const T &a, const T &b) { return VectorTraits<V>::equal(a, b); }

  static V *alloc() { return static_cast<V *>(mem_calloc(1, sizeof(V))); }

  static void free(V *v) {
    if (!v) return;
    // Storage is released only when capacity is nonzero. Whatever the elements point to is left
    // alone, so owners of such data must release it first.
    if (v->capacity) mem_free(v->storage);
    mem_free(v);
  }

  // Reallocates storage to exactly `capacity` slots (capacity > 0).
  static bool set_capacity(V *v, uint32_t capacity) {
    // The fields change only after the reallocation succeeds, so a failure leaves the vector as it
    // was.
    void *p = mem_realloc(v->storage, sizeof(T) * static_cast<size_t>(capacity));
    if (!p) return false;
    v->storage = static_cast<T *>(p);
    v->capacity = capacity;
    return true;
  }

  static bool grow_for_one(V *v) {
    if (v->count < v->capacity) return true;
    // Capacity goes 0, 2, 4, 8 and so on. Stopping at kMaxPow2 keeps the doubling from wrapping
    // around in 32 bits.
    if (v->capacity >= kMaxPow2) return false;
    return set_capacity(v, v->capacity ? v->capacity * 2 : 2);
  }

  static int32_t reserve(V *v, uint32_t n) {
    if (v->capacity >= n) return 0;
    // Tested before rounding up, as no larger power of two fits in 32 bits. A request for 5 slots
    // yields 8.
    if (n > kMaxPow2) return 1;
    return set_capacity(v, next_pow2(n)) ? 0 : 1;
  }

  static int32_t shrink(V *v) {
    // Handled apart because set_capacity needs a capacity above zero.
    if (v->count == 0) {
      if (v->capacity) mem_free(v->storage);
      v->storage = nullptr;
      v->capacity = 0;
      return 0;
    }
    uint32_t want = next_pow2(v->count);
    // Keeps shrink from growing: 5 elements in 16 slots go to 8, but 5 in 6 slots stay, since the
    // rounded size would be 8.
    if (want >= v->capacity) return 0;
    return set_capacity(v, want) ? 0 : 1;
  }

  // Taking x by value lets a caller push an element of this same vector even when growing moves
  // the storage.
  static int32_t push(V *v, T x) {
    if (!grow_for_one(v)) return 1;
    v->storage[v->count++] = x;
    return 0;
  }

  // Requires i to be at most count; i equal to count appends.
  static int32_t insert_at(V *v, uint32_t i, T x) {
    if (!grow_for_one(v)) return 1;
    if (i < v->count) std::memmove(&v->storage[i + 1], &v->storage[i], sizeof(T) * (v->count - i));
    v->storage[i] = x;
    ++v->count;
    return 0;
  }

  static int32_t append_array(V *v, const T *array, uint32_t n) {
    if (n == 0 || !array) return 0;
    // Written as a subtraction because count + n could wrap around.
    if (n > kMaxPow2 - v->count) return 1;
    // The array may be part of v's own storage, which growing moves.
    const auto at = reinterpret_cast<uintptr_t>(array), base = reinterpret_cast<uintptr_t>(v->storage);
    // Decided before reserve, which may replace the storage that base refers to.
    const bool inside = at >= base && at < base + sizeof(T) * v->capacity;
    if (reserve(v, v->count + n)) return 1;
    if (inside) [[unlikely]]
      array = v->storage + (at - base) / sizeof(T);
    std::memmove(&v->storage[v->count], array, sizeof(T) * n);
    v->count += n;
    return 0;
  }

  // Requires a non-empty vector, since count is decremented without a check.
  static T pop(V *v) { return v->storage[--v->count]; }

  static T remove_at(V *v, uint32_t i) {
    T taken = v->storage[i];
    if (i + 1 < v->count) std::memmove(&v->storage[i], &v->storage[i + 1], sizeof(T) * (v->count - i - 1));
    --v->count;
    return taken;
  }

  static bool remove(V *v, const T &x) {
    // The search is over before remove_at shifts anything, so x may refer to an element of v.
    // Later duplicates stay.
    uint32_t i = index_of(v, x);
    if (i == MVR_NOT_FOUND) return false;
    remove_at(v, i);
    return true;
  }

  static void remove_all(V *v) { v->count = 0; }

  static void reverse(V *v) {
    for (uint32_t i = 0; i < v->count / 2; ++i) {
      T tmp = v->storage[i];
      v->storage[i] = v->storage[v->count - 1 - i];
      v->storage[v->count - 1 - i] = tmp;
    }
  }

  // Copies elements bitwise, so pointers inside them are shared with the source. Capacity follows
  // src's count, not its capacity.
  static V *copy(const V *src) {
    V *r = alloc();
    if (!r || src->count == 0 || !src->storage) return r;
    if (reserve(r, src->count)) {
      free(r);
      return nullptr;
    }
    std::memcpy(r->storage, src->storage, sizeof(T) * src->count);
    r->count = src->count;
    return r;
  }

  static V *deep_copy(const V *src, T (*copy_element)(T)) {
    V *r = alloc();
    if (!r) return nullptr;
    if (reserve(r, src->count)) {
      free(r);
      return nullptr;
    }
    for (uint32_t i = 0; i < src->count; ++i) r->storage[i] = copy_element(src->storage[i]);
    r->count = src->count;
    return r;
  }

  // The array may overlap v's storage.
  static void copy_to_array(const V *v, T *array) {
    if (v->count) std::memmove(array, v->storage, sizeof(T) * v->count);
  }

  static uint32_t index_of(const V *v, const T &x) {
    for (uint32_t i = 0; i < v->count; ++i)
      if (equal(v->storage[i], x)) return i;
    return MVR_NOT_FOUND;
  }

  static uint32_t index_of_reverse(const V *v, const T &x) {
    // Comparing before decrementing lets the unsigned index reach 0 and skips the loop for an
    // empty vector.
    for (uint32_t i = v->count; i-- > 0;)
      if (equal(v->storage[i], x)) return i;
    return MVR_NOT_FOUND;
  }

  // Multiplicity does not matter: a vector holding x once contains all of one holding x twice. An
  // empty w gives true.
  static bool contains_all(const V *v, const V *w) {
    if (v == w) return true;
    for (uint32_t i = 0; i < w->count; ++i)
      if (index_of(v, w->storage[i]) == MVR_NOT_FOUND) return false;
    return true;
  }

  static bool contains_any(const V *v, const V *w) {
    if (v == w) return true;
    for (uint32_t i = 0; i < w->count; ++i)
      if (index_of(v, w->storage[i]) != MVR_NOT_FOUND) return true;
    return false;
  }

  // Order counts here, unlike in contains_all.
  static bool equals(const V *v, const V *w) {
    if (v == w) return true;
    if (v->count != w->count) return false;
    for (uint32_t i = 0; i < v->count; ++i)
      if (!equal(v->storage[i], w->storage[i])) return false;
    return true;
  }
};

// Operations that exist for entity handles only.
struct HandleVector {
  using V = MvrEntityPtrVector;

  static uint32_t index_of_min(const V *v);
  static uint32_t index_of_max(const V *v);
  // Needs ascending order and gives the first position not below x: in 2, 4, 4, 7 the answer is 1
  // for 4 and 4 (the count) for 8.
  static uint32_t insertion_index_sorted(const V *v, MvrEntityPtr x);
  static uint32_t index_of_sorted(const V *v, MvrEntityPtr x);
  // The range is start plus a length, not an end index, and must lie within count.
  static void sort_range(V *v, uint32_t start, uint32_t n);
};

}  // namespace mvr
