// Size arithmetic for the owned-string constructors.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mvr {

// Bytes needed for `count` copies of a `piece_length`-character text plus the
// terminating NUL; false when that does not fit in a size_t.
inline bool repeated_text_size(uint64_t piece_length, uint32_t count, size_t *size) {
  uint64_t total;
  if (__builtin_mul_overflow(piece_length, static_cast<uint64_t>(count), &total)) return false;
  if (__builtin_add_overflow(total, uint64_t{1}, &total)) return false;
  if (total > SIZE_MAX) return false;
  *size = static_cast<size_t>(total);
  return true;
}

}  // namespace mvr
