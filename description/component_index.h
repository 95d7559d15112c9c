// Lookups by handle or role in one component of a description, for a call
// that makes many of them against the same component. Up to a few hundred
// (lookups x component size) pairs each lookup searches the component, as the
// single lookups do; above, a table from each key to its first element is
// built once and freed with the index. When memory for the table runs out the
// lookups search the component instead, with the same answers.
#pragma once

#include <cstdint>

#include "containers/entity_table.h"
#include "containers/vector.h"
#include "marvolt.h"

namespace mvr {

inline MvrEntityPtr key_of(const MvrEntityPtr &h) { return h; }
inline MvrEntityPtr key_of(const MvrCardinalityRole &r) { return r.role; }
inline MvrEntityPtr key_of(const MvrUniversalRole &u) { return u.role; }

template <class V>
class ComponentIndex {
 public:
  using T = typename VectorTraits<V>::T;
  // Searches up to this many compared pairs: a table costs allocations and a
  // hash per element, which small components never repay.
  static constexpr uint64_t kSearchedPairs = 512;

  ComponentIndex(const V *v, uint32_t lookups) : v_(v), n_(count_of(v)) {
    if (uint64_t{n_} * lookups > kSearchedPairs) [[unlikely]]
      build();
  }
  ~ComponentIndex() {
    if (table_) [[unlikely]]
      uhash_free_MvrEntityTable(table_);
  }
  ComponentIndex(const ComponentIndex &) = delete;
  ComponentIndex &operator=(const ComponentIndex &) = delete;

  // The first element with the key, or null.
  const T *find(MvrEntityPtr key) const {
    if (table_) [[unlikely]] {
      uint32_t at = EntityTable::find(table_, key);
      return at == MVR_NOT_FOUND ? nullptr : static_cast<const T *>(table_->values[at]);
    }
    for (uint32_t i = 0; i < n_; ++i)
      if (key_of(v_->storage[i]) == key) return &v_->storage[i];
    return nullptr;
  }

 private:
  void build() {
    if (n_ > 0x20000000u) return;
    MvrEntityTable *t = uhmap_alloc_MvrEntityTable();
    bool ok = t && uhash_resize_MvrEntityTable(t, n_ + n_ / 2 + 1) == 0;
    for (uint32_t i = 0; ok && i < n_; ++i) {
      uint32_t at;
      int32_t code = EntityTable::put(t, key_of(v_->storage[i]), &at);
      if (code < 0)
        ok = false;
      else if (code > 0)  // a repeated key keeps its first element
        t->values[at] = const_cast<T *>(&v_->storage[i]);
    }
    if (ok)
      table_ = t;
    else
      uhash_free_MvrEntityTable(t);
  }

  const V *v_;
  uint32_t n_;
  MvrEntityTable *table_ = nullptr;
};

}  // namespace mvr
