// Negated names that a description implies without holding them: X implies
// ¬P exactly when X and P cannot meet, which structural subsumption alone
// does not see (P below A and X below ¬A, or P and X with clashing numbers).
// Normal forms hold ¬P wherever their level clashes with P's normal form, for
// every name P the terminology negates somewhere, so that ¬P in a definition,
// a request or a query finds what implies it. Not exported.
#pragma once

#include <cstdint>

#include "kb/kb.h"
#include "marvolt.h"

// Records the concepts whose names the terminology's descriptions negate, at
// any depth, once the terminology is loaded, and computes their normal forms
// (mvr_kb_negated_forms). Without memory for the list the closure is left
// out.
void mvr_kb_load_negated_names(MvrKb *kb);

// Whether a and b, both normalized, clash when conjoined: what normalizing
// their conjunction would find (an atom and its negation, numbers that cross,
// conjoined fillers that clash under an at-least restriction), without
// building it.
bool mvr_sem_desc_conjunction_clashes(const MvrSemDesc *a, const MvrSemDesc *b, MvrEntityPtr bottom);

// The negated names and their normal forms, both `*count` long; the forms are
// computed on the first call (each concept's form is itself closed against
// all of them then) and borrowed from the knowledge base. A name whose form
// passed the size limit has a NULL form. False while they are being computed
// (the forms are normalized without the closure then) or when there are
// none.
bool mvr_kb_negated_forms(MvrKb *kb, const MvrEntityPtr **names, MvrSemDesc *const **forms, uint32_t *count);
