// The entity table as an instantiation of the generic open-addressing table,
// for engine code that wants the inline operations.
#pragma once

#include "containers/hash.h"
#include "containers/open_table.h"

namespace mvr {

struct EntityTableTraits {
  using Table = MvrEntityTable;
  using Key = MvrEntityPtr;
  using Value = void *;
  static constexpr bool kHasValues = true;
  static uint32_t hash(MvrEntityPtr key) { return handle_hash(key); }
  static bool equal(MvrEntityPtr a, MvrEntityPtr b) { return a == b; }
};

using EntityTable = OpenTable<EntityTableTraits>;

}  // namespace mvr
