// Abduction's result with its hypothesis owned by the test.
#pragma once

#include "marvolt.h"
#include "support/random_sem_desc.h"

namespace mvr::test {

struct Abduced {
  SemDescPtr hypothesis;
  double penalty;
};

inline Abduced abduce(const MvrSemDesc *supply, const MvrSemDesc *demand) {
  MvrAbductionResult r = mvr_sem_desc_abduce(supply, demand);
  return {SemDescPtr(r.hypothesis), r.penalty};
}

}  // namespace mvr::test
