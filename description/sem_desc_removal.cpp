// Removals: one constituent by value or by position, a whole kind, or all.
// A component whose last element goes is dropped from the table; a removed
// universal restriction takes its filler with it.
#include "containers/vector.h"
#include "description/sem_desc.h"

using mvr::DescKind;
using HandleVec = mvr::Vector<MvrEntityPtrVector>;
using CardinalityVec = mvr::Vector<MvrCardinalityRoleVector>;
using UniversalVec = mvr::Vector<MvrUniversalRoleVector>;

// After an element of `kind` left: drop the component when it is empty,
// otherwise clear both marks (dropping clears them too).
static void settle_after_removal(MvrSemDesc *d, DescKind kind, uint32_t remaining) {
  if (remaining == 0)
    mvr_sem_desc_drop_component(d, kind);
  else
    mvr::clear_marks(d, mvr::kBothMarks);
}

// Returns true only when something was removed. If the kind is absent or h is not found, the marks
// stay as they were.
static bool remove_handle(MvrSemDesc *d, DescKind kind, MvrEntityPtr h) {
  MvrSemDescComponent *c = mvr::component(d, kind);
  if (!c || !HandleVec::remove(&c->handles, h)) return false;
  // The count is read before the call. If it is 0, the drop packs the table, so c may then point
  // at another kind's entry and must not be used afterwards.
  settle_after_removal(d, kind, c->handles.count);
  return true;
}

bool mvr_sem_desc_remove_atom(MvrSemDesc *d, MvrEntityPtr h) { return remove_handle(d, DescKind::atoms, h); }
bool mvr_sem_desc_remove_neg(MvrSemDesc *d, MvrEntityPtr h) { return remove_handle(d, DescKind::negs, h); }

// Matches on the role alone, so the restriction goes whatever its number is.
static bool remove_number(MvrSemDesc *d, DescKind kind, MvrEntityPtr role) {
  MvrSemDescComponent *c = mvr::component(d, kind);
  if (!c) return false;
  uint32_t i = mvr::index_of_role(&c->cardinalities, role);
  if (i == MVR_NOT_FOUND) return false;
  CardinalityVec::remove_at(&c->cardinalities, i);
  settle_after_removal(d, kind, c->cardinalities.count);
  return true;
}

// mvr_sem_desc_set_gt also ends here for n = 0, since "at least 0" restricts nothing;
// mvr_sem_desc_set_lt does the same with MVR_UNBOUNDED and the function below.
bool mvr_sem_desc_remove_gt(MvrSemDesc *d, MvrEntityPtr role) { return remove_number(d, DescKind::gts, role); }
bool mvr_sem_desc_remove_lt(MvrSemDesc *d, MvrEntityPtr role) { return remove_number(d, DescKind::lts, role); }

// mvr_sem_desc_set_uv also ends here when the new filler has no constituents.
bool mvr_sem_desc_remove_uv(MvrSemDesc *d, MvrEntityPtr role) {
  MvrSemDescComponent *c = mvr::component(d, DescKind::uvs);
  if (!c) return false;
  uint32_t i = mvr::index_of_role(&c->universals, role);
  if (i == MVR_NOT_FOUND) return false;
  mvr_sem_desc_free(UniversalVec::remove_at(&c->universals, i).filler);
  settle_after_removal(d, DescKind::uvs, c->universals.count);
  return true;
}

// What a removed element takes with it: a universal restriction its filler.
static void release(MvrEntityPtr) {}
static void release(MvrCardinalityRole) {}
// The vector's element type picks the overload, so one remove_at template serves all three vector
// types and only universal restrictions free anything.
static void release(MvrUniversalRole r) { mvr_sem_desc_free(r.filler); }

// Removal by position: the caller guarantees i is below the kind's count.
template <class V>
static void remove_at(MvrSemDesc *d, DescKind kind, uint32_t i, V MvrSemDescComponent::*member) {
  MvrSemDescComponent *c = mvr::component(d, kind);
  if (!c) return;
  // The member must fit the kind: handles for atoms and negs, cardinalities for gts and lts,
  // universals for uvs.
  V *v = &(c->*member);
  release(mvr::Vector<V>::remove_at(v, i));
  // v points into the packed table, so this must be its last use: if a lone atom in slot 0 goes
  // while gts sits in slot 1, gts moves down to slot 0.
  settle_after_removal(d, kind, v->count);
}

void mvr_sem_desc_remove_atom_at(MvrSemDesc *d, uint32_t i) {
  remove_at(d, DescKind::atoms, i, &MvrSemDescComponent::handles);
}
void mvr_sem_desc_remove_neg_at(MvrSemDesc *d, uint32_t i) {
  remove_at(d, DescKind::negs, i, &MvrSemDescComponent::handles);
}
void mvr_sem_desc_remove_gt_at(MvrSemDesc *d, uint32_t i) {
  remove_at(d, DescKind::gts, i, &MvrSemDescComponent::cardinalities);
}
void mvr_sem_desc_remove_lt_at(MvrSemDesc *d, uint32_t i) {
  remove_at(d, DescKind::lts, i, &MvrSemDescComponent::cardinalities);
}
void mvr_sem_desc_remove_uv_at(MvrSemDesc *d, uint32_t i) {
  remove_at(d, DescKind::uvs, i, &MvrSemDescComponent::universals);
}

static bool remove_kind(MvrSemDesc *d, DescKind kind) {
  MvrSemDescComponent *c = mvr::component(d, kind);
  if (!c) return false;
  // Fillers go first, because dropping the component frees the vector's storage but not the
  // descriptions its elements point to.
  if (kind == DescKind::uvs)
    for (uint32_t i = 0; i < c->universals.count; ++i) mvr_sem_desc_free(c->universals.storage[i].filler);
  mvr_sem_desc_drop_component(d, kind);
  return true;
}

bool mvr_sem_desc_remove_all_atoms(MvrSemDesc *d) { return remove_kind(d, DescKind::atoms); }
bool mvr_sem_desc_remove_all_negs(MvrSemDesc *d) { return remove_kind(d, DescKind::negs); }
bool mvr_sem_desc_remove_all_gts(MvrSemDesc *d) { return remove_kind(d, DescKind::gts); }
bool mvr_sem_desc_remove_all_lts(MvrSemDesc *d) { return remove_kind(d, DescKind::lts); }
bool mvr_sem_desc_remove_all_uvs(MvrSemDesc *d) { return remove_kind(d, DescKind::uvs); }

bool mvr_sem_desc_remove_all(MvrSemDesc *d) {
  // Joined with |= rather than ||, which would stop at the first kind removed. Each call looks up
  // its component afresh, so the shifts made by earlier drops do no harm. Without components the
  // result is false and the marks stay.
  bool changed = remove_kind(d, DescKind::atoms);
  changed |= remove_kind(d, DescKind::negs);
  changed |= remove_kind(d, DescKind::gts);
  changed |= remove_kind(d, DescKind::lts);
  changed |= remove_kind(d, DescKind::uvs);
  return changed;
}
