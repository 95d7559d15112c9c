// Plain pushes: append a constituent without looking at what is there.
#include "containers/vector.h"
#include "description/sem_desc.h"

using mvr::DescKind;

// Appends constituents with no search for duplicates, creating the kind's component first when it
// is absent. Marks are cleared only after an element was really stored: atoms and universal
// restrictions clear both, negated atoms and numbers only the normalized one. A push that runs out
// of memory reports nothing and can leave an empty component behind.
void mvr_sem_desc_push_atom(MvrSemDesc *d, MvrEntityPtr h) {
  MvrSemDescComponent *c = mvr_sem_desc_ensure_component(d, DescKind::atoms);
  if (!mvr::Vector<MvrEntityPtrVector>::push(&c->handles, h)) mvr::clear_marks(d, mvr::kBothMarks);
}

void mvr_sem_desc_push_neg(MvrSemDesc *d, MvrEntityPtr h) {
  MvrSemDescComponent *c = mvr_sem_desc_ensure_component(d, DescKind::negs);
  if (!mvr::Vector<MvrEntityPtrVector>::push(&c->handles, h)) mvr::clear_marks(d, mvr::kNormalizedMark);
}

static void push_number(MvrSemDesc *d, DescKind kind, MvrEntityPtr role, uint32_t n) {
  MvrSemDescComponent *c = mvr_sem_desc_ensure_component(d, kind);
  if (!mvr::Vector<MvrCardinalityRoleVector>::push(&c->cardinalities, MvrCardinalityRole{role, n}))
    mvr::clear_marks(d, mvr::kNormalizedMark);
}

void mvr_sem_desc_push_gt(MvrSemDesc *d, MvrEntityPtr role, uint32_t n) {
  if (n != 0) push_number(d, DescKind::gts, role, n);
}

void mvr_sem_desc_push_lt(MvrSemDesc *d, MvrEntityPtr role, uint32_t n) {
  if (n != MVR_UNBOUNDED) push_number(d, DescKind::lts, role, n);
}

void mvr_sem_desc_push_uv(MvrSemDesc *d, MvrEntityPtr role, MvrSemDesc *f, bool copy) {
  if (mvr_sem_desc_count(f) == 0) return;  // refused: f stays the caller's
  MvrSemDescComponent *c = mvr_sem_desc_ensure_component(d, DescKind::uvs);
  // From here filler belongs to this function, copied or adopted, until the vector takes it; so
  // the failure path frees it in both cases.
  MvrSemDesc *filler = copy ? mvr_sem_desc_copy(f) : f;
  if (!filler) return;
  if (mvr::Vector<MvrUniversalRoleVector>::push(&c->universals, MvrUniversalRole{role, filler})) {
    // Out of memory: an adopted filler would otherwise be lost.
    mvr_sem_desc_free(filler);
    return;
  }
  mvr::clear_marks(d, mvr::kBothMarks);
}
