// One-word summaries of handle vectors, for the membership tests of the
// matchmaking inferences, which would otherwise search a vector linearly: a
// handle whose bit is clear in the summary is not in the vector.
#pragma once

#include <cstdint>

#include "containers/vector.h"
#include "marvolt.h"

namespace mvr {

// The bit of handle h among 64, from the top bits of a multiplicative hash.
inline uint32_t handle_bit_index(MvrEntityPtr h) { return static_cast<uint32_t>((h * 0x9E3779B97F4A7C15u) >> 58); }
inline uint64_t handle_bit(MvrEntityPtr h) { return uint64_t{1} << handle_bit_index(h); }

// Membership in a non-null handle vector, summarized once: most absent
// handles cost one test instead of a search.
class HandleSet {
 public:
  explicit HandleSet(const MvrEntityPtrVector *v) : v_(v) {
    for (uint32_t i = 0; i < v->count; ++i) mask_ |= handle_bit(v->storage[i]);
  }

  bool contains(MvrEntityPtr h) const {
    return (mask_ & handle_bit(h)) && Vector<MvrEntityPtrVector>::index_of(v_, h) != MVR_NOT_FOUND;
  }

 private:
  const MvrEntityPtrVector *v_;
  uint64_t mask_ = 0;
};

}  // namespace mvr
