// Classification: the run that builds a reasoner's taxonomy from the
// subsumptions between its named concepts.
#pragma once

#include "reasoner/reasoner.h"

// One classification run; true when the taxonomy came out coherent. In
// coherence-only mode a knowledge base with an unsatisfiable concept is
// answered false without building the taxonomy, and the state stays
// unclassified; otherwise the run builds the whole taxonomy and marks the
// state classified. When memory runs out the taxonomy and the state stay as
// they were, so that a later call runs again.
//
// An interruptible run (the one mvr_reasoner_classify starts) also stops at
// its safe points once mvr_reasoner_interrupt was called, by the same exit as
// exhausted memory; it clears the flag when it returns.
bool mvr_reasoner_build_taxonomy(MvrReasoner *r, bool coherence_only, bool interruptible = false);
