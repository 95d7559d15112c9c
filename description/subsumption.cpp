// Structural subsumption: the subsumer C subsumes the subsumee D when every
// constituent of C is matched by a constituent of D at least as specific.
// Exact on normal forms; reads only. The lookups in D's components search
// them, or, when C asks many of a wide component, go through a table built for
// this call (description/component_index.h).
#include "containers/vector.h"
#include "description/component_index.h"
#include "description/sem_desc.h"

using mvr::ComponentIndex;
using mvr::count_of;

// Every handle of c is among d's. The count shortcut holds for normal forms,
// where no handle occurs twice.
static bool handles_subsume(const MvrEntityPtrVector *c, const MvrEntityPtrVector *d) {
  uint32_t nd = count_of(d);
  if (count_of(c) > nd) return false;
  if (nd == 0) return true;
  const ComponentIndex<MvrEntityPtrVector> held(d, count_of(c));
  for (uint32_t i = 0; i < count_of(c); ++i)
    if (!held.find(c->storage[i])) return false;
  return true;
}

bool mvr_sem_desc_subsumes(const MvrSemDesc *c, const MvrSemDesc *d, MvrEntityPtr bottom) {
  if (mvr_sem_desc_is_bottom(d, bottom)) return true;
  if (!handles_subsume(mvr_sem_desc_get_atoms(c), mvr_sem_desc_get_atoms(d))) return false;
  if (!handles_subsume(mvr_sem_desc_get_negs(c), mvr_sem_desc_get_negs(d))) return false;

  const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(c), *d_gts = mvr_sem_desc_get_gts(d);
  if (count_of(gts) > count_of(d_gts)) return false;
  if (count_of(gts)) {
    const ComponentIndex<MvrCardinalityRoleVector> at_least(d_gts, count_of(gts));
    for (uint32_t i = 0; i < count_of(gts); ++i) {
      const MvrCardinalityRole *r = at_least.find(gts->storage[i].role);
      if ((r ? r->cardinality : 0) < gts->storage[i].cardinality) return false;
    }
  }

  // A subsumee with <= 0 R has no R-successors and so meets every forall R.F:
  // each universal restriction of c is matched by d's universal restriction
  // or by d's at-most 0 on its role, one record of d per role and kind.
  const MvrCardinalityRoleVector *lts = mvr_sem_desc_get_lts(c), *d_lts = mvr_sem_desc_get_lts(d);
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(c), *d_uvs = mvr_sem_desc_get_uvs(d);
  if (count_of(lts) > count_of(d_lts)) return false;
  if (count_of(uvs) > uint64_t{count_of(d_uvs)} + count_of(d_lts)) return false;
  if (!count_of(lts) && !count_of(uvs)) return true;
  const ComponentIndex<MvrCardinalityRoleVector> at_most(d_lts, count_of(lts) + count_of(uvs));
  for (uint32_t i = 0; i < count_of(lts); ++i) {
    const MvrCardinalityRole *r = at_most.find(lts->storage[i].role);
    if ((r ? r->cardinality : MVR_UNBOUNDED) > lts->storage[i].cardinality) return false;
  }
  if (!count_of(uvs)) return true;
  const ComponentIndex<MvrUniversalRoleVector> fillers(d_uvs, count_of(uvs));
  for (uint32_t i = 0; i < count_of(uvs); ++i) {
    const MvrCardinalityRole *none = at_most.find(uvs->storage[i].role);
    if (none && none->cardinality == 0) continue;
    const MvrUniversalRole *u = fillers.find(uvs->storage[i].role);
    if (!u || !u->filler || !mvr_sem_desc_subsumes(uvs->storage[i].filler, u->filler, bottom)) return false;
  }
  return true;
}

bool mvr_gt_role_subsumes(MvrCardinalityRole a, MvrCardinalityRole b) {
  return a.role == b.role && b.cardinality >= a.cardinality;
}

bool mvr_lt_role_subsumes(MvrCardinalityRole a, MvrCardinalityRole b) {
  return a.role == b.role && b.cardinality <= a.cardinality;
}

bool mvr_uv_role_subsumes(MvrUniversalRole a, MvrUniversalRole b, MvrEntityPtr bottom) {
  return a.role == b.role && mvr_sem_desc_subsumes(a.filler, b.filler, bottom);
}

bool mvr_gt_role_subsumes_sem_desc(MvrCardinalityRole r, const MvrSemDesc *d) {
  return mvr_sem_desc_get_gt_card(d, r.role) >= r.cardinality;
}

bool mvr_lt_role_subsumes_sem_desc(MvrCardinalityRole r, const MvrSemDesc *d) {
  return mvr_sem_desc_get_lt_card(d, r.role) <= r.cardinality;
}

bool mvr_uv_role_subsumes_sem_desc(MvrUniversalRole u, const MvrSemDesc *d, MvrEntityPtr bottom) {
  if (mvr_sem_desc_get_lt_card(d, u.role) == 0) return true;
  const MvrSemDesc *filler = mvr_sem_desc_get_uv_filler(d, u.role);
  if (filler) return mvr_sem_desc_subsumes(u.filler, filler, bottom);
  return mvr_sem_desc_is_empty(u.filler);
}
