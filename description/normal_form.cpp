// Normal form and satisfiability of descriptions.
//
// Normalization finds the three clashes (an atom that is bottom or also
// negated, an at-least number above the at-most number of its role, an
// at-least restriction on a role whose universal filler is unsatisfiable),
// recursing into the fillers. A clash rewrites the description into the
// bottom form; a universal restriction with an unsatisfiable filler and no
// clash adds an at-most 0 on its role. The normalized mark then makes the
// next call a bit test.
//
// Exhausted memory never turns an unsatisfiable description into a
// satisfiable one: when the bottom form cannot be built the description keeps
// its (unsatisfiable) content, the answer is still false, and the mark stays
// clear so a later call tries again. Likewise the mark is only set when every
// at-most 0 could be stored and every filler was fully normalized.
#include "containers/alloc.h"
#include "containers/vector.h"
#include "description/sem_desc.h"

using mvr::DescKind;
using HandleVec = mvr::Vector<MvrEntityPtrVector>;

bool mvr_sem_desc_is_satisfiable(const MvrSemDesc *d, MvrEntityPtr bottom) {
  return !mvr_sem_desc_is_bottom(d, bottom);
}

static bool has_atom_clash(const MvrSemDesc *d, MvrEntityPtr bottom) {
  const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d);
  if (!atoms || atoms->count == 0) return false;
  const MvrEntityPtrVector *negs = mvr_sem_desc_get_negs(d);
  bool any_negs = negs && negs->count > 0;
  for (uint32_t i = 0; i < atoms->count; ++i) {
    MvrEntityPtr a = atoms->storage[i];
    if (a == bottom || (any_negs && HandleVec::index_of(negs, a) != MVR_NOT_FOUND)) return true;
  }
  return false;
}

static bool has_number_clash(const MvrSemDesc *d) {
  const MvrCardinalityRoleVector *lts = mvr_sem_desc_get_lts(d);
  const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(d);
  if (!lts || lts->count == 0 || !gts) return false;
  for (uint32_t i = 0; i < gts->count; ++i)
    if (gts->storage[i].cardinality > mvr_sem_desc_get_lt_card(d, gts->storage[i].role)) return true;
  return false;
}

// Rewrites d into the bottom form. The storage for the single atom is taken
// from d's atoms when it has any, else allocated before anything is released;
// false (d untouched) when that allocation fails.
static bool make_bottom(MvrSemDesc *d, MvrEntityPtr bottom) {
  MvrEntityPtr *slot = nullptr;
  uint32_t capacity = 0;
  MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d);
  if (atoms && atoms->capacity > 0) {
    slot = atoms->storage;
    capacity = atoms->capacity;
    *atoms = MvrEntityPtrVector{0, 0, nullptr};
  } else {
    slot = static_cast<MvrEntityPtr *>(mvr::mem_alloc(sizeof(MvrEntityPtr)));
    if (!slot) return false;
    capacity = 1;
  }
  mvr_sem_desc_remove_all(d);
  // The first component of an empty description goes into its inline table,
  // so this cannot fail.
  MvrSemDescComponent *c = mvr_sem_desc_ensure_component(d, DescKind::atoms);
  slot[0] = bottom;
  c->handles = MvrEntityPtrVector{capacity, 1, slot};
  // Storing the atom is an addition: the form carries neither mark yet.
  mvr::clear_marks(d, mvr::kBothMarks);
  return true;
}

// Step 4: normalizes the fillers; an unsatisfiable one either clashes with an
// at-least restriction on its role or forbids any filler (at-most 0).
// Returns false on a clash; `complete` turns false when memory ran out.
static bool normalize_universals(MvrSemDesc *d, MvrEntityPtr bottom, bool *complete) {
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
  if (!uvs) return true;
  uint32_t m = uvs->count;
  for (uint32_t i = 0; i < m; ++i) {
    // Located afresh: adding an at-most component moves the universal slot.
    MvrUniversalRole r = mvr_sem_desc_get_uvs(d)->storage[i];
    bool satisfiable = mvr_sem_desc_normalize(r.filler, bottom);
    if (!mvr_sem_desc_is_normalized(r.filler)) *complete = false;
    if (satisfiable) continue;
    if (mvr_sem_desc_get_gt_card(d, r.role) != 0) return false;
    mvr_sem_desc_add_lt(d, r.role, 0);
    if (mvr_sem_desc_get_lt_card(d, r.role) != 0) *complete = false;
  }
  return true;
}

bool mvr_sem_desc_normalize(MvrSemDesc *d, MvrEntityPtr bottom) {
  if (mvr_sem_desc_is_normalized(d)) return mvr_sem_desc_is_satisfiable(d, bottom);
  bool complete = true;
  bool satisfiable = !has_atom_clash(d, bottom) && !has_number_clash(d) &&
                     normalize_universals(d, bottom, &complete);
  if (!satisfiable && !make_bottom(d, bottom)) return false;
  mvr_sem_desc_shrink(d);
  if (complete || !satisfiable) mvr_sem_desc_set_normalized(d, true);
  return satisfiable;
}
