// Contraction's repair of what it keeps, scored in the scan.
//
// After its passes, contraction tests K (what the request keeps) against the
// supply S once more with the terminology: K and S conjoined, unfolded and
// normalized. Where that is unsatisfiable (a kept name whose definition still
// clashes with S), it gives up more, greedily, level by level (see
// KeepCompatible in matchmaking/contraction.cpp). Here the same greedy steps
// run on the cut of the request, and each "does K fit S" is decided without
// building a description: unfolding K and S conjoined adds, at every level of
// K, the normal forms of the names K keeps there (S's own names add nothing
// to a normal form of S), and every such normal form is a part of the
// request's level it sits in, compiled once per request as bits and numbers
// over that level (a projection). K with its names unfolded is then the cut
// with those projections merged, and it fits S when it is compatible with S.
//
// The repair is compiled only where that reading is exact: no description
// of top, every concept's normal form closed under unfolding, no told cycle
// in the terminology, every level of the request unfolded, no name at a level that
// is defined, unsatisfiable or outside its level's projection, no filler in
// bottom form. Otherwise the offers that need the repair go to the services.
#pragma once

#include "reasoner/rank_request.h"

namespace mvr::scan {

// Compiles the repair of q into q.repair, or leaves it null where the scan
// cannot repair (see above). False only when memory runs out.
bool compile_repair(MvrReasoner *reasoner, Request &q);

// One thread's storage for the repair of q; null when memory runs out. Only
// for a request with a repair.
Overlay *overlay_alloc(const Request &q);
void overlay_free(Overlay *overlay);

// Repairs the top cut of `cuts`, which contraction's passes of `offer`
// against q left, as contraction would repair its K. False when the scan
// cannot decide for this offer (the services must score it); the cut is then
// left in any state.
bool repair(const Request &q, Cuts &cuts, const MvrSemDesc *offer);

}  // namespace mvr::scan
