// What the taxonomy iterations of the public interface report, collected in
// the order reported: one collector for every test that reads a taxonomy.
#pragma once

#include <vector>

#include "marvolt.h"

namespace mvr::test {

// Collects every handle an iteration reports and never asks it to stop.
inline MvrEntityIterator collecting(std::vector<MvrEntityPtr> *out) {
  return {out, [](void *context, MvrEntityPtr h) {
            static_cast<std::vector<MvrEntityPtr> *>(context)->push_back(h);
            return true;
          }};
}

// What a taxonomy walk (subsumers or subsumed, direct ones only) reports for c.
inline std::vector<MvrEntityPtr> reported(void (*walk)(MvrReasoner *, MvrEntityPtr, bool, const MvrEntityIterator *),
                                          MvrReasoner *r, MvrEntityPtr c) {
  std::vector<MvrEntityPtr> out;
  MvrEntityIterator it = collecting(&out);
  walk(r, c, false, &it);
  return out;
}

// The handles of c's node: its representative first, then its equivalents.
inline std::vector<MvrEntityPtr> reported_equivalents(MvrReasoner *r, MvrEntityPtr c) {
  std::vector<MvrEntityPtr> out;
  MvrEntityIterator it = collecting(&out);
  mvr_reasoner_iterate_equivalents(r, c, &it);
  return out;
}

}  // namespace mvr::test
