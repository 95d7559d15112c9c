// The hash of an entity handle, shared by every table keyed by handles.
#pragma once

#include <cstdint>

#include "marvolt.h"

namespace mvr {

// Mixes the high bits of a handle into its low 32 bits; the tables use the
// low bits as the home bucket.
inline uint32_t handle_hash(MvrEntityPtr key) {
  return static_cast<uint32_t>((key >> 33) ^ (key << 11) ^ key);
}

}  // namespace mvr
