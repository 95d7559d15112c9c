// Structural subsumption: the subsumer C subsumes the subsumee D when every
// constituent of C is matched by a constituent of D at least as specific.
// Exact on normal forms; reads only, allocates nothing.
#include "containers/vector.h"
#include "description/sem_desc.h"

using HandleVec = mvr::Vector<MvrEntityPtrVector>;

template <class V>
static uint32_t size_of(const V *v) {
  return v ? v->count : 0;
}

// Every handle of c is among d's. The count shortcut holds for normal forms,
// where no handle occurs twice.
static bool handles_subsume(const MvrEntityPtrVector *c, const MvrEntityPtrVector *d) {
  uint32_t nd = size_of(d);
  if (size_of(c) > nd) return false;
  if (nd == 0) return true;
  for (uint32_t i = 0; i < size_of(c); ++i)
    if (HandleVec::index_of(d, c->storage[i]) == MVR_NOT_FOUND) return false;
  return true;
}

bool mvr_sem_desc_subsumes(const MvrSemDesc *c, const MvrSemDesc *d, MvrEntityPtr bottom) {
  if (mvr_sem_desc_is_bottom(d, bottom)) return true;
  if (!handles_subsume(mvr_sem_desc_get_atoms(c), mvr_sem_desc_get_atoms(d))) return false;
  if (!handles_subsume(mvr_sem_desc_get_negs(c), mvr_sem_desc_get_negs(d))) return false;

  const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(c);
  if (size_of(gts) > size_of(mvr_sem_desc_get_gts(d))) return false;
  for (uint32_t i = 0; i < size_of(gts); ++i)
    if (!mvr_gt_role_subsumes_sem_desc(gts->storage[i], d)) return false;

  const MvrCardinalityRoleVector *lts = mvr_sem_desc_get_lts(c);
  if (size_of(lts) > size_of(mvr_sem_desc_get_lts(d))) return false;
  for (uint32_t i = 0; i < size_of(lts); ++i)
    if (!mvr_lt_role_subsumes_sem_desc(lts->storage[i], d)) return false;

  // A subsumee with <= 0 R has no R-successors and so meets every forall R.F:
  // each universal restriction of c is matched by d's universal restriction
  // or by d's at-most 0 on its role, one record of d per role and kind.
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(c);
  const MvrCardinalityRoleVector *d_lts = mvr_sem_desc_get_lts(d);
  if (size_of(uvs) > uint64_t{size_of(mvr_sem_desc_get_uvs(d))} + size_of(d_lts)) return false;
  for (uint32_t i = 0; i < size_of(uvs); ++i) {
    if (mvr::number_of_role(d_lts, uvs->storage[i].role, MVR_UNBOUNDED) == 0) continue;
    const MvrSemDesc *filler = mvr_sem_desc_get_uv_filler(d, uvs->storage[i].role);
    if (!filler || !mvr_sem_desc_subsumes(uvs->storage[i].filler, filler, bottom)) return false;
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
