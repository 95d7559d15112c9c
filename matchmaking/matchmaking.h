// Internal pieces of the matchmaking inferences on descriptions: the clash
// checks behind compatibility and the component-wide appends that build
// hypotheses. Not exported.
#pragma once

#include "containers/alloc.h"
#include "description/sem_desc.h"
#include "marvolt.h"

// True when no atom of x is among y's negated atoms.
bool mvr_sem_desc_negation_compatible(const MvrSemDesc *x, const MvrSemDesc *y);
// True when no at-least restriction (>= n R) of x asks for more than y's
// at-most restriction on R allows (unbounded when y has none on R).
bool mvr_sem_desc_cardinality_compatible(const MvrSemDesc *x, const MvrSemDesc *y);
// The last test of compatibility: no universal filler of y on a role where
// some successor must exist clashes with x's filler on that role.
bool mvr_sem_desc_fillers_compatible(const MvrSemDesc *x, const MvrSemDesc *y, MvrEntityPtr bottom);

// Component-wide appends: when `source` holds the kind, `target` gets the
// component (created if absent, also when the source's is empty) and every
// element of the source's, in order, without a duplicate check. Marks are
// cleared as the single additions of the kind clear them. The universal
// append stores deep copies of the fillers. A source without the kind leaves
// the target unchanged; exhausted memory skips the append.
void mvr_sem_desc_append_all_atoms(MvrSemDesc *target, const MvrSemDesc *source);
void mvr_sem_desc_append_all_negs(MvrSemDesc *target, const MvrSemDesc *source);
void mvr_sem_desc_append_all_gts(MvrSemDesc *target, const MvrSemDesc *source);
void mvr_sem_desc_append_all_lts(MvrSemDesc *target, const MvrSemDesc *source);
void mvr_sem_desc_append_all_uvs(MvrSemDesc *target, const MvrSemDesc *source);

// Covering's two tests. Whether `candidate` is compatible with every
// description of the map `selected` (each taken first, in bucket order); an
// absent or empty map gives true.
bool mvr_sem_desc_compatible_with_selection(const MvrSemDesc *candidate, const MvrEntityTable *selected,
                                            MvrEntityPtr bottom);
// Whether `candidate` provides at least one constituent of `rest` in the way
// abduction would then leave it out: an equal atom or negated atom, an
// at-least number at least as large, an at-most number at most as large, an
// at-most 0 on the role of a universal restriction (no successor, so the
// restriction holds), or (recursively) a universal filler on the role that
// contributes to rest's.
bool mvr_sem_desc_contributes_to(const MvrSemDesc *candidate, const MvrSemDesc *rest);
// mvr_sem_desc_abduction_max_penalty of the hypothesis that
// mvr_sem_desc_abduce(supply, demand) would build, computed without building
// it; equal to it bit for bit.
double mvr_sem_desc_abduced_max_penalty(const MvrSemDesc *supply, const MvrSemDesc *demand);

// Makes `filler`, which desc adopts, the filler of desc's first universal
// restriction on `role` (the old filler is freed), or appends (role, filler)
// when desc has none; both marks are cleared and the result is true. An
// empty filler is freed and the restriction on role removed instead (the
// result of mvr_sem_desc_remove_uv). When memory runs out the filler is freed
// and the result is false.
bool mvr_sem_desc_replace_uv_filler(MvrSemDesc *desc, MvrEntityPtr role, MvrSemDesc *filler);

namespace mvr {

// A result that is whole, or none: when the call `failed` (an allocation
// failed since its mvr::MemoryWatch was made, wherever it was, a step that
// worked around it included), or a description of the result is missing,
// everything the result holds is freed and it comes back with NULL
// descriptions and penalty 0.
inline MvrAbductionResult whole_or_none(bool failed, MvrAbductionResult r) {
  if (!failed && r.hypothesis) return r;
  mvr_sem_desc_free(r.hypothesis);
  return MvrAbductionResult{nullptr, 0.0};
}

inline MvrContractionResult whole_or_none(bool failed, MvrContractionResult r) {
  if (!failed && r.keep && r.give_up) return r;
  mvr_sem_desc_free(r.keep);
  mvr_sem_desc_free(r.give_up);
  return MvrContractionResult{nullptr, nullptr, 0.0};
}

inline MvrCoverResult whole_or_none(bool failed, MvrCoverResult r) {
  if (!failed && r.selected && r.uncovered) return r;
  uhash_free_MvrEntityTable(r.selected);
  mvr_sem_desc_free(r.uncovered);
  return MvrCoverResult{nullptr, nullptr};
}

}  // namespace mvr
