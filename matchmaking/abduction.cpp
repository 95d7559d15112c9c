// Concept abduction: the hypothesis H that a supply S lacks to satisfy a
// demand D, with its penalty, and the maximum penalty of a description.
//
// The penalty is accumulated component by component (atoms, negated atoms,
// at-least, at-most, universal) and, within a component, in D's order, so the
// floating point result is reproducible bit for bit.
//
// Allocation: a hypothesis is allocated only when something is missing (the
// top-level result is allocated empty otherwise), and each component of it
// gets its storage in one allocation, sized for the rest of D's component
// when the first missing element is met. Sub-hypotheses of fillers that
// come out empty therefore cost nothing.
#include "containers/vector.h"
#include "description/sem_desc.h"
#include "matchmaking/handle_summary.h"
#include "matchmaking/matchmaking.h"

using mvr::DescKind;

namespace {

using mvr::count_of;
using mvr::has_some;

// The vector record of a component table entry, by element family.
template <class V>
V &vector_of(MvrSemDescComponent *c);
template <>
MvrEntityPtrVector &vector_of(MvrSemDescComponent *c) {
  return c->handles;
}
template <>
MvrCardinalityRoleVector &vector_of(MvrSemDescComponent *c) {
  return c->cardinalities;
}
template <>
MvrUniversalRoleVector &vector_of(MvrSemDescComponent *c) {
  return c->universals;
}

// A hypothesis under construction, allocated on first use.
struct Hypothesis {
  MvrSemDesc *desc = nullptr;
  bool failed = false;

  MvrSemDesc *get() {
    if (!desc && !failed) {
      desc = mvr_sem_desc_alloc();
      failed = desc == nullptr;
    }
    return desc;
  }

  // Makes room for `room` more elements of `kind`, so that the pushes that
  // follow cost at most one allocation for the component. Returns the
  // description, or null when it cannot be allocated.
  template <class V>
  MvrSemDesc *reserve(DescKind kind, uint32_t room) {
    return reserve_vector<V>(kind, room) ? desc : nullptr;
  }

  // The same, giving the component's vector itself, for plain appends
  // straight into it: H's marks are clear already, and the vector stays
  // where it is while no other component is added.
  template <class V>
  V *reserve_vector(DescKind kind, uint32_t room) {
    MvrSemDesc *d = get();
    if (!d) return nullptr;
    V &v = vector_of<V>(mvr_sem_desc_ensure_component(d, kind));
    // A failed reserve leaves the appends to grow the vector themselves.
    mvr::Vector<V>::reserve(&v, v.count + room);
    return &v;
  }
};

// One kind of handles (atoms or negated atoms): the demanded ones the supply
// lacks; p grows by how many H then holds.
struct HandleKind {
  DescKind kind;
  MvrEntityPtrVector *(*get)(const MvrSemDesc *);
  void (*append_all)(MvrSemDesc *, const MvrSemDesc *);
};

constexpr HandleKind kAtoms{DescKind::atoms, mvr_sem_desc_get_atoms, mvr_sem_desc_append_all_atoms};
constexpr HandleKind kNegs{DescKind::negs, mvr_sem_desc_get_negs, mvr_sem_desc_append_all_negs};

void abduce_handles(Hypothesis &h, const MvrSemDesc *s, const MvrSemDesc *d, const HandleKind &k, double &p) {
  const MvrEntityPtrVector *supply = k.get(s);
  const MvrEntityPtrVector *demand = k.get(d);
  if (has_some(supply)) {
    mvr::HandleSet supplied(supply);
    MvrEntityPtrVector *target = nullptr;
    for (uint32_t i = 0; i < count_of(demand); ++i) {
      MvrEntityPtr a = demand->storage[i];
      if (supplied.contains(a)) continue;
      if (!target) target = h.reserve_vector<MvrEntityPtrVector>(k.kind, demand->count - i);
      if (target) mvr::Vector<MvrEntityPtrVector>::push(target, a);
    }
  } else if (has_some(demand)) {
    if (MvrSemDesc *target = h.get()) k.append_all(target, d);
  }
  if (h.desc) p += static_cast<double>(count_of(k.get(h.desc)));
}

void abduce_gts(Hypothesis &h, const MvrSemDesc *s, const MvrSemDesc *d, double &p) {
  const MvrCardinalityRoleVector *supply = mvr_sem_desc_get_gts(s);
  const MvrCardinalityRoleVector *demand = mvr_sem_desc_get_gts(d);
  if (has_some(supply)) {
    MvrSemDesc *target = nullptr;
    for (uint32_t i = 0; i < count_of(demand); ++i) {
      MvrCardinalityRole r = demand->storage[i];
      uint32_t a = mvr::number_of_role(supply, r.role, 0);
      if (a >= r.cardinality) continue;
      if (!target) target = h.reserve<MvrCardinalityRoleVector>(DescKind::gts, demand->count - i);
      if (target) mvr_sem_desc_push_gt(target, r.role, r.cardinality);
      p += static_cast<double>(r.cardinality - a) / static_cast<double>(r.cardinality);
    }
  } else if (has_some(demand)) {
    if (MvrSemDesc *target = h.get()) {
      mvr_sem_desc_append_all_gts(target, d);
      p += static_cast<double>(count_of(mvr_sem_desc_get_gts(target)));
    }
  }
}

void abduce_lts(Hypothesis &h, const MvrSemDesc *s, const MvrSemDesc *d, double &p) {
  const MvrCardinalityRoleVector *supply = mvr_sem_desc_get_lts(s);
  const MvrCardinalityRoleVector *demand = mvr_sem_desc_get_lts(d);
  if (has_some(supply)) {
    MvrSemDesc *target = nullptr;
    for (uint32_t i = 0; i < count_of(demand); ++i) {
      MvrCardinalityRole r = demand->storage[i];
      uint32_t b = mvr::number_of_role(supply, r.role, MVR_UNBOUNDED);
      if (b <= r.cardinality) continue;
      if (!target) target = h.reserve<MvrCardinalityRoleVector>(DescKind::lts, demand->count - i);
      if (target) mvr_sem_desc_push_lt(target, r.role, r.cardinality);
      p += b == MVR_UNBOUNDED ? 1.0 : static_cast<double>(b - r.cardinality) / static_cast<double>(b);
    }
  } else if (has_some(demand)) {
    if (MvrSemDesc *target = h.get()) {
      mvr_sem_desc_append_all_lts(target, d);
      p += static_cast<double>(count_of(mvr_sem_desc_get_lts(target)));
    }
  }
}

double abduce_into(Hypothesis &h, const MvrSemDesc *s, const MvrSemDesc *d);

// Whether some at-most restriction of v is <= 0.
bool has_zero(const MvrCardinalityRoleVector *v) {
  for (uint32_t i = 0; v && i < v->count; ++i)
    if (v->storage[i].cardinality == 0) return true;
  return false;
}

// A supply with <= 0 R has no R-successors: every forall R.F of the demand
// holds for it already and adds nothing to H or to the penalty.
void abduce_uvs(Hypothesis &h, const MvrSemDesc *s, const MvrSemDesc *d, double &p) {
  const MvrUniversalRoleVector *supply = mvr_sem_desc_get_uvs(s);
  const MvrUniversalRoleVector *demand = mvr_sem_desc_get_uvs(d);
  const MvrCardinalityRoleVector *bounds = mvr_sem_desc_get_lts(s);
  const bool closes_roles = has_zero(bounds);
  if (has_some(supply) || (demand && closes_roles)) {
    MvrSemDesc *target = nullptr;
    for (uint32_t i = 0; i < count_of(demand); ++i) {
      MvrUniversalRole r = demand->storage[i];
      if (closes_roles && mvr::number_of_role(bounds, r.role, MVR_UNBOUNDED) == 0) continue;
      const MvrSemDesc *supplied = mvr::filler_of_role(supply, r.role);
      MvrSemDesc *filler;
      bool copy;
      if (supplied) {
        Hypothesis sub;
        double q = abduce_into(sub, supplied, r.filler);
        if (mvr_sem_desc_is_empty(sub.desc)) {
          mvr_sem_desc_free(sub.desc);
          continue;
        }
        filler = sub.desc;
        copy = false;
        p += q;
      } else {
        p += mvr_sem_desc_abduction_max_penalty(r.filler);
        if (mvr_sem_desc_is_empty(r.filler)) continue;
        filler = r.filler;
        copy = true;
      }
      if (!target) target = h.reserve<MvrUniversalRoleVector>(DescKind::uvs, demand->count - i);
      if (target)
        mvr_sem_desc_push_uv(target, r.role, filler, copy);
      else if (!copy)
        mvr_sem_desc_free(filler);
    }
  } else if (demand) {
    if (MvrSemDesc *target = h.get()) mvr_sem_desc_append_all_uvs(target, d);
    for (uint32_t i = 0; i < demand->count; ++i) p += mvr_sem_desc_abduction_max_penalty(demand->storage[i].filler);
  }
}

// Builds the hypothesis of (s, d) into h and returns its penalty, added up
// in the fixed order of the components.
double abduce_into(Hypothesis &h, const MvrSemDesc *s, const MvrSemDesc *d) {
  double p = 0.0;
  abduce_handles(h, s, d, kAtoms, p);
  abduce_handles(h, s, d, kNegs, p);
  abduce_gts(h, s, d, p);
  abduce_lts(h, s, d, p);
  abduce_uvs(h, s, d, p);
  return p;
}

// Appends every element of a filler-free component of `source` to `target`.
template <class V>
void append_all_plain(MvrSemDesc *target, const MvrSemDesc *source, DescKind kind, uint8_t marks) {
  MvrSemDescComponent *from = mvr::component(source, kind);
  if (!from) return;
  MvrSemDescComponent *to = mvr_sem_desc_ensure_component(target, kind);
  const V &elements = vector_of<V>(from);
  if (mvr::Vector<V>::append_array(&vector_of<V>(to), elements.storage, elements.count)) return;
  mvr::clear_marks(target, marks);
}

}  // namespace

void mvr_sem_desc_append_all_atoms(MvrSemDesc *target, const MvrSemDesc *source) {
  append_all_plain<MvrEntityPtrVector>(target, source, DescKind::atoms, mvr::kBothMarks);
}

void mvr_sem_desc_append_all_negs(MvrSemDesc *target, const MvrSemDesc *source) {
  append_all_plain<MvrEntityPtrVector>(target, source, DescKind::negs, mvr::kNormalizedMark);
}

void mvr_sem_desc_append_all_gts(MvrSemDesc *target, const MvrSemDesc *source) {
  append_all_plain<MvrCardinalityRoleVector>(target, source, DescKind::gts, mvr::kNormalizedMark);
}

void mvr_sem_desc_append_all_lts(MvrSemDesc *target, const MvrSemDesc *source) {
  append_all_plain<MvrCardinalityRoleVector>(target, source, DescKind::lts, mvr::kNormalizedMark);
}

void mvr_sem_desc_append_all_uvs(MvrSemDesc *target, const MvrSemDesc *source) {
  const MvrUniversalRoleVector *from = mvr_sem_desc_get_uvs(source);
  if (!from) return;
  MvrSemDescComponent *to = mvr_sem_desc_ensure_component(target, DescKind::uvs);
  MvrUniversalRoleVector &records = to->universals;
  if (from->count > mvr::kMaxPow2 - records.count) return;
  if (mvr::Vector<MvrUniversalRoleVector>::reserve(&records, records.count + from->count)) return;
  for (uint32_t i = 0; i < from->count; ++i) {
    MvrUniversalRole copy = mvr_uv_role_copy(from->storage[i]);
    // A filler that could not be copied is left out rather than stored null.
    if (from->storage[i].filler && !copy.filler) continue;
    records.storage[records.count++] = copy;
  }
  mvr::clear_marks(target, mvr::kBothMarks);
}

MvrAbductionResult mvr_sem_desc_abduce(const MvrSemDesc *supply, const MvrSemDesc *demand) {
  // A push or copy lost for want of memory would leave H short of what is
  // missing: such an H is no hypothesis.
  const mvr::MemoryWatch memory;
  Hypothesis h;
  double penalty = abduce_into(h, supply, demand);
  return mvr::whole_or_none(memory.failed(), MvrAbductionResult{h.desc ? h.desc : mvr_sem_desc_alloc(), penalty});
}

double mvr_sem_desc_abduction_max_penalty(const MvrSemDesc *desc) {
  uint64_t plain = static_cast<uint64_t>(count_of(mvr_sem_desc_get_atoms(desc))) +
                   count_of(mvr_sem_desc_get_negs(desc)) + count_of(mvr_sem_desc_get_gts(desc)) +
                   count_of(mvr_sem_desc_get_lts(desc));
  double p = static_cast<double>(plain);
  if (const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(desc))
    for (uint32_t i = 0; i < uvs->count; ++i) p += mvr_sem_desc_abduction_max_penalty(uvs->storage[i].filler);
  return p;
}
