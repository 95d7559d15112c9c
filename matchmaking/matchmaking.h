// Internal pieces of the matchmaking inferences on descriptions: the clash
// checks behind compatibility and the component-wide appends that build
// hypotheses. Not exported.
#pragma once

#include "description/sem_desc.h"
#include "marvolt.h"

// True when no atom of x is among y's negated atoms.
bool mvr_sem_desc_negation_compatible(const MvrSemDesc *x, const MvrSemDesc *y);
// True when no at-least restriction (>= n R) of x asks for more than y's
// at-most restriction on R allows (unbounded when y has none on R).
bool mvr_sem_desc_cardinality_compatible(const MvrSemDesc *x, const MvrSemDesc *y);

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
