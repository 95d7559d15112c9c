// Classification: the run that builds a reasoner's taxonomy from the
// subsumptions between its named concepts.
#pragma once

#include "reasoner/reasoner.h"

// What a classification run found.
enum class RunResult : int32_t { incoherent = 0, coherent = 1, failed = -1 };

// One classification run. In coherence-only mode a knowledge base with an
// unsatisfiable concept is answered incoherent without building the
// taxonomy, and the state stays unclassified; otherwise the run builds the
// whole taxonomy and marks the state classified. When an allocation fails
// anywhere in the run (normal forms, the subsumer search, the classes and
// their parents, the new taxonomy), or a normal form passes the size limit,
// the answer is failed and the taxonomy and the state stay as they were, so
// that a later call runs again.
//
// An interruptible run (the one mvr_reasoner_classify starts) also stops at
// its safe points once mvr_reasoner_interrupt was called, by the same exit as
// exhausted memory; it clears the flag when it returns.
RunResult mvr_reasoner_build_taxonomy(MvrReasoner *r, bool coherence_only, bool interruptible = false);
