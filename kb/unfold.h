// Unfolding of descriptions against the terminology of a knowledge base, and
// the pieces that the normal forms and folding build on. Not exported.
//
// Unfolding conjoins into a description the stored description of every
// concept it names, transitively, and removes the names of defined concepts
// (and of the top concept when its description is not empty). Stored
// descriptions are rewritten in place and keep the unfolded mark, so each is
// expanded once; the visited set bounds one unfolding to one expansion per
// concept.
#pragma once

#include "kb/kb.h"
#include "marvolt.h"

// Unfolds `description` in place. `visited` is a set created empty by the
// caller of the outermost call and shared by every nested call; it may be
// NULL (when it could not be allocated), in which case no named concept is
// expanded recursively but every stored description met is still conjoined.
// A description with the unfolded mark is left as it is.
void mvr_kb_unfold(MvrKb *kb, MvrSemDesc *description, MvrEntityTable *visited);

// The constituents of d at every depth (a universal restriction counts one,
// and its filler's constituents count too): the measure of the size limit.
uint64_t mvr_sem_desc_total_size(const MvrSemDesc *d);

// True when the restriction's filler, or any filler nested in it, has an atom
// that is also an atom of `description`.
bool mvr_kb_filler_mentions(MvrUniversalRole restriction, const MvrSemDesc *description);

// Conjoins source into target like mvr_sem_desc_add, except that the atoms go
// through `seen`, a set that must hold exactly target's atoms and is kept in
// step, instead of a linear search of target's atoms.
void mvr_sem_desc_add_aided(MvrSemDesc *target, const MvrSemDesc *source, MvrEntityTable *seen);

// The unfolding and normalization of a caller's description: a fresh visited
// set (none when already unfolded), mvr_kb_unfold, the removal of universal
// restrictions whose filler unfolding left empty (at any depth), then
// normalization with the bottom handle. With a description of top, top's
// normal form is also conjoined into every filler that says more than top
// gives it, until normalization changes nothing more, so that a normal form
// normalized again comes back unchanged. True when the description is
// satisfiable.
//
// The unfolding is bounded by the knowledge base's size limit. When the
// description (or a concept's that its unfolding reaches) passes it, or the
// current call has failed already, the result is false, the failure is
// recorded in kb->failure, the description is left without marks, and the
// concept or individual that passed the limit is emptied and refuses later
// requests (mvr_kb_request_failed tells a failure from a clash).
bool mvr_kb_unfold_and_normalize(MvrKb *kb, MvrSemDesc *description);
// The same for the stored description of a concept or an individual, named
// by `subject` (an MVR_FAILURE_SUBJECT_ kind) and `entity` in the failure.
bool mvr_kb_unfold_and_normalize_as(MvrKb *kb, MvrSemDesc *description, int32_t subject, MvrEntityPtr entity);

// Adds to a normal form, at every level top's description does not give, the
// negations of the terminology's negated names that the level implies
// (kb/negations.h), and normalizes it again. Top's own form is left as it is.
void mvr_kb_close_negations(MvrKb *kb, MvrSemDesc *d);
// Closes every level of top's normal form against the negated names' forms
// (an unsatisfiable name's negation holds everywhere; a range's level may
// clash with a name) and settles it again (a top without a description then
// holds the negations of unsatisfiable names, the flag staying clear). False, with nothing changed, when nothing was added or top is
// unsatisfiable. Normal forms computed before a change are stale and must be
// computed again.
bool mvr_kb_close_top(MvrKb *kb, const MvrEntityPtr *names, MvrSemDesc *const *forms, uint32_t n);
