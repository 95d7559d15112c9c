// Read-only queries on descriptions: component getters, lookups by role,
// membership, counts and the bottom-form test.
#include "containers/vector.h"
#include "description/sem_desc.h"

using mvr::DescKind;

// Answers questions about a description without changing it. The getters find a kind's vector
// through the presence bits and return null when the kind is absent; lookups, membership and the
// bottom test build on them. The returned pointers lead into the component table, so adding or
// removing a component can shift what they point at, and callers must fetch them again.
MvrEntityPtrVector *mvr_sem_desc_get_atoms(const MvrSemDesc *d) {
  MvrSemDescComponent *c = mvr::component(d, DescKind::atoms);
  return c ? &c->handles : nullptr;
}

MvrEntityPtrVector *mvr_sem_desc_get_negs(const MvrSemDesc *d) {
  MvrSemDescComponent *c = mvr::component(d, DescKind::negs);
  return c ? &c->handles : nullptr;
}

MvrCardinalityRoleVector *mvr_sem_desc_get_gts(const MvrSemDesc *d) {
  MvrSemDescComponent *c = mvr::component(d, DescKind::gts);
  return c ? &c->cardinalities : nullptr;
}

MvrCardinalityRoleVector *mvr_sem_desc_get_lts(const MvrSemDesc *d) {
  MvrSemDescComponent *c = mvr::component(d, DescKind::lts);
  return c ? &c->cardinalities : nullptr;
}

MvrUniversalRoleVector *mvr_sem_desc_get_uvs(const MvrSemDesc *d) {
  MvrSemDescComponent *c = mvr::component(d, DescKind::uvs);
  return c ? &c->universals : nullptr;
}

// The first record wins: after pushing 2 and then 5 for one role onto an empty description, the
// answer is 2. Without a record it is 0, which demands nothing.
uint32_t mvr_sem_desc_get_gt_card(const MvrSemDesc *d, MvrEntityPtr role) {
  return mvr::number_of_role(mvr_sem_desc_get_gts(d), role, 0);
}

// An absent role gives the largest number, so no at-least number can exceed it in the clash test
// of normalization.
uint32_t mvr_sem_desc_get_lt_card(const MvrSemDesc *d, MvrEntityPtr role) {
  return mvr::number_of_role(mvr_sem_desc_get_lts(d), role, MVR_UNBOUNDED);
}

MvrSemDesc *mvr_sem_desc_get_uv_filler(const MvrSemDesc *d, MvrEntityPtr role) {
  return mvr::filler_of_role(mvr_sem_desc_get_uvs(d), role);
}

bool mvr_sem_desc_has_atom(const MvrSemDesc *d, MvrEntityPtr h) {
  const MvrEntityPtrVector *v = mvr_sem_desc_get_atoms(d);
  return v && mvr::Vector<MvrEntityPtrVector>::index_of(v, h) != MVR_NOT_FOUND;
}

bool mvr_sem_desc_has_neg(const MvrSemDesc *d, MvrEntityPtr h) {
  const MvrEntityPtrVector *v = mvr_sem_desc_get_negs(d);
  return v && mvr::Vector<MvrEntityPtrVector>::index_of(v, h) != MVR_NOT_FOUND;
}

// A universal restriction counts as one however large its filler is, and duplicates count
// separately. Null gives 0, which makes push_uv refuse a null filler.
uint32_t mvr_sem_desc_count(const MvrSemDesc *d) {
  if (!d) return 0;
  uint32_t total = 0;
  uint32_t n = mvr::component_count(d);
  // The count field sits at the same place in all three vector records.
  for (uint32_t slot = 0; slot < n; ++slot) total += d->components[slot].handles.count;
  return total;
}

bool mvr_sem_desc_is_empty(const MvrSemDesc *d) { return mvr_sem_desc_count(d) == 0; }

namespace {

template <class V, class Key>
bool each_once(const V *v, Key key) {
  // Compares each pair once, so 4 elements take up to 6 comparisons. A null vector skips the loop
  // and passes.
  for (uint32_t i = 0; v && i < v->count; ++i)
    for (uint32_t j = 0; j < i; ++j)
      if (key(v->storage[i]) == key(v->storage[j])) return false;
  return true;
}

}  // namespace

bool mvr_sem_desc_each_once(const MvrSemDesc *d) {
  auto handle = [](MvrEntityPtr h) { return h; };
  auto role = [](const auto &r) { return r.role; };
  return each_once(mvr_sem_desc_get_atoms(d), handle) && each_once(mvr_sem_desc_get_negs(d), handle) &&
         each_once(mvr_sem_desc_get_gts(d), role) && each_once(mvr_sem_desc_get_lts(d), role) &&
         each_once(mvr_sem_desc_get_uvs(d), role);
}

// Looks at the first atom only, where normalization puts bottom. With the atoms A, bottom the
// answer is false until normalization has rewritten the description.
bool mvr_sem_desc_is_bottom(const MvrSemDesc *d, MvrEntityPtr bottom) {
  const MvrEntityPtrVector *v = mvr_sem_desc_get_atoms(d);
  return v && v->count > 0 && v->storage[0] == bottom;
}
