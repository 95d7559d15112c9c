// Small bit helpers shared by the containers.
#pragma once

#include <cstdint>

namespace mvr {

// The smallest power of two not below n, by filling in every bit below the
// highest set bit of n - 1 and adding one, on 32 bits (1 gives 1, 5 gives 8).
// 0 gives 0 and anything above 2^31 wraps to 0, so callers bound n first.
inline uint32_t next_pow2(uint32_t n) {
  uint32_t x = n - 1;
  x |= x >> 1;
  x |= x >> 2;
  x |= x >> 4;
  x |= x >> 8;
  x |= x >> 16;
  return x + 1;
}

constexpr uint32_t kMaxPow2 = 0x80000000u;  // the largest supported capacity

}  // namespace mvr
