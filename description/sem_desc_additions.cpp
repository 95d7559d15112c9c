// Additions that test what is already there: single constituents, one kind in
// bulk from another description, and the merge of a whole description.
//
// When memory runs out an addition stores nothing more, reports false for
// what it could not store and leaves the marks as they were for it.
#include "containers/vector.h"
#include "description/sem_desc.h"

using mvr::DescKind;
using HandleVec = mvr::Vector<MvrEntityPtrVector>;
using CardinalityVec = mvr::Vector<MvrCardinalityRoleVector>;
using UniversalVec = mvr::Vector<MvrUniversalRoleVector>;

static bool add_handle(MvrSemDesc *d, DescKind kind, MvrEntityPtr h, uint8_t marks) {
  MvrSemDescComponent *c = mvr_sem_desc_ensure_component(d, kind);
  if (HandleVec::index_of(&c->handles, h) != MVR_NOT_FOUND) return false;
  if (HandleVec::push(&c->handles, h)) return false;
  mvr::clear_marks(d, marks);
  return true;
}

bool mvr_sem_desc_add_atom(MvrSemDesc *d, MvrEntityPtr h) {
  return add_handle(d, DescKind::atoms, h, mvr::kBothMarks);
}

bool mvr_sem_desc_add_neg(MvrSemDesc *d, MvrEntityPtr h) {
  return add_handle(d, DescKind::negs, h, mvr::kNormalizedMark);
}

bool mvr_sem_desc_add_gt(MvrSemDesc *d, MvrEntityPtr role, uint32_t n) {
  if (n == 0) return false;
  return mvr::store_number(d, DescKind::gts, role, n, [](uint32_t a, uint32_t b) { return a > b; });
}

bool mvr_sem_desc_add_lt(MvrSemDesc *d, MvrEntityPtr role, uint32_t n) {
  if (n == MVR_UNBOUNDED) return false;
  return mvr::store_number(d, DescKind::lts, role, n, [](uint32_t a, uint32_t b) { return a < b; });
}

namespace {

// Whether merging o into d could write what the merge reads: o is d, d lies
// inside o, or o lies inside d on a path that the merge follows (first
// records of o's roles). The walk follows o's universal restrictions only, so
// a source without any costs one test.
bool walk_overlaps(const MvrSemDesc *dn, const MvrSemDesc *on, const MvrSemDesc *d, const MvrSemDesc *o) {
  const MvrSemDescComponent *from = mvr::component(on, DescKind::uvs);
  if (!from) return false;
  const MvrSemDescComponent *to = dn ? mvr::component(dn, DescKind::uvs) : nullptr;
  const MvrUniversalRoleVector *targets = to ? &to->universals : nullptr;
  for (uint32_t i = 0; i < from->universals.count; ++i) {
    MvrUniversalRole r = from->universals.storage[i];
    if (r.filler == d) return true;
    const MvrSemDesc *next = mvr::filler_of_role(targets, r.role);
    if (next == o) return true;
    if (r.filler && walk_overlaps(next, r.filler, d, o)) return true;
  }
  return false;
}

bool overlaps(const MvrSemDesc *d, const MvrSemDesc *o) { return d == o || walk_overlaps(d, o, d, o); }

bool add_unchecked(MvrSemDesc *d, const MvrSemDesc *o);
bool add_uvs_unchecked(MvrSemDesc *d, const MvrSemDesc *o);

// Runs merge(d, o), or merge(d, copy of o) when the two overlap, so that an
// aliased source gives what a separate one gives.
template <class Merge>
bool merge_apart(MvrSemDesc *d, const MvrSemDesc *o, Merge merge) {
  if (!overlaps(d, o)) [[likely]]
    return merge(d, o);
  MvrSemDesc *copy = mvr_sem_desc_copy(o);
  if (!copy) return false;
  bool changed = merge(d, copy);
  mvr_sem_desc_free(copy);
  return changed;
}

bool add_uv_unchecked(MvrSemDesc *d, MvrEntityPtr role, const MvrSemDesc *f, bool checked) {
  if (mvr_sem_desc_count(f) == 0) return false;
  if (MvrSemDescComponent *c = mvr::component(d, DescKind::uvs)) {
    uint32_t i = mvr::index_of_role(&c->universals, role);
    if (i != MVR_NOT_FOUND) {
      MvrSemDesc *filler = c->universals.storage[i].filler;
      bool changed = checked ? merge_apart(filler, f, add_unchecked) : add_unchecked(filler, f);
      if (changed) mvr::clear_marks(d, mvr::kBothMarks);
      return changed;
    }
  }
  // The copy is made before d gains a universal component or its vector
  // grows, so f may be d itself or lie inside it.
  MvrSemDesc *filler = mvr_sem_desc_copy(f);
  if (!filler) return false;
  MvrUniversalRoleVector *v = &mvr_sem_desc_ensure_component(d, DescKind::uvs)->universals;
  if (UniversalVec::push(v, MvrUniversalRole{role, filler})) {
    mvr_sem_desc_free(filler);
    return false;
  }
  mvr::clear_marks(d, mvr::kBothMarks);
  return true;
}

}  // namespace

bool mvr_sem_desc_add_uv(MvrSemDesc *d, MvrEntityPtr role, const MvrSemDesc *f) {
  return add_uv_unchecked(d, role, f, true);
}

// Above this many (target, source) pairs a bulk addition of handles finds
// duplicates through a set instead of searching the target for each handle.
constexpr uint64_t kSearchedPairs = 256;

// A set of the handles of v, with room for `more`; NULL when memory runs out.
static MvrEntityTable *held_set(const MvrEntityPtrVector *v, uint32_t more) {
  MvrEntityTable *set = uhset_alloc_MvrEntityTable();
  if (!set) return nullptr;
  uint64_t room = static_cast<uint64_t>(v->count) + more;
  bool ok = room <= 0x40000000u && uhash_resize_MvrEntityTable(set, static_cast<uint32_t>(room)) == 0;
  for (uint32_t i = 0; ok && i < v->count; ++i) ok = uhset_insert_MvrEntityTable(set, v->storage[i], nullptr) >= 0;
  if (!ok) {
    uhash_free_MvrEntityTable(set);
    return nullptr;
  }
  return set;
}

static bool add_handles(MvrSemDesc *d, const MvrSemDesc *o, DescKind kind, uint8_t marks) {
  const MvrSemDescComponent *from = mvr::component(o, kind);
  if (!from) return false;
  MvrSemDescComponent *to = mvr_sem_desc_ensure_component(d, kind);
  if (to->handles.count == 0) {
    // One block copy; duplicates already in o stay.
    if (HandleVec::append_array(&to->handles, from->handles.storage, from->handles.count)) return false;
    mvr::clear_marks(d, marks);
    return true;
  }
  bool changed = false;
  uint32_t i = 0;
  // Past a few handles the search for duplicates goes through a set of what
  // the target holds, built for this addition only; the handles are appended
  // in the same order either way. When the set cannot be built or grow, the
  // rest is searched for in the vector.
  if (static_cast<uint64_t>(to->handles.count) * from->handles.count > kSearchedPairs) {
    if (MvrEntityTable *held = held_set(&to->handles, from->handles.count)) {
      for (; i < from->handles.count; ++i) {
        MvrEntityPtr h = from->handles.storage[i];
        int32_t code = uhset_insert_MvrEntityTable(held, h, nullptr);
        if (code < 0) break;
        if (code == 0) continue;
        if (HandleVec::push(&to->handles, h)) {
          i = from->handles.count;
          break;
        }
        mvr::clear_marks(d, marks);
        changed = true;
      }
      uhash_free_MvrEntityTable(held);
    }
  }
  for (; i < from->handles.count; ++i) {
    MvrEntityPtr h = from->handles.storage[i];
    if (HandleVec::index_of(&to->handles, h) != MVR_NOT_FOUND) continue;
    if (HandleVec::push(&to->handles, h)) break;
    mvr::clear_marks(d, marks);
    changed = true;
  }
  return changed;
}

bool mvr_sem_desc_add_atoms(MvrSemDesc *d, const MvrSemDesc *o) {
  return add_handles(d, o, DescKind::atoms, mvr::kBothMarks);
}

bool mvr_sem_desc_add_negs(MvrSemDesc *d, const MvrSemDesc *o) {
  return add_handles(d, o, DescKind::negs, mvr::kNormalizedMark);
}

static bool add_numbers(MvrSemDesc *d, const MvrSemDesc *o, DescKind kind,
                        bool (*add_one)(MvrSemDesc *, MvrEntityPtr, uint32_t)) {
  const MvrSemDescComponent *from = mvr::component(o, kind);
  if (!from) return false;
  MvrSemDescComponent *to = mvr_sem_desc_ensure_component(d, kind);
  if (to->cardinalities.count == 0) {
    const MvrCardinalityRoleVector &src = from->cardinalities;
    if (CardinalityVec::append_array(&to->cardinalities, src.storage, src.count)) return false;
    mvr::clear_marks(d, mvr::kNormalizedMark);
    return true;
  }
  bool changed = false;
  for (uint32_t i = 0; i < from->cardinalities.count; ++i) {
    MvrCardinalityRole r = from->cardinalities.storage[i];
    changed |= add_one(d, r.role, r.cardinality);
  }
  return changed;
}

bool mvr_sem_desc_add_gts(MvrSemDesc *d, const MvrSemDesc *o) {
  return add_numbers(d, o, DescKind::gts, mvr_sem_desc_add_gt);
}

bool mvr_sem_desc_add_lts(MvrSemDesc *d, const MvrSemDesc *o) {
  return add_numbers(d, o, DescKind::lts, mvr_sem_desc_add_lt);
}

namespace {

bool add_uvs_unchecked(MvrSemDesc *d, const MvrSemDesc *o) {
  const MvrSemDescComponent *from = mvr::component(o, DescKind::uvs);
  if (!from) return false;
  MvrSemDescComponent *to = mvr_sem_desc_ensure_component(d, DescKind::uvs);
  const MvrUniversalRoleVector &src = from->universals;
  MvrUniversalRoleVector *dst = &to->universals;
  if (dst->count == 0) {
    if (UniversalVec::reserve(dst, src.count)) return false;
    for (uint32_t i = 0; i < src.count; ++i) {
      MvrUniversalRole r = mvr_uv_role_copy(src.storage[i]);
      if (src.storage[i].filler && !r.filler) break;
      dst->storage[dst->count++] = r;
    }
    if (src.count > 0 && dst->count == 0) return false;
    mvr::clear_marks(d, mvr::kBothMarks);
    return true;
  }
  bool changed = false;
  for (uint32_t i = 0; i < src.count; ++i) {
    MvrUniversalRole r = src.storage[i];
    changed |= add_uv_unchecked(d, r.role, r.filler, false);
  }
  return changed;
}

bool add_unchecked(MvrSemDesc *d, const MvrSemDesc *o) {
  bool changed = mvr_sem_desc_add_atoms(d, o);
  changed |= mvr_sem_desc_add_negs(d, o);
  changed |= mvr_sem_desc_add_gts(d, o);
  changed |= mvr_sem_desc_add_lts(d, o);
  changed |= add_uvs_unchecked(d, o);
  return changed;
}

}  // namespace

// Only the universal restrictions can make a merge write into its own source
// (through a filler shared with it); the other kinds read and write separate
// vectors even when o is d.
bool mvr_sem_desc_add_uvs(MvrSemDesc *d, const MvrSemDesc *o) { return merge_apart(d, o, add_uvs_unchecked); }

bool mvr_sem_desc_add(MvrSemDesc *d, const MvrSemDesc *o) { return merge_apart(d, o, add_unchecked); }
