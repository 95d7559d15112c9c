// Concept covering: a greedy choice of individuals that together provide as
// much of a request as they can, and the rest that none of them provides.
//
// Every pass would visit every individual of the knowledge base. Two facts
// let later passes visit fewer while making the same choices:
//   - the rest only shrinks (each new rest is an abduction hypothesis of the
//     previous one, made of its constituents or of hypotheses of its
//     fillers), so an individual that provides nothing of the rest never
//     will again;
//   - the selection only grows, so an individual that clashes with a chosen
//     one stays out.
// The first pass keeps, in bucket order, the individuals that pass the type
// and request filters; each later pass drops those that fail against the
// newest choice or the new rest. Scores are computed without building the
// hypothesis; only the winner of a pass gets its hypothesis built.
#include <cstring>

#include "containers/alloc.h"
#include "containers/entity_table.h"
#include "containers/vector.h"
#include "description/sem_desc.h"
#include "kb/kb.h"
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

// A candidate individual: its handle and its normalized description.
struct Candidate {
  MvrEntityPtr handle;
  const MvrSemDesc *desc;
};

// The individuals still in the running, in bucket order.
struct Candidates {
  Candidate *items = nullptr;
  uint32_t count = 0;

  ~Candidates() { mvr::mem_free(items); }

  void remove_at(uint32_t i) {
    std::memmove(items + i, items + i + 1, sizeof(Candidate) * (count - i - 1));
    --count;
  }
};

// The first pass's filters: type bit 0, and compatibility with the whole
// request. Fetching normalizes each stored description once.
bool collect(Candidates &out, const MvrSemDesc *request, MvrKb *kb) {
  const MvrEntityTable *individuals = kb->individuals;
  if (individuals->count == 0) return true;
  out.items = static_cast<Candidate *>(mvr::mem_alloc(sizeof(Candidate) * individuals->count));
  if (!out.items) return false;
  MvrEntityPtr bottom = kb->vocabulary.bottom;
  for (uint32_t i = 0; i < individuals->bucket_count; ++i) {
    if (!mvr::EntityTable::is_live(individuals, i)) continue;
    auto *entry = static_cast<const MvrIndividualEntry *>(individuals->values[i]);
    if (!(entry->type & 1u)) continue;
    MvrEntityPtr handle = individuals->keys[i];
    const MvrSemDesc *desc = mvr_kb_normalized_individual(kb, handle);
    if (!desc || !mvr_sem_desc_is_compatible(desc, request, bottom)) continue;
    out.items[out.count++] = Candidate{handle, desc};
  }
  return true;
}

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

MvrCoverResult mvr_sem_desc_cover(const MvrSemDesc *request, MvrKb *kb) {
  MvrCoverResult result{uhmap_alloc_MvrEntityTable(), mvr_sem_desc_copy(request)};
  Candidates candidates;
  if (!result.selected || !result.uncovered || !collect(candidates, request, kb)) return result;

  const MvrEntityPtr bottom = kb->vocabulary.bottom;
  double best = mvr_sem_desc_abduction_max_penalty(request);
  const MvrSemDesc *newest = nullptr;  // the previous pass's choice
  for (;;) {
    uint32_t chosen = MVR_NOT_FOUND, kept = 0;
    for (uint32_t i = 0; i < candidates.count; ++i) {
      Candidate c = candidates.items[i];
      // Compatible with the earlier choices is known from earlier passes.
      if (newest && !mvr_sem_desc_is_compatible(newest, c.desc, bottom)) continue;
      if (!mvr_sem_desc_contributes_to(c.desc, result.uncovered)) continue;
      candidates.items[kept] = c;
      double score = mvr_sem_desc_abduced_max_penalty(c.desc, result.uncovered);
      if (score < best) {
        best = score;
        chosen = kept;
      }
      ++kept;
    }
    candidates.count = kept;
    if (chosen == MVR_NOT_FOUND) break;

    Candidate c = candidates.items[chosen];
    MvrSemDesc *rest = mvr_sem_desc_abduce(c.desc, result.uncovered).hypothesis;
    if (!rest) break;
    if (uhmap_set_MvrEntityTable(result.selected, c.handle, const_cast<MvrSemDesc *>(c.desc), nullptr) < 0) {
      mvr_sem_desc_free(rest);
      break;
    }
    mvr_sem_desc_free(result.uncovered);
    result.uncovered = rest;
    newest = c.desc;
    candidates.remove_at(chosen);
  }
  return result;
}
