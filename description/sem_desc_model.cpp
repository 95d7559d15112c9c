// Lifecycle, copy and equality of descriptions, and the role records.
#include <cstring>

#include "containers/alloc.h"
#include "containers/vector.h"
#include "description/sem_desc.h"
#include "description/sem_desc_record.h"

using mvr::DescKind;
using HandleVec = mvr::Vector<MvrEntityPtrVector>;
using CardinalityVec = mvr::Vector<MvrCardinalityRoleVector>;
using UniversalVec = mvr::Vector<MvrUniversalRoleVector>;

// Creates, releases, copies and compares description records. A description owns its fillers,
// which are descriptions too, so free and copy recurse through them and a copy shares no filler
// with its source. Copy fills its result one component at a time and hands it to free when memory
// runs out, so each intermediate state must be releasable.
MvrSemDesc *mvr_sem_desc_alloc(void) { return mvr::alloc_desc_record(); }

static void free_fillers(MvrUniversalRoleVector *uvs) {
  for (uint32_t i = 0; i < uvs->count; ++i) mvr_sem_desc_free(uvs->storage[i].filler);
}

void mvr_sem_desc_free(MvrSemDesc *d) {
  if (!d) return;
  // Fillers are reached through storage that the loop below releases, so they go first.
  if (MvrSemDescComponent *uvs = mvr::component(d, DescKind::uvs)) free_fillers(&uvs->universals);
  uint32_t n = mvr::component_count(d);
  // Reads each entry as a handle vector whatever its kind, which relies on capacity and storage
  // sitting at the same place in all three vector records.
  for (uint32_t slot = 0; slot < n; ++slot) {
    MvrEntityPtrVector &v = d->components[slot].handles;
    if (v.capacity) mvr::mem_free(v.storage);
  }
  mvr::mem_free(d);
}

// Copies the elements of a plain (filler-free) component into an empty one.
template <class V>
static bool copy_plain_component(V *to, const V *from) {
  if (from->count == 0) return true;
  if (mvr::Vector<V>::reserve(to, from->count)) return false;
  std::memcpy(to->storage, from->storage, sizeof(*from->storage) * from->count);
  to->count = from->count;
  return true;
}

static bool copy_universal_component(MvrUniversalRoleVector *to, const MvrUniversalRoleVector *from) {
  if (from->count == 0) return true;
  if (UniversalVec::reserve(to, from->count)) return false;
  for (uint32_t i = 0; i < from->count; ++i) {
    MvrUniversalRole r = from->storage[i];
    MvrUniversalRole c = mvr_uv_role_copy(r);
    // The count grows only after a filler is stored, so free then finds just the finished ones. A
    // null source filler is no failure.
    if (r.filler && !c.filler) return false;
    to->storage[to->count++] = c;
  }
  return true;
}

MvrSemDesc *mvr_sem_desc_copy(const MvrSemDesc *d) {
  // The copy costs one record plus one storage block per non-empty component
  // (and its fillers' own).
  uint32_t n = mvr::component_count(d);
  MvrSemDesc *r = mvr::alloc_desc_record();
  if (!r) return nullptr;
  if (n) r->components = mvr::inline_table(r);
  // Kinds are taken in slot order, so each lands at its final slot and a
  // partial copy is always a valid description that free can release.
  for (uint8_t k = 0; k < 5; ++k) {
    DescKind kind = static_cast<DescKind>(k);
    if (!mvr::has_component(d, kind)) continue;
    // With atoms and lts present (bits 0x09), lts masks with 0x07, counts one bit and gets slot 1.
    uint32_t slot = mvr::component_slot(d, kind);
    const MvrSemDescComponent &from = d->components[slot];
    MvrSemDescComponent &to = r->components[slot];
    // Set before the elements are copied, so that free sees this entry if the copy fails. The
    // marks of d are not taken over.
    r->header |= mvr::kind_bit(kind);
    bool ok;
    if (kind == DescKind::uvs)
      ok = copy_universal_component(&to.universals, &from.universals);
    else if (kind == DescKind::gts || kind == DescKind::lts)
      ok = copy_plain_component(&to.cardinalities, &from.cardinalities);
    else
      ok = copy_plain_component(&to.handles, &from.handles);
    if (!ok) {
      mvr_sem_desc_free(r);
      return nullptr;
    }
  }
  return r;
}

bool mvr_sem_desc_equals(const MvrSemDesc *a, const MvrSemDesc *b) {
  if (a == b) return true;
  if (!a || !b) return false;
  // The header holds the marks beside the presence bits, so the same constituents under different
  // marks compare unequal, as do an empty component and an absent one. Past this test y is
  // non-null whenever x is.
  if (a->header != b->header) return false;
  for (uint8_t k = 0; k < 5; ++k) {
    DescKind kind = static_cast<DescKind>(k);
    const MvrSemDescComponent *x = mvr::component(a, kind);
    if (!x) continue;
    const MvrSemDescComponent *y = mvr::component(b, kind);
    bool same = kind == DescKind::uvs   ? UniversalVec::equals(&x->universals, &y->universals)
                : kind >= DescKind::gts ? CardinalityVec::equals(&x->cardinalities, &y->cardinalities)
                                        : HandleVec::equals(&x->handles, &y->handles);
    if (!same) return false;
  }
  return true;
}

bool mvr_cardinality_role_equals(MvrCardinalityRole x, MvrCardinalityRole y) {
  return x.role == y.role && x.cardinality == y.cardinality;
}

bool mvr_uv_role_equals(MvrUniversalRole x, MvrUniversalRole y) {
  return x.role == y.role && mvr_sem_desc_equals(x.filler, y.filler);
}

// A null filler returned for a non-null one means that memory ran out; callers compare the two.
MvrUniversalRole mvr_uv_role_copy(MvrUniversalRole r) {
  return MvrUniversalRole{r.role, r.filler ? mvr_sem_desc_copy(r.filler) : nullptr};
}
