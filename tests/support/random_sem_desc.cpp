/*
 * Builds descriptions by recursion: a level gets its atoms, negated atoms and number restrictions,
 * then fillers drawn one level deeper, all from one generator, so the order of the draws decides
 * what a seed yields.
 */
#include "support/random_sem_desc.h"

namespace mvr::test {

void RandomSemDesc::fill(MvrSemDesc *d, uint32_t depth) {
  for (uint32_t i = below(shape_.max_per_kind + 1); i > 0; --i) {
    bool bottom = below(100) < shape_.bottom_percent;
    mvr_sem_desc_add_atom(d, bottom ? shape_.bottom : concept_handle());
  }
  for (uint32_t i = below(shape_.max_per_kind + 1); i > 0; --i) mvr_sem_desc_add_neg(d, concept_handle());
  for (uint32_t i = below(shape_.max_per_kind + 1); i > 0; --i)
    mvr_sem_desc_add_gt(d, role_handle(), below(shape_.max_cardinality + 1));
  for (uint32_t i = below(shape_.max_per_kind + 1); i > 0; --i)
    mvr_sem_desc_add_lt(d, role_handle(), below(shape_.max_cardinality + 1));
  if (depth >= shape_.max_depth) return;
  // The bound lacks the + 1 of the loops above: with max_per_kind 3 a level draws 0 to 2 fillers,
  // not 0 to 3.
  for (uint32_t i = below(shape_.max_per_kind); i > 0; --i) {
    SemDescPtr filler(mvr_sem_desc_alloc());
    fill(filler.get(), depth + 1);
    mvr_sem_desc_add_uv(d, role_handle(), filler.get());
  }
}

SemDescPtr RandomSemDesc::next() {
  SemDescPtr d(mvr_sem_desc_alloc());
  fill(d.get(), 0);
  return d;
}

SemDescPtr RandomSemDesc::next_normalized() {
  SemDescPtr d = next();
  mvr_sem_desc_normalize(d.get(), shape_.bottom);
  return d;
}

}  // namespace mvr::test
