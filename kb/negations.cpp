// The names a terminology negates, their normal forms, and the clash test
// that tells where a normal form implies their negation.
#include "kb/negations.h"

#include "containers/alloc.h"
#include "containers/entity_table.h"
#include "containers/vector.h"
#include "description/sem_desc.h"
#include "kb/unfold.h"

namespace {

// Rounds of closing top's form and computing the forms again; one is the rule.
constexpr int kMostTopClosures = 3;

using HandleVec = mvr::Vector<MvrEntityPtrVector>;

void collect_negs(const MvrSemDesc *d, MvrEntityTable *seen, MvrEntityPtrVector *out, const MvrKb *kb) {
  if (!d) return;
  if (const MvrEntityPtrVector *negs = mvr_sem_desc_get_negs(d))
    for (uint32_t i = 0; i < negs->count; ++i) {
      const MvrEntityPtr p = negs->storage[i];
      if (p != kb->vocabulary.top && p != kb->vocabulary.bottom && mvr_kb_find_concept(kb, p) &&
          uhset_insert_MvrEntityTable(seen, p, nullptr) == 1)
        HandleVec::push(out, p);
    }
  if (const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d))
    for (uint32_t i = 0; i < uvs->count; ++i) collect_negs(uvs->storage[i].filler, seen, out, kb);
}

bool shares(const MvrEntityPtrVector *atoms, const MvrSemDesc *d) {
  for (uint32_t i = 0; atoms && i < atoms->count; ++i)
    if (mvr_sem_desc_has_neg(d, atoms->storage[i])) return true;
  return false;
}

// Whether an at-least restriction of a crosses an at-most restriction of b.
bool numbers_cross(const MvrSemDesc *a, const MvrSemDesc *b) {
  const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(a);
  for (uint32_t i = 0; gts && i < gts->count; ++i)
    if (gts->storage[i].cardinality > mvr_sem_desc_get_lt_card(b, gts->storage[i].role)) return true;
  return false;
}

}  // namespace

void mvr_kb_load_negated_names(MvrKb *kb) {
  if (!(kb->flags & mvr::kKbNegation)) return;
  MvrEntityTable *seen = uhset_alloc_MvrEntityTable();
  MvrEntityPtrVector *names = vector_alloc_MvrEntityPtr();
  const mvr::MemoryWatch memory;
  const MvrEntityTable *concepts = kb->concepts;
  for (uint32_t b = 0; seen && names && b < concepts->bucket_count; ++b)
    if (mvr::EntityTable::is_live(concepts, b))
      collect_negs(static_cast<const MvrConceptEntry *>(concepts->values[b])->description, seen, names, kb);
  uhash_free_MvrEntityTable(seen);
  if (memory.failed() || !names || names->count == 0) {
    vector_free_MvrEntityPtr(names);
    return;
  }
  kb->negated = names;
  // Before any other normal form: an unsatisfiable name changes top's.
  const MvrEntityPtr *listed = nullptr;
  MvrSemDesc *const *forms = nullptr;
  uint32_t n = 0;
  mvr_kb_negated_forms(kb, &listed, &forms, &n);
}

bool mvr_sem_desc_conjunction_clashes(const MvrSemDesc *a, const MvrSemDesc *b, MvrEntityPtr bottom) {
  if (mvr_sem_desc_is_bottom(a, bottom) || mvr_sem_desc_is_bottom(b, bottom)) return true;
  if (shares(mvr_sem_desc_get_atoms(a), b) || shares(mvr_sem_desc_get_atoms(b), a)) return true;
  if (numbers_cross(a, b) || numbers_cross(b, a)) return true;
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(a);
  for (uint32_t i = 0; uvs && i < uvs->count; ++i) {
    const MvrUniversalRole r = uvs->storage[i];
    const MvrSemDesc *other = mvr_sem_desc_get_uv_filler(b, r.role);
    if (!other || !r.filler) continue;
    if ((mvr_sem_desc_get_gt_card(a, r.role) > 0 || mvr_sem_desc_get_gt_card(b, r.role) > 0) &&
        mvr_sem_desc_conjunction_clashes(r.filler, other, bottom))
      return true;
  }
  return false;
}

bool mvr_kb_negated_forms(MvrKb *kb, const MvrEntityPtr **names, MvrSemDesc *const **forms, uint32_t *count) {
  if (!kb->negated || kb->negated_state == 1) return false;
  const uint32_t n = kb->negated->count;
  if (kb->negated_state == 0) {
    auto **out = static_cast<MvrSemDesc **>(mvr::mem_calloc(n, sizeof(MvrSemDesc *)));
    if (!out) return false;
    kb->negated_state = 1;
    // A form that passes the size limit fails its own request, not the one
    // that asked for the forms: that name is left out of the closure.
    const MvrFailure before = kb->failure;
    for (uint32_t i = 0; i < n; ++i) {
      out[i] = mvr_kb_normalized_concept(kb, kb->negated->storage[i]);
      kb->failure = before;
    }
    // Top's form takes the negations its levels imply (those of unsatisfiable
    // names everywhere), and the forms computed with its old form are computed
    // again, which can let top's levels imply more.
    const mvr::MemoryWatch closing;
    for (int round = 0; round < kMostTopClosures && mvr_kb_close_top(kb, kb->negated->storage, out, n); ++round)
      for (uint32_t i = 0; i < n; ++i)
        if (out[i]) {
          mvr_sem_desc_set_marks(out[i], false);
          mvr_kb_unfold_and_normalize_as(kb, out[i], MVR_FAILURE_SUBJECT_CONCEPT, kb->negated->storage[i]);
          kb->failure = before;
        }
    // Without memory for all of it, top's form may lack a negation it holds:
    // computed again on its next request.
    if (closing.failed())
      if (MvrConceptEntry *top = mvr_kb_find_concept(kb, kb->vocabulary.top)) mvr_sem_desc_set_marks(top->description, false);
    kb->negated_forms = out;
    kb->negated_state = 2;
    // Computed without the closure, the forms get it now; a form that lost
    // part of it for want of memory is computed again when next asked for.
    for (uint32_t i = 0; i < n; ++i)
      if (out[i]) {
        const mvr::MemoryWatch memory;
        mvr_kb_close_negations(kb, out[i]);
        if (memory.failed()) mvr_sem_desc_set_marks(out[i], false);
      }
  }
  *names = kb->negated->storage;
  *forms = kb->negated_forms;
  *count = n;
  return true;
}
