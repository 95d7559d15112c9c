// Folding: the way back from unfolding. A description is rewritten in terms of
// its named concepts, keeping only what those names do not already imply.
#include "containers/alloc.h"
#include "kb/kb.h"
#include "kb/unfold.h"

namespace {

// Replaces d's negated atoms and restrictions by what d demands beyond the
// expansion of its own names.
void keep_what_names_lack(MvrKb *kb, MvrSemDesc *d) {
  MvrSemDesc *names = mvr_sem_desc_alloc();
  if (!names) return;
  mvr_sem_desc_add_atoms(names, d);
  mvr_kb_unfold_and_normalize(kb, names);
  MvrAbductionResult missing = mvr_sem_desc_abduce(names, d);
  if (missing.hypothesis) {
    mvr_sem_desc_remove_all_negs(d);
    mvr_sem_desc_remove_all_gts(d);
    mvr_sem_desc_remove_all_lts(d);
    mvr_sem_desc_remove_all_uvs(d);
    mvr_sem_desc_add_negs(d, missing.hypothesis);
    mvr_sem_desc_add_gts(d, missing.hypothesis);
    mvr_sem_desc_add_lts(d, missing.hypothesis);
    mvr_sem_desc_add_uvs(d, missing.hypothesis);
    mvr_sem_desc_free(missing.hypothesis);
  }
  mvr_sem_desc_free(names);
}

// Drops every name that another name of d implies; of two names implying
// each other the first stays.
void drop_implied_names(MvrKb *kb, MvrSemDesc *d) {
  const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d);
  if (!atoms || atoms->count == 0) return;
  MvrEntityTable *implied = uhset_alloc_MvrEntityTable();
  if (!implied) return;
  uint32_t n = atoms->count;
  for (uint32_t i = 0; i < n; ++i) {
    MvrEntityPtr name = mvr_sem_desc_get_atoms(d)->storage[i];
    if (uhash_get_MvrEntityTable(implied, name) != MVR_NOT_FOUND) continue;
    const MvrSemDesc *normal = mvr_kb_normalized_concept(kb, name);
    const MvrEntityPtrVector *implied_names = normal ? mvr_sem_desc_get_atoms(normal) : nullptr;
    if (!implied_names) continue;
    for (uint32_t j = 0; j < implied_names->count; ++j)
      if (implied_names->storage[j] != name) uhset_insert_MvrEntityTable(implied, implied_names->storage[j], nullptr);
  }
  for (uint32_t i = n; i-- > 0;) {
    const MvrEntityPtrVector *now = mvr_sem_desc_get_atoms(d);
    if (uhash_get_MvrEntityTable(implied, now->storage[i]) != MVR_NOT_FOUND) mvr_sem_desc_remove_atom_at(d, i);
  }
  uhash_free_MvrEntityTable(implied);
}

void fold(MvrKb *kb, MvrSemDesc *description) {
  keep_what_names_lack(kb, description);
  drop_implied_names(kb, description);
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(description);
  if (!uvs) return;
  uint32_t m = uvs->count;
  for (uint32_t i = 0; i < m; ++i) fold(kb, mvr_sem_desc_get_uvs(description)->storage[i].filler);
}

}  // namespace

void mvr_kb_sem_desc_fold(MvrKb *kb, MvrSemDesc *description) {
  mvr::RequestScope request(kb);
  // Kept to put the description back should a normal form it needs pass the
  // size limit.
  MvrSemDesc *before = mvr_sem_desc_copy(description);
  fold(kb, description);
  if (request.failed() && before) {
    mvr_sem_desc_remove_all(description);
    mvr_sem_desc_add(description, before);
  }
  mvr_sem_desc_free(before);
}
