// Classification internals: the cached and pruned subsumption tests between
// taxonomy nodes, parents from told subsumers, the two searches and the run.
// Lists returned are new node vectors released by the caller (NodeVec::free).
#pragma once

#include "reasoner/reasoner.h"

// Whether node a subsumes node b, through the subsumption cache (a computed
// answer is recorded).
bool mvr_reasoner_cached_subsumes(MvrReasoner *r, const MvrTaxonomyNode *a, const MvrTaxonomyNode *b);
// Whether n subsumes y, where a y not below every node of `parents` (may be
// null) is answered false without a test.
bool mvr_reasoner_child_test(MvrReasoner *r, const MvrTaxonomyNode *n, const MvrTaxonomyNode *y,
                             const MvrNodeVector *parents);
// The nodes of the told subsumers, without those that subsume another of
// them; null when some told subsumer has no node yet, the list is too long,
// the concept is on a told cycle, or nothing is left.
MvrNodeVector *mvr_reasoner_parents_from_told(MvrReasoner *r, MvrEntityPtr c, const MvrEntityPtrVector *told);
// The most specific subsumers of n below `start`, searching down; `visited`
// is cleared by the caller and collects the representatives met.
MvrNodeVector *mvr_reasoner_find_parents(MvrReasoner *r, MvrTaxonomyNode *n, MvrTaxonomyNode *start,
                                         MvrEntityTable *visited);
// The most general subsumees of n above `start`, searching up, pruned by n's
// parents.
MvrNodeVector *mvr_reasoner_find_children(MvrReasoner *r, MvrTaxonomyNode *n, MvrTaxonomyNode *start,
                                          MvrEntityTable *visited, const MvrNodeVector *parents);
// One classification run; true when the taxonomy came out coherent. In
// coherence-only mode the run stops at the first unsatisfiable concept
// (answering false) and leaves the rest for a later run.
bool mvr_reasoner_build_taxonomy(MvrReasoner *r, bool coherence_only);

