// How a description record is laid out in memory; private to description/.
#pragma once

#include <cstdint>

#include "marvolt.h"

namespace mvr {

// The inline table: the room right behind the record, at least one entry.
inline MvrSemDescComponent *inline_table(MvrSemDesc *d) { return reinterpret_cast<MvrSemDescComponent *>(d + 1); }
inline const MvrSemDescComponent *inline_table(const MvrSemDesc *d) {
  return reinterpret_cast<const MvrSemDescComponent *>(d + 1);
}

// A zeroed description record with inline room for `inline_entries` table
// entries (at least one); null when memory is exhausted.
MvrSemDesc *alloc_desc_record(uint32_t inline_entries);

}  // namespace mvr
