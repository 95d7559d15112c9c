// Compatibility as the terminology sees it, for tests of contraction: two
// descriptions hold together when their conjunction, unfolded and
// normalized against the knowledge base, is satisfiable. Structural
// compatibility alone misses the names whose definitions clash.
#pragma once

#include "marvolt.h"
#include "support/random_sem_desc.h"

namespace mvr::test {

inline bool holds_with(MvrKb *kb, const MvrSemDesc *keep, const MvrSemDesc *supply) {
  SemDescPtr both(mvr_sem_desc_copy(keep));
  mvr_sem_desc_add(both.get(), supply);
  return mvr_kb_sem_desc_normalize(kb, both.get());
}

}  // namespace mvr::test
