// How a description record is laid out in memory; private to description/.
#pragma once

#include <cstdint>

#include "marvolt.h"

namespace mvr {

// The table lives right behind the record, with room for all five kinds, so
// creating or dropping a component never allocates or moves memory.
inline MvrSemDescComponent *inline_table(MvrSemDesc *d) { return reinterpret_cast<MvrSemDescComponent *>(d + 1); }
inline const MvrSemDescComponent *inline_table(const MvrSemDesc *d) {
  return reinterpret_cast<const MvrSemDescComponent *>(d + 1);
}

constexpr uint32_t kKindCount = 5;

// A zeroed description record with its table room; null when memory is
// exhausted.
MvrSemDesc *alloc_desc_record();

}  // namespace mvr
