// Help for the children search that starts from bottom.
//
// That search begins by testing every parent of bottom, that is every leaf of
// the taxonomy, which makes each concept that needs it cost time in the size
// of the taxonomy. Only three kinds of leaf can pass the test: the new node
// itself, leaves the cache already records it to subsume, and leaves below
// every parent of the new node; any other leaf is answered false without a
// structural test. The aid finds the leaves of those kinds without visiting
// the others, so the search tests those alone, in the same order, and goes on
// exactly as before.
#pragma once

#include "reasoner/reasoner.h"

namespace mvr {

struct ChildSearchAid {
  // handle -> MvrEntityPtrVector * of the handles the cache records it to
  // subsume; built from the cache on first use, then kept current by
  // child_search_aid_record. Null until built.
  MvrEntityTable *subsumees;
  // Memory ran out, or the taxonomy has links that are not mirrored: the
  // search then tests every leaf.
  bool unusable;
  // Counts of top's and bottom's equivalents already checked to map to them.
  uint32_t top_checked;
  uint32_t bottom_checked;
};

// A new aid, or null when memory runs out (the search then tests every leaf).
ChildSearchAid *child_search_aid_alloc();
void child_search_aid_free(ChildSearchAid *aid);
// Records that the cache now holds "a subsumes b".
void child_search_aid_record(ChildSearchAid *aid, MvrEntityPtr a, MvrEntityPtr b);

}  // namespace mvr

// The parents of bottom that the children search for n with parent list
// `parents` (not empty) accepts, in bottom's bucket order, each tested with
// mvr_reasoner_child_test, into `out` (emptied first). False when they cannot
// be found this way; then nothing has been tested and the caller tests every
// parent of bottom.
bool mvr_reasoner_bottom_candidates(MvrReasoner *r, const MvrTaxonomyNode *n, const MvrNodeVector *parents,
                                    MvrNodeVector *out);
