// Small fixtures for description tests: a builder, readers of the layout and
// a checker of the layout's invariants.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

#include "containers/bits.h"
#include "description/sem_desc.h"
#include "support/random_sem_desc.h"

namespace desc_test {

using mvr::test::SemDescPtr;

// Handles shared by the fixtures: concepts, roles and the bottom concept.
constexpr MvrEntityPtr A = 1, B = 2, C = 3;
constexpr MvrEntityPtr R = 101, S = 102;
constexpr MvrEntityPtr BOT = 999;

// One constituent of a fixture, appended with the plain pushes so that a
// fixture holds exactly what it lists (duplicates included).
using Part = std::function<void(MvrSemDesc *)>;

inline Part atom(MvrEntityPtr h) {
  return [h](MvrSemDesc *d) { mvr_sem_desc_push_atom(d, h); };
}
inline Part neg(MvrEntityPtr h) {
  return [h](MvrSemDesc *d) { mvr_sem_desc_push_neg(d, h); };
}
inline Part gt(MvrEntityPtr role, uint32_t n) {
  return [=](MvrSemDesc *d) { mvr_sem_desc_push_gt(d, role, n); };
}
inline Part lt(MvrEntityPtr role, uint32_t n) {
  return [=](MvrSemDesc *d) { mvr_sem_desc_push_lt(d, role, n); };
}

inline SemDescPtr desc(std::initializer_list<Part> parts = {}) {
  SemDescPtr d(mvr_sem_desc_alloc());
  for (const Part &p : parts) p(d.get());
  return d;
}

inline Part uv(MvrEntityPtr role, std::initializer_list<Part> filler) {
  std::vector<Part> parts(filler);
  return [=](MvrSemDesc *d) {
    MvrSemDesc *f = mvr_sem_desc_alloc();
    for (const Part &p : parts) p(f);
    if (mvr_sem_desc_is_empty(f))
      mvr_sem_desc_free(f);  // refused by the push: stays ours
    else
      mvr_sem_desc_push_uv(d, role, f, false);
  };
}

// A present but empty component of the kind, made through ensure.
inline Part empty(mvr::DescKind kind) {
  return [kind](MvrSemDesc *d) { mvr_sem_desc_ensure_component(d, kind); };
}

inline SemDescPtr copy_of(const MvrSemDesc *d) { return SemDescPtr(mvr_sem_desc_copy(d)); }

inline std::vector<MvrEntityPtr> handles(const MvrEntityPtrVector *v) {
  if (!v) return {};
  return std::vector<MvrEntityPtr>(v->storage, v->storage + v->count);
}

struct Number {
  MvrEntityPtr role;
  uint32_t n;
  bool operator==(const Number &) const = default;
};

inline std::vector<Number> numbers(const MvrCardinalityRoleVector *v) {
  std::vector<Number> r;
  if (v)
    for (uint32_t i = 0; i < v->count; ++i) r.push_back({v->storage[i].role, v->storage[i].cardinality});
  return r;
}

inline uint8_t presence(const MvrSemDesc *d) { return d->header & 0x1F; }
inline uint8_t marks(const MvrSemDesc *d) { return d->header & 0x60; }

// The layout invariants every operation must keep, recursively.
inline void expect_well_formed(const MvrSemDesc *d, int depth = 0) {
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->header & 0x80, 0) << "depth " << depth;
  EXPECT_EQ(d->components == nullptr, presence(d) == 0) << "depth " << depth;
  uint32_t n = mvr::component_count(d);
  for (uint32_t slot = 0; slot < n; ++slot) {
    const MvrEntityPtrVector &v = d->components[slot].handles;
    EXPECT_LE(v.count, v.capacity);
    EXPECT_EQ(v.capacity & (v.capacity - 1), 0u) << "capacity not a power of two";
    EXPECT_EQ(v.capacity == 0, v.storage == nullptr);
  }
  if (const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d))
    for (uint32_t i = 0; i < uvs->count; ++i) {
      ASSERT_NE(uvs->storage[i].filler, nullptr);
      expect_well_formed(uvs->storage[i].filler, depth + 1);
    }
}

// The shape a normalized description must have: bottom form, or the
// satisfiable form with its invariants, recursively. Compaction is checked
// unless a shrink may have failed for lack of memory.
inline void expect_normal_form(const MvrSemDesc *d, MvrEntityPtr bottom, bool compacted = true) {
  ASSERT_TRUE(mvr_sem_desc_is_normalized(d));
  if (mvr_sem_desc_is_bottom(d, bottom)) {
    EXPECT_EQ(d->header, 0x41);
    EXPECT_EQ(mvr_sem_desc_count(d), 1u);
    return;
  }
  if (const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d))
    for (uint32_t i = 0; i < atoms->count; ++i) {
      EXPECT_NE(atoms->storage[i], bottom);
      EXPECT_FALSE(mvr_sem_desc_has_neg(d, atoms->storage[i]));
    }
  if (const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(d))
    for (uint32_t i = 0; i < gts->count; ++i)
      EXPECT_LE(gts->storage[i].cardinality, mvr_sem_desc_get_lt_card(d, gts->storage[i].role));
  if (const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d))
    for (uint32_t i = 0; i < uvs->count; ++i) {
      const MvrUniversalRole &r = uvs->storage[i];
      expect_normal_form(r.filler, bottom, compacted);
      if (mvr_sem_desc_is_bottom(r.filler, bottom)) {
        EXPECT_EQ(mvr_sem_desc_get_gt_card(d, r.role), 0u);
        EXPECT_EQ(mvr_sem_desc_get_lt_card(d, r.role), 0u);
      }
    }
  for (uint32_t slot = 0; compacted && slot < mvr::component_count(d); ++slot) {
    const MvrEntityPtrVector &v = d->components[slot].handles;
    EXPECT_EQ(v.capacity, v.count ? mvr::next_pow2(v.count) : 0u);
  }
}

}  // namespace desc_test
