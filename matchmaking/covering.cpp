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
// and request filters. Every pass drops those that clash with a new choice
// or provide nothing more, and skips those whose cover cannot beat the best
// score of the pass so far, as far as their earlier score or their signature
// (cover_signature.h) tells without reading their descriptions. Only the
// winner of a pass gets its hypothesis built.
#include <cmath>

#include "containers/alloc.h"
#include "containers/entity_table.h"
#include "containers/vector.h"
#include "description/sem_desc.h"
#include "kb/kb.h"
#include "kb/unfold.h"
#include "matchmaking/cover_signature.h"
#include "matchmaking/handle_summary.h"
#include "matchmaking/matchmaking.h"

namespace {

using mvr::count_of;
using mvr::has_some;
using mvr::cover::ReachBound;
using mvr::cover::Signature;

bool shares_handle(const MvrEntityPtrVector *mine, const MvrEntityPtrVector *theirs) {
  if (!has_some(mine) || !has_some(theirs)) return false;
  mvr::HandleSet held(mine);
  for (uint32_t i = 0; i < theirs->count; ++i)
    if (held.contains(theirs->storage[i])) return true;
  return false;
}

// The number of the demand's handles that the supply lacks, as abduction
// counts them: all of them when the supply has none of the kind.
uint32_t missing_handles(const MvrEntityPtrVector *supply, const MvrEntityPtrVector *demand) {
  if (!has_some(supply) || !has_some(demand)) return count_of(demand);
  mvr::HandleSet supplied(supply);
  uint32_t missing = 0;
  for (uint32_t i = 0; i < demand->count; ++i)
    if (!supplied.contains(demand->storage[i])) ++missing;
  return missing;
}

// A candidate individual: its handle, its normalized description with its
// signature, at most how much of the rest it covers (the rest's maximum
// penalty minus its score; exact when it was last scored, a bound when it
// was skipped), and how many of the choices it is known to be compatible
// with.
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

  // Whether c is compatible with every choice made since it was last looked
  // at (each choice taken first), and so with all of them.
  bool fits_choices(Candidate &c, MvrEntityPtr bottom) {
    for (; c.checked < chosen_count; ++c.checked) {
      const Choice &q = chosen[c.checked];
      if (!Signature::compatible(q.desc, q.signature, c.desc, c.signature, bottom)) return false;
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
  // A candidate without R-successors (<= 0 R) meets every universal
  // restriction on R, and abduction leaves such a restriction out whatever
  // its filler asks.
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(rest);
  if (has_some(uvs)) {
    const MvrUniversalRoleVector *mine = mvr_sem_desc_get_uvs(candidate);
    const MvrCardinalityRoleVector *bounds = mvr_sem_desc_get_lts(candidate);
    for (uint32_t i = 0; i < uvs->count; ++i) {
      if (mvr::number_of_role(bounds, uvs->storage[i].role, MVR_UNBOUNDED) == 0) return true;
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
      : candidates(candidates), rest(rest), wanted(rest, bottom), bound(rest), rest_penalty(rest_penalty),
        best(rest_penalty), bottom(bottom) {}

  void offer(Candidate c) {
    // Nothing left to provide is final, as the rest only shrinks.
    if (!Signature::may_contribute(c.signature, wanted)) return;
    // The candidate covers no more of the rest than when it was last scored,
    // nor more than its signature allows: one that cannot get below the best
    // so far is kept as it is, to be looked at again in a later pass.
    double reach = bound.of(c.signature);
    if (reach < c.reach) c.reach = reach;
    if (rest_penalty - c.reach >= best) {
      candidates.items[kept++] = c;
      return;
    }
    // A clash with a choice, or nothing left to provide, is final.
    if (!candidates.fits_choices(c, bottom)) return;
    if (!mvr_sem_desc_contributes_to(c.desc, rest)) return;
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
  const ReachBound bound;
  const double rest_penalty;
  double best;
  const MvrEntityPtr bottom;
  uint32_t pick = MVR_NOT_FOUND, kept = 0;
};

// Prefetches for a walk over the individuals' table in bucket order: at
// bucket i, the entry of bucket i + 16, the description of bucket i + 8 and
// the components of bucket i + 4, each found through the stage before.
class Lookahead {
 public:
  explicit Lookahead(const MvrEntityTable *t) : t_(t) {}

  void at(uint32_t i) const {
    if (const void *e = entry(i + 16)) __builtin_prefetch(e);
    if (const auto *e = static_cast<const MvrIndividualEntry *>(entry(i + 8)))
      lines(e->description, sizeof(MvrSemDesc) + 5 * sizeof(MvrSemDescComponent));
    if (const auto *e = static_cast<const MvrIndividualEntry *>(entry(i + 4))) components(e->description);
  }

 private:
  const void *entry(uint32_t i) const {
    return i < t_->bucket_count && mvr::EntityTable::is_live(t_, i) ? t_->values[i] : nullptr;
  }
  // The cache lines of [p, p + bytes), at most eight of them.
  static void lines(const void *p, size_t bytes) {
    uintptr_t from = reinterpret_cast<uintptr_t>(p) & ~uintptr_t{63};
    uintptr_t to = reinterpret_cast<uintptr_t>(p) + (bytes < 512 ? bytes : 512);
    for (; from < to; from += 64) __builtin_prefetch(reinterpret_cast<const void *>(from));
  }
  template <class V>
  static void storage(const V *v) {
    if (v) lines(v->storage, sizeof(*v->storage) * v->count);
  }
  static void components(const MvrSemDesc *d) {
    storage(mvr_sem_desc_get_atoms(d));
    storage(mvr_sem_desc_get_negs(d));
    storage(mvr_sem_desc_get_gts(d));
    storage(mvr_sem_desc_get_lts(d));
    storage(mvr_sem_desc_get_uvs(d));
  }

  const MvrEntityTable *t_;
};

MvrCoverResult cover(const MvrSemDesc *request, MvrKb *kb) {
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
  // cache. Entries, descriptions and their components lie scattered in
  // memory, so the walk asks for them some buckets ahead, one level of
  // pointers per stage, and their loads overlap instead of queueing.
  Pass first(candidates, result.uncovered, rest_penalty, bottom);
  const Signature &wanted = first.wanted;
  Lookahead ahead(individuals);
  for (uint32_t i = 0; i < individuals->bucket_count; ++i) {
    ahead.at(i);
    if (!mvr::EntityTable::is_live(individuals, i)) continue;
    auto *entry = static_cast<const MvrIndividualEntry *>(individuals->values[i]);
    if (!(entry->type & 1u)) continue;
    if (!mvr_kb_normalized_individual(kb, individuals->keys[i])) {
      if (mvr_kb_request_failed(kb)) return result;
      continue;
    }
    Signature signature(entry->description, bottom);
    if (!Signature::compatible(entry->description, signature, request, wanted, bottom)) continue;
    first.offer(Candidate{individuals->keys[i], entry->description, signature, INFINITY, 0});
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

    // The next pass compacts the candidates as it goes, leaving out the one
    // just chosen.
    Pass next(candidates, result.uncovered, rest_penalty, bottom);
    for (uint32_t i = 0; i < candidates.count; ++i)
      if (i != pick) next.offer(candidates.items[i]);
    pick = next.finish();
  }
  return result;
}

}  // namespace

MvrCoverResult mvr_sem_desc_cover(const MvrSemDesc *request, MvrKb *kb) {
  // A lost normal form, hypothesis or map entry would stop the choice early
  // or skew it, and a candidate's normal form that passed the size limit
  // leaves it unfounded: such a cover is none.
  const mvr::MemoryWatch memory;
  mvr::RequestScope scope(kb);
  MvrCoverResult result = cover(request, kb);
  return mvr::whole_or_none(memory.failed() || scope.failed(), result);
}
