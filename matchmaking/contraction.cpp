// Concept contraction: what a demand D must give up (G) so that what it
// keeps (K) is compatible with a supply S, with a penalty for what goes.
//
// Five passes, each over D's own components (K loses constituents as they
// go, so iterating K would skip some): demanded atoms the supply negates,
// with every kept atom the terminology places below them; demanded negated
// atoms the supply asserts; demanded at-least numbers above the supply's
// at-most; demanded at-most numbers below the supply's at-least, each with
// the kept atoms whose definitions imply the number; and, where a successor
// must exist, the contraction of each universal filler. The penalty is added
// up in exactly this order, so it is reproducible bit for bit.
//
// A demanded atom that is not a concept of the knowledge base is neither
// placed below another atom nor taken to imply any restriction.
#include "containers/vector.h"
#include "description/sem_desc.h"
#include "kb/kb.h"
#include "reasoner/reasoner.h"
#include "matchmaking/matchmaking.h"

namespace {

using mvr::count_of;
using mvr::has_some;

struct Contraction {
  MvrReasoner *reasoner;
  MvrKb *kb;
  MvrSemDesc *keep;
  MvrSemDesc *give_up;
  double penalty = 0.0;

  // Moves from K to G, scanning K's atoms from the last to the first, every
  // atom that is a concept of the knowledge base and for whose normal form
  // `goes` holds. Removal drops the component with its last atom, so the
  // vector is fetched again after each one.
  template <class Goes>
  void give_up_atoms(Goes goes) {
    const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(keep);
    for (uint32_t j = count_of(atoms); j-- > 0;) {
      MvrEntityPtr b = atoms->storage[j];
      const MvrSemDesc *normal_form = mvr_kb_normalized_concept(kb, b);
      if (!normal_form || !goes(normal_form)) continue;
      mvr_sem_desc_remove_atom_at(keep, j);
      mvr_sem_desc_push_atom(give_up, b);
      atoms = mvr_sem_desc_get_atoms(keep);
    }
  }

  // Pass 1. An atom already given up as subsumed by an earlier clashing atom
  // is held in G once; it is still counted as negated by the supply.
  void negated_atoms(const MvrSemDesc *s, const MvrSemDesc *d) {
    const MvrEntityPtrVector *negs = mvr_sem_desc_get_negs(s);
    const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d);
    if (!has_some(negs) || !has_some(atoms)) return;
    for (uint32_t i = 0; i < atoms->count; ++i) {
      MvrEntityPtr a = atoms->storage[i];
      if (mvr::Vector<MvrEntityPtrVector>::index_of(negs, a) == MVR_NOT_FOUND) continue;
      mvr_sem_desc_remove_atom(keep, a);
      if (!mvr_sem_desc_has_atom(give_up, a)) mvr_sem_desc_push_atom(give_up, a);
      // Whether a subsumes b, as the reasoner's concept subsumption decides
      // it, with a's normal form fetched once for all of K's atoms.
      mvr::ServiceForm subsumer = mvr::ServiceForm::of_concept(kb, a);
      give_up_atoms([&](const MvrSemDesc *b) {
        return subsumer.form && mvr_sem_desc_subsumes(subsumer.form, b, kb->vocabulary.bottom);
      });
      penalty += 1.0;
    }
  }

  // Pass 2.
  void asserted_negs(const MvrSemDesc *s, const MvrSemDesc *d) {
    const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(s);
    const MvrEntityPtrVector *negs = mvr_sem_desc_get_negs(d);
    if (!has_some(atoms) || !negs) return;
    for (uint32_t i = 0; i < negs->count; ++i) {
      MvrEntityPtr n = negs->storage[i];
      if (mvr::Vector<MvrEntityPtrVector>::index_of(atoms, n) == MVR_NOT_FOUND) continue;
      mvr_sem_desc_remove_neg(keep, n);
      mvr_sem_desc_push_neg(give_up, n);
      penalty += 1.0;
    }
  }

  // The last record of role in K's numbers of one kind, or MVR_NOT_FOUND.
  static uint32_t last_of_role(const MvrCardinalityRoleVector *v, MvrEntityPtr role) {
    for (uint32_t j = count_of(v); j-- > 0;)
      if (v->storage[j].role == role) return j;
    return MVR_NOT_FOUND;
  }

  // Pass 3.
  void at_least_above(const MvrSemDesc *s, const MvrSemDesc *d) {
    const MvrCardinalityRoleVector *lts = mvr_sem_desc_get_lts(s);
    const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(d);
    if (!has_some(lts) || !gts) return;
    for (uint32_t i = 0; i < gts->count; ++i) {
      MvrCardinalityRole r = gts->storage[i];
      uint32_t m = mvr::number_of_role(lts, r.role, MVR_UNBOUNDED);
      if (m >= r.cardinality) continue;
      mvr_sem_desc_remove_gt(keep, r.role);
      mvr_sem_desc_push_gt(give_up, r.role, r.cardinality);
      give_up_atoms([&](const MvrSemDesc *b) { return mvr_gt_role_subsumes_sem_desc(r, b); });
      const MvrCardinalityRoleVector *kept = mvr_sem_desc_get_gts(keep);
      uint32_t j = last_of_role(kept, r.role);
      if (j != MVR_NOT_FOUND && kept->storage[j].cardinality >= r.cardinality) {
        uint32_t c = kept->storage[j].cardinality;
        mvr_sem_desc_remove_gt_at(keep, j);
        mvr_sem_desc_push_gt(give_up, r.role, c);
      }
      penalty += static_cast<double>(r.cardinality - m) / static_cast<double>(r.cardinality);
    }
  }

  // Pass 4. Normal form says "no R-successor" twice, as (<= 0 R) and as a
  // universal restriction on R whose filler is in bottom form; giving up the
  // first alone would leave K clashing with the supply's successor, so that
  // restriction goes with it, at no further penalty.
  void at_most_below(const MvrSemDesc *s, const MvrSemDesc *d) {
    const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(s);
    const MvrCardinalityRoleVector *lts = mvr_sem_desc_get_lts(d);
    if (!has_some(gts) || !lts) return;
    for (uint32_t i = 0; i < lts->count; ++i) {
      MvrCardinalityRole r = lts->storage[i];
      uint32_t n = mvr::number_of_role(gts, r.role, 0);
      if (n <= r.cardinality) continue;
      mvr_sem_desc_remove_lt(keep, r.role);
      mvr_sem_desc_push_lt(give_up, r.role, r.cardinality);
      give_up_atoms([&](const MvrSemDesc *b) { return mvr_lt_role_subsumes_sem_desc(r, b); });
      const MvrCardinalityRoleVector *kept = mvr_sem_desc_get_lts(keep);
      uint32_t j = last_of_role(kept, r.role);
      if (j != MVR_NOT_FOUND && kept->storage[j].cardinality <= r.cardinality) {
        uint32_t c = kept->storage[j].cardinality;
        mvr_sem_desc_remove_lt_at(keep, j);
        mvr_sem_desc_push_lt(give_up, r.role, c);
      }
      if (r.cardinality == 0) give_up_bottom_filler(r.role);
      penalty += static_cast<double>(n - r.cardinality) / static_cast<double>(n);
    }
  }

  void give_up_bottom_filler(MvrEntityPtr role) {
    MvrSemDescComponent *c = mvr::component(keep, mvr::DescKind::uvs);
    if (!c) return;
    uint32_t j = mvr::index_of_role(&c->universals, role);
    if (j == MVR_NOT_FOUND || !mvr_sem_desc_is_bottom(c->universals.storage[j].filler, kb->vocabulary.bottom)) return;
    // Moved, not copied: take the filler out, then drop the record.
    MvrSemDesc *filler = c->universals.storage[j].filler;
    c->universals.storage[j].filler = nullptr;
    mvr_sem_desc_remove_uv_at(keep, j);
    mvr_sem_desc_push_uv(give_up, role, filler, false);
  }

  // Pass 5. A role whose restriction pass 4 gave up is not contracted again.
  void universals(const MvrSemDesc *s, const MvrSemDesc *d);
};

MvrContractionResult contract(MvrReasoner *reasoner, MvrKb *kb, const MvrSemDesc *s, const MvrSemDesc *d) {
  MvrSemDesc *keep = mvr_sem_desc_copy(d);
  MvrSemDesc *give_up = keep ? mvr_sem_desc_alloc() : nullptr;
  if (!give_up) {
    mvr_sem_desc_free(keep);
    return MvrContractionResult{nullptr, nullptr, 0.0};
  }
  Contraction c{reasoner, kb, keep, give_up};
  c.negated_atoms(s, d);
  c.asserted_negs(s, d);
  c.at_least_above(s, d);
  c.at_most_below(s, d);
  c.universals(s, d);
  return MvrContractionResult{c.keep, c.give_up, c.penalty};
}

void Contraction::universals(const MvrSemDesc *s, const MvrSemDesc *d) {
  const MvrUniversalRoleVector *supplied = mvr_sem_desc_get_uvs(s);
  const MvrUniversalRoleVector *demanded = mvr_sem_desc_get_uvs(d);
  if (!has_some(supplied) || !has_some(demanded)) return;
  const MvrCardinalityRoleVector *supply_gts = mvr_sem_desc_get_gts(s);
  for (uint32_t i = 0; i < demanded->count; ++i) {
    MvrUniversalRole r = demanded->storage[i];
    const MvrSemDesc *fs = mvr::filler_of_role(supplied, r.role);
    if (!fs) continue;
    // Fillers can clash only where some R-successor must exist.
    if (mvr_sem_desc_get_gt_card(keep, r.role) == 0 && mvr::number_of_role(supply_gts, r.role, 0) == 0) continue;
    if (!mvr_sem_desc_get_uv_filler(keep, r.role)) continue;
    MvrContractionResult inner = contract(reasoner, kb, fs, r.filler);
    if (!inner.give_up) continue;
    if (mvr_sem_desc_is_empty(inner.give_up)) {
      mvr_sem_desc_free(inner.keep);
      mvr_sem_desc_free(inner.give_up);
      continue;
    }
    mvr_sem_desc_push_uv(give_up, r.role, inner.give_up, false);
    mvr_sem_desc_replace_uv_filler(keep, r.role, inner.keep);
    penalty += inner.penalty;
  }
}

}  // namespace

MvrContractionResult mvr_sem_desc_contract(const MvrSemDesc *supply, const MvrSemDesc *demand, MvrReasoner *reasoner) {
  return contract(reasoner, mvr_reasoner_get_kb(reasoner), supply, demand);
}
