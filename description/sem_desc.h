// Internal operations on semantic descriptions: the component table, the
// marks and the plain pushes. Not exported; other subsystems of the engine use
// them to build and rewrite descriptions. A description record always comes
// from mvr_sem_desc_alloc or mvr_sem_desc_copy: it carries room for its
// whole component table right behind it, so it is never declared by value.
#pragma once

#include <cstdint>

#include "containers/vector.h"
#include "marvolt.h"

namespace mvr {

// The five constituent kinds; the number is the kind's presence bit index and
// its place in the component table order.
enum class DescKind : uint8_t { atoms = 0, negs = 1, gts = 2, lts = 3, uvs = 4 };

constexpr uint8_t kPresenceBits = 0x1F;
constexpr uint8_t kUnfoldedMark = MVR_SEM_DESC_UNFOLDED;
constexpr uint8_t kNormalizedMark = MVR_SEM_DESC_NORMALIZED;
constexpr uint8_t kBothMarks = kUnfoldedMark | kNormalizedMark;

constexpr uint8_t kind_bit(DescKind k) { return static_cast<uint8_t>(1u << static_cast<uint8_t>(k)); }

// Population count of the five presence bits, by table: without a hardware
// popcount instruction in the target the builtin becomes a library call.
inline uint32_t presence_count(uint32_t bits) {
  static constexpr uint8_t kCounts[32] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,
                                          1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5};
  return kCounts[bits & kPresenceBits];
}

inline uint32_t component_count(const MvrSemDesc *d) { return presence_count(d->header); }

inline bool has_component(const MvrSemDesc *d, DescKind k) { return (d->header & kind_bit(k)) != 0; }

// Slot of kind k: the number of presence bits set below k's bit.
inline uint32_t component_slot(const MvrSemDesc *d, DescKind k) {
  return presence_count(d->header & (kind_bit(k) - 1u));
}

// The kind's table entry, or null when the kind is absent.
inline MvrSemDescComponent *component(const MvrSemDesc *d, DescKind k) {
  return has_component(d, k) ? &d->components[component_slot(d, k)] : nullptr;
}

inline void clear_marks(MvrSemDesc *d, uint8_t marks) { d->header &= static_cast<uint8_t>(~marks); }

// Position of the first record of `role` in a role vector, or MVR_NOT_FOUND.
template <class V>
uint32_t index_of_role(const V *v, MvrEntityPtr role) {
  for (uint32_t i = 0; i < v->count; ++i)
    if (v->storage[i].role == role) return i;
  return MVR_NOT_FOUND;
}

// Lookups by role on a component already fetched (null when absent): the
// number of the first record of `role`, or `absent`; the filler of the first
// universal record of `role`, or null.
inline uint32_t number_of_role(const MvrCardinalityRoleVector *v, MvrEntityPtr role, uint32_t absent) {
  uint32_t i = v ? index_of_role(v, role) : MVR_NOT_FOUND;
  return i == MVR_NOT_FOUND ? absent : v->storage[i].cardinality;
}

inline MvrSemDesc *filler_of_role(const MvrUniversalRoleVector *v, MvrEntityPtr role) {
  uint32_t i = v ? index_of_role(v, role) : MVR_NOT_FOUND;
  return i == MVR_NOT_FOUND ? nullptr : v->storage[i].filler;
}

}  // namespace mvr

// Inserts an empty vector record at `slot`, moving higher slots up by one.
// Runs before the presence bit is set. The table lives in the record's own
// room, so this never allocates.
void mvr_sem_desc_insert_component(MvrSemDesc *d, uint32_t slot);
// Removes the entry at `slot`, moving higher slots down (`components` becomes
// null when no entry remains). Runs before the presence bit is cleared.
void mvr_sem_desc_remove_component(MvrSemDesc *d, uint32_t slot);
// The kind's component, created empty at its slot when absent (marks
// untouched). Never null.
MvrSemDescComponent *mvr_sem_desc_ensure_component(MvrSemDesc *d, mvr::DescKind kind);
// Releases the kind's element storage and its slot, clearing its presence bit
// and both marks. Fillers are not released: free them first. Absent: no-op.
void mvr_sem_desc_drop_component(MvrSemDesc *d, mvr::DescKind kind);

// Whether each handle appears at most once among d's atoms and among its
// negated atoms, and each role at most once in each of its role components
// (fillers are not looked at). Normal forms have this shape.
bool mvr_sem_desc_each_once(const MvrSemDesc *d);

bool mvr_sem_desc_is_normalized(const MvrSemDesc *d);
bool mvr_sem_desc_is_unfolded(const MvrSemDesc *d);
void mvr_sem_desc_set_normalized(MvrSemDesc *d, bool on);
void mvr_sem_desc_set_unfolded(MvrSemDesc *d, bool on);
// Sets or clears both marks.
void mvr_sem_desc_set_marks(MvrSemDesc *d, bool on);

// Plain pushes: append without looking for equal elements or records of the
// same role. Refused (nothing happens): push_gt with 0, push_lt with
// 0xFFFFFFFF, push_uv with a filler without constituents. push_uv stores a
// copy of f when `copy` is true; otherwise d adopts f, and frees it at once if
// it cannot be stored for lack of memory. A refused push_uv keeps f the
// caller's.
void mvr_sem_desc_push_atom(MvrSemDesc *d, MvrEntityPtr h);
void mvr_sem_desc_push_neg(MvrSemDesc *d, MvrEntityPtr h);
void mvr_sem_desc_push_gt(MvrSemDesc *d, MvrEntityPtr role, uint32_t n);
void mvr_sem_desc_push_lt(MvrSemDesc *d, MvrEntityPtr role, uint32_t n);
void mvr_sem_desc_push_uv(MvrSemDesc *d, MvrEntityPtr role, MvrSemDesc *f, bool copy);

namespace mvr {

// Stores {role, n} in the kind's number component (at-least or at-most):
// appended when the role has no record, otherwise written over the first
// record's number when `replaces(n, stored)` says so. Clears the normalized
// mark and returns true when the description changed.
template <class Replaces>
bool store_number(MvrSemDesc *d, DescKind kind, MvrEntityPtr role, uint32_t n, Replaces replaces) {
  MvrCardinalityRoleVector *v = &mvr_sem_desc_ensure_component(d, kind)->cardinalities;
  uint32_t i = index_of_role(v, role);
  if (i == MVR_NOT_FOUND) {
    if (Vector<MvrCardinalityRoleVector>::push(v, MvrCardinalityRole{role, n})) return false;
  } else {
    if (!replaces(n, v->storage[i].cardinality)) return false;
    v->storage[i].cardinality = n;
  }
  clear_marks(d, kNormalizedMark);
  return true;
}

}  // namespace mvr
