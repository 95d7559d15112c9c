// Summaries that let covering answer its tests for most candidates without
// reading their descriptions, which are scattered in memory: a signature of
// a description's top level, and a bound on how much of the rest a
// candidate can cover, read from its signature. Internal to covering.
#pragma once

#include <cstdint>

#include "containers/vector.h"
#include "description/sem_desc.h"
#include "matchmaking/handle_summary.h"
#include "matchmaking/matchmaking.h"
#include "marvolt.h"

namespace mvr::cover {

// One 64-bit mask per kind, with a bit per handle (atoms, negated atoms) or
// role (the restrictions) the description holds. Two descriptions whose
// masks do not meet share no handle or role of the kinds compared.
struct Signature {
  uint64_t atoms = 0, negs = 0, gts = 0, lts = 0, uvs = 0;
  bool bottom = false;
  // An at-least 0 or an at-most without bound is met by every description
  // (such restrictions are never stored by the additions, but may be pushed).
  bool trivial = false;

  static uint32_t bit_index(MvrEntityPtr h) { return handle_bit_index(h); }
  static uint64_t bit(MvrEntityPtr h) { return handle_bit(h); }
  static uint64_t of(const MvrEntityPtrVector *v) {
    uint64_t m = 0;
    for (uint32_t i = 0; i < count_of(v); ++i) m |= bit(v->storage[i]);
    return m;
  }
  template <class V>
  static uint64_t of_roles(const V *v) {
    uint64_t m = 0;
    for (uint32_t i = 0; i < count_of(v); ++i) m |= bit(v->storage[i].role);
    return m;
  }

  Signature() = default;
  Signature(const MvrSemDesc *d, MvrEntityPtr bottom_handle)
      : atoms(of(mvr_sem_desc_get_atoms(d))),
        negs(of(mvr_sem_desc_get_negs(d))),
        gts(of_roles(mvr_sem_desc_get_gts(d))),
        lts(of_roles(mvr_sem_desc_get_lts(d))),
        uvs(of_roles(mvr_sem_desc_get_uvs(d))),
        bottom(mvr_sem_desc_is_bottom(d, bottom_handle)) {
    const MvrCardinalityRoleVector *g = mvr_sem_desc_get_gts(d), *l = mvr_sem_desc_get_lts(d);
    for (uint32_t i = 0; i < count_of(g); ++i) trivial |= g->storage[i].cardinality == 0;
    for (uint32_t i = 0; i < count_of(l); ++i) trivial |= l->storage[i].cardinality == MVR_UNBOUNDED;
  }

  // mvr_sem_desc_is_compatible(first, second, bottom) for the descriptions
  // these signatures summarize, with each of its tests left out when the
  // signatures show that it has nothing to compare: a clash needs a handle
  // or role the two share, and fillers are compared only on a universal role
  // both restrict that an at-least restriction of either side requires.
  static bool compatible(const MvrSemDesc *first, const Signature &f, const MvrSemDesc *second,
                         const Signature &s, MvrEntityPtr bottom) {
    if (s.bottom) return f.bottom;
    if ((f.atoms & s.negs) && !mvr_sem_desc_negation_compatible(first, second)) return false;
    if ((f.negs & s.atoms) && !mvr_sem_desc_negation_compatible(second, first)) return false;
    if ((f.gts & s.lts) && !mvr_sem_desc_cardinality_compatible(first, second)) return false;
    if ((f.lts & s.gts) && !mvr_sem_desc_cardinality_compatible(second, first)) return false;
    return !(f.uvs & s.uvs & (f.gts | s.gts)) || mvr_sem_desc_fillers_compatible(first, second, bottom);
  }
  // False only when mvr_sem_desc_contributes_to(candidate, rest) is false
  // for certain; an at-most restriction may close a role the rest restricts
  // universally.
  static bool may_contribute(const Signature &candidate, const Signature &rest) {
    return rest.trivial || (candidate.atoms & rest.atoms) || (candidate.negs & rest.negs) ||
           (candidate.gts & rest.gts) || (candidate.lts & (rest.lts | rest.uvs)) || (candidate.uvs & rest.uvs);
  }
};

// An upper bound on a candidate's reach over a rest: the rest's maximum
// penalty minus the maximum penalty of the candidate's hypothesis against
// it. Every constituent of the rest puts its weight (1, or a universal
// filler's maximum penalty) on the bit of its handle or role; the candidate
// covers only constituents whose bit its own mask of that kind holds (for a
// universal restriction, its universal or at-most mask: an at-most 0 on the
// role covers the whole restriction), besides the trivial numbers every
// description may meet. Weights are whole numbers, so the sums are exact.
class ReachBound {
 public:
  explicit ReachBound(const MvrSemDesc *rest) {
    add_handles(mvr_sem_desc_get_atoms(rest), atoms_, mask_.atoms);
    add_handles(mvr_sem_desc_get_negs(rest), negs_, mask_.negs);
    add_numbers(mvr_sem_desc_get_gts(rest), gts_, mask_.gts, 0);
    add_numbers(mvr_sem_desc_get_lts(rest), lts_, mask_.lts, MVR_UNBOUNDED);
    const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(rest);
    for (uint32_t i = 0; i < count_of(uvs); ++i) {
      uint32_t b = Signature::bit_index(uvs->storage[i].role);
      uvs_[b] += mvr_sem_desc_abduction_max_penalty(uvs->storage[i].filler);
      mask_.uvs |= uint64_t{1} << b;
    }
  }

  double of(const Signature &c) const {
    uint32_t plain = trivial_ + sum(c.atoms & mask_.atoms, atoms_) + sum(c.negs & mask_.negs, negs_) +
                     sum(c.gts & mask_.gts, gts_) + sum(c.lts & mask_.lts, lts_);
    double reach = plain;
    for (uint64_t m = (c.uvs | c.lts) & mask_.uvs; m; m &= m - 1) reach += uvs_[__builtin_ctzll(m)];
    return reach;
  }

 private:
  static void add_handles(const MvrEntityPtrVector *v, uint32_t *weights, uint64_t &mask) {
    for (uint32_t i = 0; i < count_of(v); ++i) {
      uint32_t b = Signature::bit_index(v->storage[i]);
      ++weights[b];
      mask |= uint64_t{1} << b;
    }
  }
  void add_numbers(const MvrCardinalityRoleVector *v, uint32_t *weights, uint64_t &mask, uint32_t trivial) {
    for (uint32_t i = 0; i < count_of(v); ++i) {
      if (v->storage[i].cardinality == trivial) {
        ++trivial_;
        continue;
      }
      uint32_t b = Signature::bit_index(v->storage[i].role);
      ++weights[b];
      mask |= uint64_t{1} << b;
    }
  }
  static uint32_t sum(uint64_t m, const uint32_t *weights) {
    uint32_t s = 0;
    for (; m; m &= m - 1) s += weights[__builtin_ctzll(m)];
    return s;
  }

  uint32_t atoms_[64] = {}, negs_[64] = {}, gts_[64] = {}, lts_[64] = {};
  double uvs_[64] = {};
  uint32_t trivial_ = 0;
  Signature mask_;
};

}  // namespace mvr::cover
