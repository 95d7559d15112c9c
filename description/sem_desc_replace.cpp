// Replacing the number or filler of a role restriction, and compaction.
#include "containers/vector.h"
#include "description/sem_desc.h"

using mvr::DescKind;
using UniversalVec = mvr::Vector<MvrUniversalRoleVector>;

bool mvr_sem_desc_set_gt(MvrSemDesc *d, MvrEntityPtr role, uint32_t n) {
  if (n == 0) return mvr_sem_desc_remove_gt(d, role);
  return mvr::store_number(d, DescKind::gts, role, n, [](uint32_t a, uint32_t b) { return a != b; });
}

bool mvr_sem_desc_set_lt(MvrSemDesc *d, MvrEntityPtr role, uint32_t n) {
  if (n == MVR_UNBOUNDED) return mvr_sem_desc_remove_lt(d, role);
  return mvr::store_number(d, DescKind::lts, role, n, [](uint32_t a, uint32_t b) { return a != b; });
}

bool mvr_sem_desc_set_uv(MvrSemDesc *d, MvrEntityPtr role, const MvrSemDesc *f) {
  MvrSemDesc *g = mvr_sem_desc_copy(f);
  if (!g) return false;
  if (mvr_sem_desc_count(g) == 0) {
    mvr_sem_desc_free(g);
    return mvr_sem_desc_remove_uv(d, role);
  }
  MvrSemDescComponent *c = mvr_sem_desc_ensure_component(d, DescKind::uvs);
  MvrUniversalRoleVector *v = &c->universals;
  uint32_t i = mvr::index_of_role(v, role);
  if (i != MVR_NOT_FOUND) {
    mvr_sem_desc_free(v->storage[i].filler);
    v->storage[i].filler = g;
  } else if (UniversalVec::push(v, MvrUniversalRole{role, g})) {
    mvr_sem_desc_free(g);
    return false;
  }
  mvr::clear_marks(d, mvr::kBothMarks);
  return true;
}

// Gives back spare capacity of one component; a failed shrink leaves the
// vector as it was. Most components are already compact (copies always are),
// so the test comes before the typed call.
template <class V>
static void shrink_component(V *v) {
  uint32_t want = v->count ? mvr::next_pow2(v->count) : 0;
  if (v->capacity > want) mvr::Vector<V>::shrink(v);
}

void mvr_sem_desc_shrink(MvrSemDesc *d) {
  uint32_t slot = 0;
  for (uint8_t k = 0; k < 5; ++k) {
    DescKind kind = static_cast<DescKind>(k);
    if (!mvr::has_component(d, kind)) continue;
    MvrSemDescComponent &c = d->components[slot++];
    if (kind == DescKind::uvs)
      shrink_component(&c.universals);
    else if (kind >= DescKind::gts)
      shrink_component(&c.cardinalities);
    else
      shrink_component(&c.handles);
  }
}
