// Concept covering: a greedy choice of individuals that together provide as
// much of a request as they can, and the rest that none of them provides.
//
// Every pass would visit every individual of the knowledge base and abduce
// each candidate against the rest. Three facts let later passes do less
// while making the same choices:
//   - the rest only shrinks (each new rest is an abduction hypothesis of the
//     previous one, made of its constituents or of hypotheses of its
//     fillers), so an individual that provides nothing of the rest never
//     will again, and one covers no more of it than when last scored;
//   - the selection only grows, so an individual that clashes with a chosen
//     one stays out;
//   - a score is the maximum penalty of the hypothesis, which can be counted
//     without building it.
// The first pass keeps, in bucket order, the individuals that pass the type
// and request filters. Later passes drop those that clash with a new choice
// or provide nothing more, and skip those whose earlier cover cannot beat
// the best score of the pass so far. Only the winner of a pass gets its
// hypothesis built.
#include <cmath>
#include <cstring>

#include "containers/alloc.h"
#include "containers/entity_table.h"
#include "containers/vector.h"
#include "description/sem_desc.h"
#include "kb/kb.h"
#include "kb/unfold.h"
#include "matchmaking/matchmaking.h"

namespace {

template <class V>
uint32_t count_of(const V *v) {
  return v ? v->count : 0;
}

template <class V>
bool has_some(const V *v) {
  return v && v->count > 0;
}

bool shares_handle(const MvrEntityPtrVector *mine, const MvrEntityPtrVector *theirs) {
  if (!has_some(mine)) return false;
  for (uint32_t i = 0; i < count_of(theirs); ++i)
    if (mvr::Vector<MvrEntityPtrVector>::index_of(mine, theirs->storage[i]) != MVR_NOT_FOUND) return true;
  return false;
}

// The number of the demand's handles that the supply lacks, as abduction
// counts them: all of them when the supply has none of the kind.
uint32_t missing_handles(const MvrEntityPtrVector *supply, const MvrEntityPtrVector *demand) {
  if (!has_some(supply)) return count_of(demand);
  uint32_t missing = 0;
  for (uint32_t i = 0; i < count_of(demand); ++i)
    if (mvr::Vector<MvrEntityPtrVector>::index_of(supply, demand->storage[i]) == MVR_NOT_FOUND) ++missing;
  return missing;
}

// A summary of a description's top level: one 64-bit mask per kind, with a
// bit per handle (atoms, negated atoms) or role (the restrictions) it holds.
// Two descriptions whose masks do not meet share no handle or role of the
// kinds compared, so the tests below can answer from the masks without
// reading the descriptions, which are scattered in memory.
struct Signature {
  uint64_t atoms = 0, negs = 0, gts = 0, lts = 0, uvs = 0;
  bool bottom = false;
  // An at-least 0 or an at-most without bound is met by every description
  // (such restrictions are never stored by the additions, but may be pushed).
  bool trivial = false;

  static uint64_t bit(MvrEntityPtr h) { return uint64_t{1} << ((h * 0x9E3779B97F4A7C15u) >> 58); }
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

  // False only when mvr_sem_desc_is_compatible(first, second) is true for
  // certain: second is not in bottom form and no clash test, nor a filler
  // on a shared universal role, has anything to compare.
  static bool may_clash(const Signature &first, const Signature &second) {
    return second.bottom || (first.atoms & second.negs) || (first.negs & second.atoms) ||
           (first.gts & second.lts) || (first.lts & second.gts) || (first.uvs & second.uvs);
  }
  // False only when mvr_sem_desc_contributes_to(candidate, rest) is false
  // for certain.
  static bool may_contribute(const Signature &candidate, const Signature &rest) {
    return rest.trivial || (candidate.atoms & rest.atoms) || (candidate.negs & rest.negs) ||
           (candidate.gts & rest.gts) || (candidate.lts & rest.lts) || (candidate.uvs & rest.uvs);
  }
};

// A candidate individual: its handle, its normalized description with its
// signature, how much of the rest it covered when last scored (the rest's
// maximum penalty minus its score), and how many of the choices it is known
// to be compatible with.
struct Candidate {
  MvrEntityPtr handle;
  const MvrSemDesc *desc;
  Signature signature;
  double reach;
  uint32_t checked;
};

// A choice: its description and signature.
struct Choice {
  const MvrSemDesc *desc;
  Signature signature;
};

// The individuals still in the running, in bucket order, and the choices
// made so far, in order.
struct Candidates {
  Candidate *items = nullptr;
  uint32_t count = 0;
  Choice *chosen = nullptr;
  uint32_t chosen_count = 0;

  ~Candidates() {
    mvr::mem_free(items);
    mvr::mem_free(chosen);
  }

  bool reserve(uint32_t n) {
    items = static_cast<Candidate *>(mvr::mem_alloc(sizeof(Candidate) * n));
    chosen = static_cast<Choice *>(mvr::mem_alloc(sizeof(Choice) * n));
    return items && chosen;
  }

  void remove_at(uint32_t i) {
    std::memmove(items + i, items + i + 1, sizeof(Candidate) * (count - i - 1));
    --count;
  }

  // Whether c is compatible with every choice made since it was last looked
  // at (each choice taken first), and so with all of them.
  bool fits_choices(Candidate &c, MvrEntityPtr bottom) {
    for (; c.checked < chosen_count; ++c.checked) {
      const Choice &q = chosen[c.checked];
      if (Signature::may_clash(q.signature, c.signature) && !mvr_sem_desc_is_compatible(q.desc, c.desc, bottom))
        return false;
    }
    return true;
  }
};

}  // namespace

bool mvr_sem_desc_compatible_with_selection(const MvrSemDesc *candidate, const MvrEntityTable *selected,
                                            MvrEntityPtr bottom) {
  if (!selected) return true;
  for (uint32_t i = 0; i < selected->bucket_count; ++i) {
    if (!mvr::EntityTable::is_live(selected, i)) continue;
    if (!mvr_sem_desc_is_compatible(static_cast<const MvrSemDesc *>(selected->values[i]), candidate, bottom))
      return false;
  }
  return true;
}

bool mvr_sem_desc_contributes_to(const MvrSemDesc *candidate, const MvrSemDesc *rest) {
  if (shares_handle(mvr_sem_desc_get_atoms(candidate), mvr_sem_desc_get_atoms(rest))) return true;
  if (shares_handle(mvr_sem_desc_get_negs(candidate), mvr_sem_desc_get_negs(rest))) return true;
  const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(rest);
  if (has_some(gts)) {
    const MvrCardinalityRoleVector *mine = mvr_sem_desc_get_gts(candidate);
    for (uint32_t i = 0; i < gts->count; ++i)
      if (mvr::number_of_role(mine, gts->storage[i].role, 0) >= gts->storage[i].cardinality) return true;
  }
  const MvrCardinalityRoleVector *lts = mvr_sem_desc_get_lts(rest);
  if (has_some(lts)) {
    const MvrCardinalityRoleVector *mine = mvr_sem_desc_get_lts(candidate);
    for (uint32_t i = 0; i < lts->count; ++i)
      if (mvr::number_of_role(mine, lts->storage[i].role, MVR_UNBOUNDED) <= lts->storage[i].cardinality) return true;
  }
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(rest);
  if (has_some(uvs)) {
    const MvrUniversalRoleVector *mine = mvr_sem_desc_get_uvs(candidate);
    for (uint32_t i = 0; i < uvs->count; ++i) {
      const MvrSemDesc *filler = mvr::filler_of_role(mine, uvs->storage[i].role);
      if (filler && mvr_sem_desc_contributes_to(filler, uvs->storage[i].filler)) return true;
    }
  }
  return false;
}

// Follows mvr_sem_desc_abduce kind by kind: the plain constituents the
// hypothesis would hold are counted, then each universal filler it would
// hold adds its own maximum penalty, in the demand's order, as
// mvr_sem_desc_abduction_max_penalty adds them up.
double mvr_sem_desc_abduced_max_penalty(const MvrSemDesc *supply, const MvrSemDesc *demand) {
  uint64_t plain = missing_handles(mvr_sem_desc_get_atoms(supply), mvr_sem_desc_get_atoms(demand));
  plain += missing_handles(mvr_sem_desc_get_negs(supply), mvr_sem_desc_get_negs(demand));

  const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(demand);
  const MvrCardinalityRoleVector *supply_gts = mvr_sem_desc_get_gts(supply);
  if (!has_some(supply_gts)) {
    plain += count_of(gts);
  } else {
    for (uint32_t i = 0; i < count_of(gts); ++i)
      if (mvr::number_of_role(supply_gts, gts->storage[i].role, 0) < gts->storage[i].cardinality) ++plain;
  }

  const MvrCardinalityRoleVector *lts = mvr_sem_desc_get_lts(demand);
  const MvrCardinalityRoleVector *supply_lts = mvr_sem_desc_get_lts(supply);
  if (!has_some(supply_lts)) {
    plain += count_of(lts);
  } else {
    for (uint32_t i = 0; i < count_of(lts); ++i)
      if (mvr::number_of_role(supply_lts, lts->storage[i].role, MVR_UNBOUNDED) > lts->storage[i].cardinality)
        ++plain;
  }

  double p = static_cast<double>(plain);
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(demand);
  const MvrUniversalRoleVector *supply_uvs = mvr_sem_desc_get_uvs(supply);
  // A filler that would come out empty adds 0, as skipping it does; so does
  // one on a role the supply closes with <= 0, which abduction leaves out.
  for (uint32_t i = 0; i < count_of(uvs); ++i) {
    if (has_some(supply_lts) && mvr::number_of_role(supply_lts, uvs->storage[i].role, MVR_UNBOUNDED) == 0) continue;
    const MvrSemDesc *supplied = has_some(supply_uvs) ? mvr::filler_of_role(supply_uvs, uvs->storage[i].role) : nullptr;
    p += supplied ? mvr_sem_desc_abduced_max_penalty(supplied, uvs->storage[i].filler)
                  : mvr_sem_desc_abduction_max_penalty(uvs->storage[i].filler);
  }
  return p;
}

namespace {

// One pass: finds the candidate that lowers the rest's maximum penalty the
// most (the first in bucket order among equals), compacting into the front
// of the candidate array those that may still be chosen in a later pass.
struct Pass {
  Pass(Candidates &candidates, const MvrSemDesc *rest, double rest_penalty, MvrEntityPtr bottom)
      : candidates(candidates), rest(rest), wanted(rest, bottom), rest_penalty(rest_penalty), best(rest_penalty),
        bottom(bottom) {}

  void offer(Candidate c) {
    // The rest has only shrunk since c was scored, so c covers no more of
    // it than then: a candidate that cannot get below the best so far is
    // kept as it is, to be looked at again in a later pass.
    if (rest_penalty - c.reach >= best) {
      candidates.items[kept++] = c;
      return;
    }
    // A clash with a choice, or nothing left to provide, is final.
    if (!candidates.fits_choices(c, bottom)) return;
    if (!Signature::may_contribute(c.signature, wanted) || !mvr_sem_desc_contributes_to(c.desc, rest)) return;
    double score = mvr_sem_desc_abduced_max_penalty(c.desc, rest);
    c.reach = rest_penalty - score;
    if (score < best) {
      best = score;
      pick = kept;
    }
    candidates.items[kept++] = c;
  }

  // Ends the pass: the candidates kept, and the index of the choice or
  // MVR_NOT_FOUND.
  uint32_t finish() {
    candidates.count = kept;
    return pick;
  }

  Candidates &candidates;
  const MvrSemDesc *rest;
  const Signature wanted;
  const double rest_penalty;
  double best;
  const MvrEntityPtr bottom;
  uint32_t pick = MVR_NOT_FOUND, kept = 0;
};

}  // namespace

MvrCoverResult mvr_sem_desc_cover(const MvrSemDesc *request, MvrKb *kb) {
  MvrCoverResult result{uhmap_alloc_MvrEntityTable(), mvr_sem_desc_copy(request)};
  const MvrEntityTable *individuals = kb->individuals;
  Candidates candidates;
  if (!result.selected || !result.uncovered || !candidates.reserve(individuals->count ? individuals->count : 1))
    return result;

  // Maximum penalties count constituents: they are whole numbers, exact in
  // floating point, and so are the differences compared in a pass.
  const MvrEntityPtr bottom = kb->vocabulary.bottom;
  double rest_penalty = mvr_sem_desc_abduction_max_penalty(request);

  // The first pass walks the table itself. Its own filters are type bit 0
  // and compatibility with the whole request; each description is fetched
  // (normalized once, from the entry at hand) and scored while it is in the
  // cache.
  Pass first(candidates, result.uncovered, rest_penalty, bottom);
  for (uint32_t i = 0; i < individuals->bucket_count; ++i) {
    if (!mvr::EntityTable::is_live(individuals, i)) continue;
    auto *entry = static_cast<const MvrIndividualEntry *>(individuals->values[i]);
    if (!(entry->type & 1u)) continue;
    mvr_kb_unfold_and_normalize(kb, entry->description);
    if (!mvr_sem_desc_is_compatible(entry->description, request, bottom)) continue;
    first.offer(Candidate{individuals->keys[i], entry->description, Signature(entry->description, bottom), INFINITY, 0});
  }
  uint32_t pick = first.finish();

  while (pick != MVR_NOT_FOUND) {
    Candidate c = candidates.items[pick];
    MvrSemDesc *rest = mvr_sem_desc_abduce(c.desc, result.uncovered).hypothesis;
    if (!rest) break;
    if (uhmap_set_MvrEntityTable(result.selected, c.handle, const_cast<MvrSemDesc *>(c.desc), nullptr) < 0) {
      mvr_sem_desc_free(rest);
      break;
    }
    mvr_sem_desc_free(result.uncovered);
    result.uncovered = rest;
    rest_penalty = mvr_sem_desc_abduction_max_penalty(rest);
    candidates.chosen[candidates.chosen_count++] = Choice{c.desc, c.signature};
    candidates.remove_at(pick);

    Pass next(candidates, result.uncovered, rest_penalty, bottom);
    for (uint32_t i = 0; i < candidates.count; ++i) next.offer(candidates.items[i]);
    pick = next.finish();
  }
  return result;
}
