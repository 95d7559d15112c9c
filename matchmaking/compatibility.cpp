// Compatibility of two descriptions in normal form: whether their conjunction
// is free of a clash, decided structurally and without allocating.
#include "containers/vector.h"
#include "matchmaking/handle_summary.h"
#include "matchmaking/matchmaking.h"

bool mvr_sem_desc_negation_compatible(const MvrSemDesc *x, const MvrSemDesc *y) {
  const MvrEntityPtrVector *negs = mvr_sem_desc_get_negs(y);
  if (!negs || negs->count == 0) return true;
  const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(x);
  if (!atoms) return true;
  mvr::HandleSet negated(negs);
  for (uint32_t i = 0; i < atoms->count; ++i)
    if (negated.contains(atoms->storage[i])) return false;
  return true;
}

bool mvr_sem_desc_cardinality_compatible(const MvrSemDesc *x, const MvrSemDesc *y) {
  const MvrCardinalityRoleVector *lts = mvr_sem_desc_get_lts(y);
  if (!lts || lts->count == 0) return true;
  const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(x);
  if (!gts) return true;
  for (uint32_t i = 0; i < gts->count; ++i) {
    MvrCardinalityRole at_least = gts->storage[i];
    if (mvr::number_of_role(lts, at_least.role, MVR_UNBOUNDED) < at_least.cardinality) return false;
  }
  return true;
}

bool mvr_sem_desc_is_compatible(const MvrSemDesc *first, const MvrSemDesc *second, MvrEntityPtr bottom) {
  // A second description in bottom form matches only another bottom form. A
  // first one in bottom form has no constituent the clash tests can meet, so
  // it passes them (callers that need satisfiability test it themselves).
  if (mvr_sem_desc_is_bottom(second, bottom)) return mvr_sem_desc_is_bottom(first, bottom);
  if (!mvr_sem_desc_negation_compatible(first, second) || !mvr_sem_desc_negation_compatible(second, first) ||
      !mvr_sem_desc_cardinality_compatible(first, second) || !mvr_sem_desc_cardinality_compatible(second, first))
    return false;
  return mvr_sem_desc_fillers_compatible(first, second, bottom);
}

bool mvr_sem_desc_fillers_compatible(const MvrSemDesc *first, const MvrSemDesc *second, MvrEntityPtr bottom) {
  const MvrUniversalRoleVector *first_uvs = mvr_sem_desc_get_uvs(first);
  if (!first_uvs || first_uvs->count == 0) return true;
  const MvrUniversalRoleVector *second_uvs = mvr_sem_desc_get_uvs(second);
  if (!second_uvs) return true;
  const MvrCardinalityRoleVector *first_gts = mvr_sem_desc_get_gts(first);
  const MvrCardinalityRoleVector *second_gts = mvr_sem_desc_get_gts(second);
  // Two fillers on one role can clash only if some R-successor must exist.
  for (uint32_t i = 0; i < second_uvs->count; ++i) {
    MvrUniversalRole restriction = second_uvs->storage[i];
    if (mvr::number_of_role(second_gts, restriction.role, 0) == 0 &&
        mvr::number_of_role(first_gts, restriction.role, 0) == 0)
      continue;
    const MvrSemDesc *first_filler = mvr::filler_of_role(first_uvs, restriction.role);
    if (first_filler && !mvr_sem_desc_is_compatible(first_filler, restriction.filler, bottom)) return false;
  }
  return true;
}
