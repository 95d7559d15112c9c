// Walks over the knowledge base's maps in bucket order, the order of every
// list and callback the queries report.
#pragma once

#include "containers/entity_table.h"
#include "kb/kb.h"

namespace mvr {

// Calls visit(handle, value) for each live bucket from index 0 up, with the
// bucket count taken at the start; stops after the first visit that returns
// false.
template <class Visit>
void walk_map(const MvrEntityTable *map, Visit visit) {
  const uint32_t buckets = map->bucket_count;
  for (uint32_t i = 0; i < buckets; ++i)
    if (EntityTable::is_live(map, i) && !visit(map->keys[i], map->values[i])) return;
}

inline bool type_matches(const void *individual_entry, uint8_t mask) {
  return (static_cast<const MvrIndividualEntry *>(individual_entry)->type & mask) != 0;
}

inline uint8_t type_of(const void *individual_entry) {
  return static_cast<const MvrIndividualEntry *>(individual_entry)->type;
}

}  // namespace mvr
