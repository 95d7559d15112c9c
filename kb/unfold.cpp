// Unfolding a description against the knowledge base's terminology.
#include "kb/unfold.h"

#include <algorithm>

#include "containers/alloc.h"
#include "containers/vector.h"
#include "description/sem_desc.h"
#include "kb/negations.h"
#include "kb/subsumers.h"

namespace {

using HandleVec = mvr::Vector<MvrEntityPtrVector>;

bool has_atoms(const MvrSemDesc *d) {
  const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d);
  return atoms && atoms->count > 0;
}

// Whether some atom of `atoms` is among d's atoms.
bool shares_atom(const MvrSemDesc *d, const MvrEntityPtrVector *atoms) {
  for (uint32_t i = 0; i < atoms->count; ++i)
    if (mvr_sem_desc_has_atom(d, atoms->storage[i])) return true;
  return false;
}

bool filler_mentions(const MvrSemDesc *filler, const MvrSemDesc *d) {
  if (!filler) return false;
  const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d);
  if (has_atoms(filler) && atoms && atoms->count > 0 && shares_atom(filler, atoms)) return true;
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(filler);
  if (!uvs) return false;
  for (uint32_t i = 0; i < uvs->count; ++i)
    if (filler_mentions(uvs->storage[i].filler, d)) return true;
  return false;
}

uint64_t total_size(const MvrSemDesc *d) { return mvr_sem_desc_total_size(d); }

// The size limit of one normal form while it is built: `size` is at least
// the number of constituents of `root`, the description of `subject` and
// `entity`. Each merge adds the size of what it merges (a cheap bound, since
// merging leaves out what is there already); only when the bound passes the
// limit is the root counted again.
struct Budget {
  MvrKb *kb;
  const MvrSemDesc *root;
  int32_t subject;
  MvrEntityPtr entity;
  uint64_t size;
};

Budget budget_for(MvrKb *kb, const MvrSemDesc *root, int32_t subject, MvrEntityPtr entity) {
  return Budget{kb, root, subject, entity, total_size(root)};
}

// Adds n constituents to the bound; false, with the failure recorded, when
// the root has passed the limit.
bool grow(Budget *b, uint64_t n) {
  b->size += n;
  if (b->size <= b->kb->max_normal_form) return true;
  b->size = total_size(b->root);
  if (b->size <= b->kb->max_normal_form) return true;
  mvr_kb_fail_too_large(b->kb, b->subject, b->entity, b->size);
  return false;
}

// An entry whose normal form passed the limit before fails every request
// that reaches it, at once.
bool refuse_too_large(MvrKb *kb, const MvrConceptEntry *entry, MvrEntityPtr name) {
  if (!entry || !entry->too_large) return false;
  mvr_kb_fail_too_large(kb, MVR_FAILURE_SUBJECT_CONCEPT, name, entry->too_large);
  return true;
}

// The descriptions whose unfolding is under way, innermost first: one link
// per frame of the unfolding, on the stack. `inside_top` says that top's own
// description is one of them (this frame included).
struct UnfoldPath {
  const MvrSemDesc *description;
  const UnfoldPath *outer;
  bool inside_top;
  // Set when the description read another one still being unfolded further
  // up the path (a told cycle), or read a description below it that did: it
  // holds only part of that one's expansion and is not complete.
  mutable bool partial;
};

// Marks the descriptions from `from` up to, not including, the one whose
// unfolding is `read`, as holding part of it; true when `read` is on the path.
bool mark_partial_up_to(const UnfoldPath *from, const MvrSemDesc *read) {
  const UnfoldPath *p = from;
  while (p && p->description != read) p = p->outer;
  if (!p) return false;
  for (const UnfoldPath *q = from; q != p; q = q->outer) q->partial = true;
  return true;
}

MvrSemDesc *top_description(const MvrKb *kb) {
  const MvrConceptEntry *top = mvr_kb_find_concept(kb, kb->vocabulary.top);
  return top ? top->description : nullptr;
}

// Top's normal form, once it is settled (normalized), when the terminology
// tells something about top; null otherwise.
const MvrSemDesc *settled_top_form(const MvrKb *kb) {
  if (!(kb->flags & mvr::kKbTopDescription)) return nullptr;
  const MvrSemDesc *t = top_description(kb);
  return t && mvr_sem_desc_is_normalized(t) && mvr_sem_desc_is_satisfiable(t, kb->vocabulary.bottom) ? t : nullptr;
}

// The roles that lead from the root of a normal form to one of its fillers,
// innermost first; every level on the way has top's description conjoined.
struct RolePath {
  MvrEntityPtr role;
  const RolePath *outer;
};

// Longest tail of a path looked at: top's description is never this deep.
constexpr uint32_t kDeepestTail = 64;

// Top's filler along the last `length` roles of the path; null when top has
// none.
const MvrSemDesc *tail_filler(const MvrSemDesc *top_form, const RolePath *path, uint32_t length) {
  MvrEntityPtr roles[kDeepestTail];
  const RolePath *p = path;
  for (uint32_t i = 0; i < length; ++i, p = p->outer) roles[length - 1 - i] = p->role;
  const MvrSemDesc *f = top_form;
  for (uint32_t i = 0; f && i < length; ++i) f = mvr_sem_desc_get_uv_filler(f, roles[i]);
  return f;
}

// How deep universal restrictions nest in d.
uint32_t nesting(const MvrSemDesc *d) {
  uint32_t deepest = 0;
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
  for (uint32_t i = 0; uvs && i < uvs->count; ++i)
    deepest = std::max(deepest, 1 + nesting(uvs->storage[i].filler));
  return deepest;
}

// What top's description gives the level a path leads to, top's description
// being conjoined at every level on the way and at that level itself: the
// conjunction of top's fillers along every tail of the path (top's own
// description for the empty tail), normalized, so that it holds what
// normalization would add (an at-most 0 beside an unsatisfiable filler).
// Comparing against all of them at once, not only against top's filler one
// level up, is what makes the walks stop: below the levels a description has
// of its own, every level holds exactly what top gives it. Its filler on a
// role is what the longer tails give the level below. `shortest` leaves out
// the shorter tails: from 1, what the levels above put at that level, without
// top's description at the level itself. A new description, or null when
// memory runs out.
MvrSemDesc *given_by_top_at(const MvrSemDesc *top_form, const RolePath *path, MvrEntityPtr bottom,
                            uint32_t shortest = 0) {
  MvrSemDesc *given = mvr_sem_desc_alloc();
  if (!given) return nullptr;
  // Tails longer than top's nesting find no filler.
  const uint32_t deepest = std::min(nesting(top_form), kDeepestTail);
  uint32_t length = 0;
  for (const RolePath *p = path; p && length < deepest; p = p->outer) ++length;
  for (uint32_t l = shortest; l <= length; ++l)
    if (const MvrSemDesc *f = tail_filler(top_form, path, l)) mvr_sem_desc_add(given, f);
  mvr_sem_desc_normalize(given, bottom);
  return given;
}

bool contains_all(const MvrEntityPtrVector *whole, const MvrEntityPtrVector *part) {
  for (uint32_t i = 0; part && i < part->count; ++i)
    if (!whole || HandleVec::index_of(whole, part->storage[i]) == MVR_NOT_FOUND) return false;
  return true;
}

// Whether conjoining `part` into `whole` changes nothing: every constituent
// of part is there, numbers at least as tight, fillers absorbed the same way
// at every depth. An unsatisfiable whole absorbs everything: whatever is
// conjoined, the level is unsatisfiable, and normalization says so.
bool absorbs(const MvrSemDesc *whole, const MvrSemDesc *part, MvrEntityPtr bottom) {
  if (mvr_sem_desc_count(part) == 0) return true;
  if (!whole) return false;
  if (mvr_sem_desc_is_bottom(whole, bottom)) return true;
  if (!contains_all(mvr_sem_desc_get_atoms(whole), mvr_sem_desc_get_atoms(part)) ||
      !contains_all(mvr_sem_desc_get_negs(whole), mvr_sem_desc_get_negs(part)))
    return false;
  if (const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(part))
    for (uint32_t i = 0; i < gts->count; ++i)
      if (mvr_sem_desc_get_gt_card(whole, gts->storage[i].role) < gts->storage[i].cardinality) return false;
  if (const MvrCardinalityRoleVector *lts = mvr_sem_desc_get_lts(part))
    for (uint32_t i = 0; i < lts->count; ++i)
      if (mvr_sem_desc_get_lt_card(whole, lts->storage[i].role) > lts->storage[i].cardinality) return false;
  if (const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(part))
    for (uint32_t i = 0; i < uvs->count; ++i)
      if (!absorbs(mvr_sem_desc_get_uv_filler(whole, uvs->storage[i].role), uvs->storage[i].filler, bottom))
        return false;
  return true;
}

// Top's description holds at every level, fillers included, so its full
// expansion never ends: ∀R.F below top is F, which is below top again. Normal
// forms stop at a filler that says nothing beyond what top's description
// gives it (given_by_top_at); such a filler is left as it is, and every other
// filler gets top's description. The rule looks only at content and at the
// roles leading to the filler, so normalizing a normal form again meets the
// same fillers and leaves them as they are. When memory runs out the filler
// is left as it is too: that only loses what top would have added.
bool given_by_top(const MvrSemDesc *top_form, const RolePath *path, const MvrUniversalRole &r, MvrEntityPtr bottom) {
  if (!top_form) return false;
  const RolePath at{r.role, path};
  MvrSemDesc *given = given_by_top_at(top_form, &at, bottom);
  const bool result = !given || absorbs(given, r.filler, bottom);
  mvr_sem_desc_free(given);
  return result;
}

bool filler_has_atom(const MvrSemDesc *filler, MvrEntityPtr a) {
  if (!filler) return false;
  if (mvr_sem_desc_has_atom(filler, a)) return true;
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(filler);
  for (uint32_t i = 0; uvs && i < uvs->count; ++i)
    if (filler_has_atom(uvs->storage[i].filler, a)) return true;
  return false;
}

// Whether the concept's own stored description is being unfolded on the path.
bool under_way(const MvrKb *kb, MvrEntityPtr name, const UnfoldPath *path) {
  const MvrConceptEntry *entry = mvr_kb_find_concept(kb, name);
  if (!entry) return false;
  for (; path; path = path->outer)
    if (path->description == entry->description) return true;
  return false;
}

// Whether the filler must be left alone: it names, at any depth, a concept
// named at d's level whose unfolding is under way on the path (A == forall
// R.A, met while A is unfolded). Expanding it would unfold the concept inside
// its own expansion. Names of this level that are not on a cycle, like
// Person in Person and forall advises.Person, do not stop the filler's
// unfolding.
bool closes_a_cycle(const MvrKb *kb, const MvrUniversalRole &r, const MvrSemDesc *d, const UnfoldPath *path) {
  // The cheap test first: most fillers name nothing of this level.
  if (!mvr_kb_filler_mentions(r, d)) return false;
  const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d);
  for (uint32_t i = 0; i < atoms->count; ++i) {
    MvrEntityPtr a = atoms->storage[i];
    if (filler_has_atom(r.filler, a) && under_way(kb, a, path)) return true;
  }
  return false;
}

void unfold(MvrKb *kb, MvrSemDesc *d, MvrEntityTable *visited, const UnfoldPath *outer, const RolePath *roles,
            Budget *budget);

// Unfolds the fillers, except those that would close a cycle. The universal
// vector is located afresh for every record: a nested unfolding of this very
// description (reached again through a cycle) may grow it.
// `top_form`, when not null, is top's normal form, conjoined at d's level,
// which `roles` leads to: fillers it already gives are not unfolded.
void unfold_fillers(MvrKb *kb, MvrSemDesc *d, MvrEntityTable *visited, const UnfoldPath *path,
                    const MvrSemDesc *top_form, const RolePath *roles, Budget *budget) {
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
  if (!uvs) return;
  uint32_t m = uvs->count;
  for (uint32_t i = 0; i < m && !mvr_kb_request_failed(kb); ++i) {
    MvrUniversalRole r = mvr_sem_desc_get_uvs(d)->storage[i];
    if (given_by_top(top_form, roles, r, kb->vocabulary.bottom) || closes_a_cycle(kb, r, d, path)) continue;
    const RolePath deeper{r.role, roles};
    if (r.filler) unfold(kb, r.filler, visited, path, &deeper, budget);
  }
}

// A set holding d's atoms, for the large-knowledge-base merge; null when it
// cannot be built (the plain merge is used then).
MvrEntityTable *atom_set_of(const MvrSemDesc *d) {
  MvrEntityTable *set = uhset_alloc_MvrEntityTable();
  if (!set) return nullptr;
  const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d);
  uint32_t n = atoms ? atoms->count : 0;
  bool ok = uhash_resize_MvrEntityTable(set, n) == 0;
  for (uint32_t i = 0; ok && i < n; ++i) ok = uhset_insert_MvrEntityTable(set, atoms->storage[i], nullptr) >= 0;
  if (!ok) {
    uhash_free_MvrEntityTable(set);
    return nullptr;
  }
  return set;
}

// Expands a named concept's own description once per visited
// set. A cyclic definition unfolded inside another concept's unfolding may
// have missed parts still under way further up, so its marks are cleared and
// it is expanded afresh the next time it is needed.
// Returns whether it unfolded anything.
bool expand_named(MvrKb *kb, MvrEntityPtr name, MvrConceptEntry *entry, MvrEntityTable *visited,
                  const UnfoldPath *path) {
  if (!visited || uhset_insert_MvrEntityTable(visited, name, nullptr) != 1) return false;
  MvrSemDesc *e = entry->description;
  if (mvr_sem_desc_is_unfolded(e)) return false;
  // A description that lost its own name (or anything else for want of
  // memory) is not the concept's expansion.
  const mvr::MemoryWatch memory;
  mvr_sem_desc_add_atom(e, name);
  // The concept's own normal form, bounded on its own.
  Budget own = budget_for(kb, e, MVR_FAILURE_SUBJECT_CONCEPT, name);
  if (grow(&own, 0)) unfold(kb, e, visited, path, nullptr, &own);
  if (mvr_kb_request_failed(kb) || memory.failed() ||
      (!mvr_subsumers_is_synonym(&entry->subsumers) && (entry->subsumers.flags & mvr::kCycle)))
    mvr_sem_desc_set_marks(e, false);
  return true;
}

// Whether the set holds exactly d's atoms (which are distinct).
bool holds_exactly(const MvrEntityTable *set, const MvrEntityPtrVector *atoms, uint32_t n) {
  if (set->count != n) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (uhash_get_MvrEntityTable(set, atoms->storage[i]) == MVR_NOT_FOUND) return false;
  return true;
}

// A nested unfolding that reached d again through a cycle may have changed
// d's atoms behind the atom set's back, possibly adding as many as it removed;
// the set is then rebuilt from them. Returns the set, or null (after freeing
// it) when it cannot be rebuilt.
MvrEntityTable *resync_atom_set(MvrEntityTable *set, const MvrSemDesc *d) {
  const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d);
  uint32_t n = atoms ? atoms->count : 0;
  if (holds_exactly(set, atoms, n)) return set;
  uhash_clear_MvrEntityTable(set);
  if (n == 0 || uhset_insert_all_MvrEntityTable(set, atoms->storage, n) >= 0) return set;
  uhash_free_MvrEntityTable(set);
  return nullptr;
}

// Unfolding removes defined names inside fillers too, so a filler whose
// names were all defined as top comes out empty. A universal restriction with
// an empty filler says nothing and normal forms hold none: drop them, at every
// depth, innermost first (a filler left with only such restrictions goes
// too). Removals clear the marks; the unfolded mark is put back, since the
// expansion is still complete.
void drop_empty_fillers(MvrSemDesc *d) {
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
  if (!uvs) return;
  const bool unfolded = mvr_sem_desc_is_unfolded(d);
  bool dropped = false;
  for (uint32_t i = uvs->count; i-- > 0;) {
    MvrSemDesc *filler = mvr_sem_desc_get_uvs(d)->storage[i].filler;
    if (filler) drop_empty_fillers(filler);
    if (mvr_sem_desc_count(filler) == 0) {
      mvr_sem_desc_remove_uv_at(d, i);
      dropped = true;
    }
  }
  if (dropped) mvr_sem_desc_set_unfolded(d, unfolded);
}

// Normalization can make a filler that top's description gave say more than
// top gives it (see conjoin_top_everywhere); the rounds of conjoining and
// normalizing stop when a round changes nothing, which is the rule after one.
// The bound only guards against a terminology where they would not settle.
constexpr int kMostTopRounds = 4;
// The same guard for top's own form, whose rounds each close one more filler.
constexpr int kMostTopFillerRounds = 64;

enum class GivenFiller { not_given, kept, replaced, dropped };

// Whether content-wise a holds what b holds and b what a holds.
bool same_content(const MvrSemDesc *a, const MvrSemDesc *b, MvrEntityPtr bottom) {
  return absorbs(a, b, bottom) && absorbs(b, a, bottom);
}

// A filler that says nothing beyond what top's description gives it means
// just that, whichever part of it the merges happened to leave there. It is
// made the same in every normal form, so that structural subsumption compares
// like with like: what the levels above put at that level (top's fillers
// along the tails of the path, which every filler there holds), or nothing at
// all when they put nothing there (∀R.F is then implied by top's description
// and goes; top's conjunction at this level does not bring it back, since top
// has no filler on R). Where top's description leaves no filler possible
// there, it becomes the bottom form, which normalization turns into an
// at-most 0 or a clash. A filler that says more is `not_given`; when memory
// runs out the filler is `kept` as it is.
GivenFiller settle_given_filler(MvrSemDesc *d, uint32_t i, const MvrSemDesc *top_form, const RolePath *roles,
                                MvrEntityPtr bottom) {
  const MvrUniversalRole r = mvr_sem_desc_get_uvs(d)->storage[i];
  if (!r.filler) return GivenFiller::kept;
  const RolePath at{r.role, roles};
  MvrSemDesc *given = given_by_top_at(top_form, &at, bottom);
  if (!given) return GivenFiller::kept;
  GivenFiller result = GivenFiller::kept;
  if (!absorbs(given, r.filler, bottom)) {
    result = GivenFiller::not_given;
  } else if (mvr_sem_desc_is_bottom(given, bottom)) {
    if (!mvr_sem_desc_is_bottom(r.filler, bottom)) {
      MvrSemDesc *none = mvr_sem_desc_alloc();
      if (none && mvr_sem_desc_add_atom(none, bottom) && mvr_sem_desc_set_uv(d, r.role, none))
        result = GivenFiller::replaced;
      mvr_sem_desc_free(none);
    }
  } else if (MvrSemDesc *above = given_by_top_at(top_form, &at, bottom, 1)) {
    if (mvr_sem_desc_count(above) == 0) {
      mvr_sem_desc_remove_uv_at(d, i);
      result = GivenFiller::dropped;
    } else if (!same_content(above, r.filler, bottom) && mvr_sem_desc_set_uv(d, r.role, above)) {
      result = GivenFiller::replaced;
    }
    mvr_sem_desc_free(above);
  }
  mvr_sem_desc_free(given);
  return result;
}

// Unfolding conjoins top's description at every level it unfolds, but a
// filler it left alone (given by top) can gain more from a merge one level up
// (a concept named there restricting the same role), or from normalization
// (at-most 0 beside an unsatisfiable filler), and then says more than top
// gives it: it gets top's description too. Runs from the outside in, so that
// every filler is judged with all it holds; a level in bottom form stays as
// it is. Returns whether anything changed; a changed level and every level
// around it lose the normalized mark, so that normalization looks again.
// `top_size` is the size of top's form, which each level that takes it adds
// to the budget.
bool conjoin_top_everywhere(MvrSemDesc *d, const MvrSemDesc *top_form, const RolePath *roles, MvrEntityPtr bottom,
                            Budget *budget, uint64_t top_size) {
  if (mvr_sem_desc_is_bottom(d, bottom)) return false;
  const bool unfolded = mvr_sem_desc_is_unfolded(d);
  bool changed = mvr_sem_desc_add(d, top_form);
  if (changed && !grow(budget, top_size)) return true;
  for (uint32_t i = 0; !mvr_kb_request_failed(budget->kb);) {
    const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
    if (!uvs || i >= uvs->count) break;
    const MvrUniversalRole r = uvs->storage[i];
    const RolePath deeper{r.role, roles};
    switch (settle_given_filler(d, i, top_form, roles, bottom)) {
      case GivenFiller::not_given:
        if (r.filler && conjoin_top_everywhere(r.filler, top_form, &deeper, bottom, budget, top_size)) changed = true;
        ++i;
        break;
      case GivenFiller::kept:
        ++i;
        break;
      case GivenFiller::replaced:
        changed = true;
        ++i;
        break;
      case GivenFiller::dropped:  // the next record has moved to position i
        changed = true;
        break;
    }
  }
  if (changed) mvr_sem_desc_set_normalized(d, false);
  mvr_sem_desc_set_unfolded(d, unfolded);
  return changed;
}

// Top's own normal form is built without top's description inside its
// fillers (it would hold itself), so it can miss that top leaves no filler
// possible somewhere: everything an A and every R-filler a ¬A. A filler of
// top whose level, with what top gives it there, is unsatisfiable becomes the
// bottom form, which normalization turns into an at-most 0 (or into top's
// unsatisfiability). Returns whether anything changed; the levels around a
// change lose the normalized mark.
bool empty_impossible_top_fillers(MvrSemDesc *level, const MvrSemDesc *top, const RolePath *roles,
                                  MvrEntityPtr bottom) {
  if (mvr_sem_desc_is_bottom(level, bottom)) return false;
  const bool unfolded = mvr_sem_desc_is_unfolded(level);
  bool changed = false;
  for (uint32_t i = 0;; ++i) {
    const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(level);
    if (!uvs || i >= uvs->count) break;
    const MvrUniversalRole r = uvs->storage[i];
    if (!r.filler || mvr_sem_desc_is_bottom(r.filler, bottom)) continue;
    const RolePath at{r.role, roles};
    MvrSemDesc *given = given_by_top_at(top, &at, bottom);
    const bool impossible = given && mvr_sem_desc_is_bottom(given, bottom);
    mvr_sem_desc_free(given);
    if (impossible) {
      MvrSemDesc *none = mvr_sem_desc_alloc();
      if (none && mvr_sem_desc_add_atom(none, bottom) && mvr_sem_desc_set_uv(level, r.role, none)) changed = true;
      mvr_sem_desc_free(none);
    } else if (empty_impossible_top_fillers(r.filler, top, &at, bottom)) {
      changed = true;
    }
  }
  if (changed) mvr_sem_desc_set_normalized(level, false);
  mvr_sem_desc_set_unfolded(level, unfolded);
  return changed;
}

// Adds ¬P to every level of a normal form that clashes with P's normal form,
// for the negated names of the terminology (kb/negations.h). Levels that top's
// description gives are left as they are, so that they stay alike in every
// normal form. Returns whether anything changed; a changed level and the
// levels around it lose the normalized mark.
bool close_level(MvrSemDesc *level, const MvrSemDesc *top_form, const RolePath *roles, const MvrEntityPtr *names,
                 MvrSemDesc *const *forms, uint32_t n, MvrEntityPtr bottom, bool without_top) {
  if (mvr_sem_desc_is_bottom(level, bottom)) return false;
  const bool unfolded = mvr_sem_desc_is_unfolded(level);
  bool changed = false;
  for (uint32_t k = 0; k < n; ++k) {
    if (!forms[k]) continue;
    // An unsatisfiable name's negation holds everywhere: top's form holds it
    // when top has one (and top's conjunction brings it to every level),
    // otherwise it says nothing and goes, so that a filler left empty goes
    // too (drop_empty_fillers).
    if (without_top && mvr_sem_desc_is_bottom(forms[k], bottom)) {
      if (mvr_sem_desc_remove_neg(level, names[k])) changed = true;
      continue;
    }
    if (!mvr_sem_desc_has_neg(level, names[k]) && mvr_sem_desc_conjunction_clashes(level, forms[k], bottom) &&
        mvr_sem_desc_add_neg(level, names[k]))
      changed = true;
  }
  for (uint32_t i = 0;; ++i) {
    const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(level);
    if (!uvs || i >= uvs->count) break;
    const MvrUniversalRole r = uvs->storage[i];
    if (!r.filler) continue;
    const RolePath at{r.role, roles};
    if (top_form) {
      MvrSemDesc *given = given_by_top_at(top_form, &at, bottom);
      const bool given_by_top = !given || absorbs(given, r.filler, bottom);
      mvr_sem_desc_free(given);
      if (given_by_top) continue;
    }
    if (close_level(r.filler, top_form, &at, names, forms, n, bottom, without_top)) changed = true;
  }
  if (changed) mvr_sem_desc_set_normalized(level, false);
  mvr_sem_desc_set_unfolded(level, unfolded);
  return changed;
}

// Each round that changes top's form empties at least one more filler.
bool settle_top(MvrSemDesc *top, MvrEntityPtr bottom) {
  bool satisfiable = mvr_sem_desc_is_satisfiable(top, bottom);
  for (int round = 0; satisfiable && round < kMostTopFillerRounds &&
                      empty_impossible_top_fillers(top, top, nullptr, bottom);
       ++round)
    satisfiable = mvr_sem_desc_normalize(top, bottom);
  return satisfiable;
}

void unfold_once(MvrKb *kb, MvrSemDesc *d, Budget *budget) {
  MvrEntityTable *visited = uhset_alloc_MvrEntityTable();
  unfold(kb, d, visited, nullptr, nullptr, budget);
  uhash_free_MvrEntityTable(visited);
}

}  // namespace

// Whether a name unfolding meets gives way to what it unfolds to. A defined
// concept's name does; so do the names of a group told equivalent to a
// definition, since each of them means exactly that definition (kept, they
// would put the group strictly below the concepts equivalent to it). The
// names top's description brings are equivalent to top and stay where it put
// them; the names of bottom's group stay too, as bottom's own does.
// Whether a filler names, at any depth, a concept of the given entry.
static bool filler_names_entry(const MvrKb *kb, const MvrSemDesc *filler, const MvrConceptEntry *entry) {
  if (!filler) return false;
  const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(filler);
  for (uint32_t i = 0; atoms && i < atoms->count; ++i)
    if (mvr_kb_find_concept(kb, atoms->storage[i]) == entry) return true;
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(filler);
  for (uint32_t i = 0; uvs && i < uvs->count; ++i)
    if (filler_names_entry(kb, uvs->storage[i].filler, entry)) return true;
  return false;
}

static bool gives_way(const MvrKb *kb, const MvrConceptEntry *entry, MvrEntityPtr name) {
  if (mvr::is_defined(&entry->subsumers)) return true;
  // The names of top's group mean top, which every description holds: kept,
  // they would put a concept defined as one of them below top.
  if (entry == mvr_kb_find_concept(kb, kb->vocabulary.top)) return true;
  if (!(entry->subsumers.flags & mvr::kEquivalentToExpression)) return false;
  // A group whose definition names the group again inside a universal filler
  // keeps its names: they are what stops the unfolding from entering that
  // filler's cycle again. A filler that top's description gives (a range
  // naming the group) is no such cycle: below it unfolding stops anyway.
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(entry->description);
  const MvrSemDesc *top_form = settled_top_form(kb);
  for (uint32_t i = 0; uvs && i < uvs->count; ++i)
    if (filler_names_entry(kb, uvs->storage[i].filler, entry) &&
        !given_by_top(top_form, nullptr, uvs->storage[i], kb->vocabulary.bottom))
      return false;
  const MvrConceptEntry *top = mvr_kb_find_concept(kb, kb->vocabulary.top);
  return entry != top && entry != mvr_kb_find_concept(kb, kb->vocabulary.bottom) &&
         !(top && mvr_sem_desc_has_atom(top->description, name));
}

uint64_t mvr_sem_desc_total_size(const MvrSemDesc *d) {
  uint64_t n = mvr_sem_desc_count(d);
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
  for (uint32_t i = 0; uvs && i < uvs->count; ++i) n += mvr_sem_desc_total_size(uvs->storage[i].filler);
  return n;
}

bool mvr_kb_filler_mentions(MvrUniversalRole restriction, const MvrSemDesc *description) {
  return filler_mentions(restriction.filler, description);
}

void mvr_sem_desc_add_aided(MvrSemDesc *target, const MvrSemDesc *source, MvrEntityTable *seen) {
  const MvrEntityPtrVector *from = mvr_sem_desc_get_atoms(source);
  if (from && from->count > 0) {
    MvrSemDescComponent *c = mvr_sem_desc_ensure_component(target, mvr::DescKind::atoms);
    uhash_resize_MvrEntityTable(seen, from->count);
    bool appended = false;
    for (uint32_t i = 0; i < from->count; ++i) {
      MvrEntityPtr a = from->storage[i];
      int32_t code = uhset_insert_MvrEntityTable(seen, a, nullptr);
      // When the set cannot grow, fall back to searching the atoms.
      bool is_new = code == 1 || (code < 0 && HandleVec::index_of(&c->handles, a) == MVR_NOT_FOUND);
      if (is_new && HandleVec::push(&c->handles, a) == 0) appended = true;
    }
    if (appended) mvr_sem_desc_set_marks(target, false);
  }
  mvr_sem_desc_add_negs(target, source);
  mvr_sem_desc_add_gts(target, source);
  mvr_sem_desc_add_lts(target, source);
  mvr_sem_desc_add_uvs(target, source);
}

namespace {

void unfold(MvrKb *kb, MvrSemDesc *d, MvrEntityTable *visited, const UnfoldPath *outer, const RolePath *roles,
            Budget *budget) {
  if (mvr_sem_desc_is_unfolded(d) || mvr_kb_request_failed(kb)) return;
  // An allocation that fails anywhere below (a lost conjunct, a name not
  // expanded) leaves the expansion incomplete, see the end.
  const mvr::MemoryWatch memory;
  // A normalized bottom form is final: unfolding its bottom atom adds nothing
  // and would only put back the unfolded mark that the clash cleared (bottom's
  // own description, asked for again, gains no atom that clears the marks).
  if (mvr_sem_desc_is_normalized(d) && mvr_sem_desc_is_bottom(d, kb->vocabulary.bottom)) return;
  const MvrSemDesc *top = top_description(kb);
  // Every description gets what the terminology tells about top, except the
  // ones met while top's own description is unfolded: conjoining top's
  // description there puts it into one of its own fillers (directly or
  // through a concept the filler names), which doubles it at every level,
  // the cycle that the filler guard stops for names. Such a description is
  // left without marks, so that it gets top's description when it is
  // unfolded again outside top's. That holds also while loading normalizes
  // top's description, before the flag that says it is not empty is set.
  const bool top_under_way = outer && outer->inside_top;
  const UnfoldPath path{d, outer, top_under_way || (top && d == top), false};
  const bool gets_top = (kb->flags & mvr::kKbTopDescription) && !top_under_way;
  const MvrSemDesc *level_top = gets_top && d != top ? settled_top_form(kb) : nullptr;
  unfold_fillers(kb, d, visited, &path, level_top, roles, budget);
  MvrSemDesc *given_here = level_top ? given_by_top_at(level_top, roles, kb->vocabulary.bottom) : nullptr;

  MvrEntityPtrVector removals{0, 0, nullptr};
  if (gets_top && mvr_sem_desc_add_atom(d, kb->vocabulary.top)) grow(budget, 1);
  if (gets_top) HandleVec::push(&removals, kb->vocabulary.top);
  MvrEntityTable *atom_set = (kb->flags & mvr::kKbLarge) ? atom_set_of(d) : nullptr;

  // The loop below adds atoms to d, so it walks a copy of them.
  MvrEntityPtrVector snapshot{0, 0, nullptr};
  if (const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d))
    HandleVec::append_array(&snapshot, atoms->storage, atoms->count);

  for (uint32_t i = 0; i < snapshot.count && !mvr_kb_request_failed(kb); ++i) {
    MvrEntityPtr name = snapshot.storage[i];
    MvrConceptEntry *entry = mvr_kb_find_concept(kb, name);
    if (!entry || refuse_too_large(kb, entry, name)) continue;
    // A name that top's description gives this level comes with its
    // expansion there, as top's unfolding made it; expanding it again would
    // bring in its normal form, top's description included, one more level.
    if (given_here && mvr_sem_desc_has_atom(given_here, name)) continue;
    if (entry->description != d) {
      if (expand_named(kb, name, entry, visited, &path) && atom_set) atom_set = resync_atom_set(atom_set, d);
      if (mvr_kb_request_failed(kb)) break;
      if (!roles && !mvr_sem_desc_is_unfolded(entry->description)) mark_partial_up_to(&path, entry->description);
      const uint64_t merged = total_size(entry->description);
      // Also when `name` was visited before: its description may still be
      // under way further up, and gives what it holds so far.
      if (atom_set) {
        mvr_sem_desc_add_aided(d, entry->description, atom_set);
        // An atom the set had no room for was appended after a search and is
        // missing from the set; rebuild it before it lets the atom in again.
        const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d);
        if (atom_set->count != (atoms ? atoms->count : 0)) atom_set = resync_atom_set(atom_set, d);
      } else {
        mvr_sem_desc_add(d, entry->description);
      }
      if (!grow(budget, merged)) break;
    }
    // A defined name gives way to its definition, except bottom: its atom is
    // what makes a description unsatisfiable, whatever the provider defines
    // it as.
    if (gives_way(kb, entry, name) && name != kb->vocabulary.bottom &&
        HandleVec::index_of(&removals, name) == MVR_NOT_FOUND)
      HandleVec::push(&removals, name);
  }
  // A defined name whose definition may not have arrived whole stays, so
  // that the next unfolding conjoins its definition again.
  if (!memory.failed())
    for (uint32_t i = 0; i < removals.count; ++i) mvr_sem_desc_remove_atom(d, removals.storage[i]);

  if (snapshot.capacity) mvr::mem_free(snapshot.storage);
  if (removals.capacity) mvr::mem_free(removals.storage);
  uhash_free_MvrEntityTable(atom_set);
  mvr_sem_desc_free(given_here);
  // Without top's description, with part of a description still under way
  // further up, with memory lost on the way or at the size limit, the
  // expansion is not complete: both marks go, so that neither unfolding nor
  // normalization takes it as done.
  if (top_under_way || path.partial || memory.failed() || mvr_kb_request_failed(kb))
    mvr_sem_desc_set_marks(d, false);
  else
    mvr_sem_desc_set_unfolded(d, true);
}

}  // namespace

void mvr_kb_unfold(MvrKb *kb, MvrSemDesc *d, MvrEntityTable *visited) {
  Budget budget = budget_for(kb, d, MVR_FAILURE_SUBJECT_DESCRIPTION, 0);
  if (grow(&budget, 0)) unfold(kb, d, visited, nullptr, nullptr, &budget);
}

namespace {

// After a request stopped at the limit, with no unfolding under way any
// more: the concept or individual whose normal form passed it keeps no
// description and refuses every later request.
void release_too_large(MvrKb *kb) {
  const MvrFailure &f = kb->failure;
  MvrSemDesc *d = nullptr;
  if (f.subject == MVR_FAILURE_SUBJECT_CONCEPT) {
    if (MvrConceptEntry *e = mvr_kb_find_concept(kb, f.entity)) {
      e->too_large = f.size;
      d = e->description;
    }
  } else if (f.subject == MVR_FAILURE_SUBJECT_INDIVIDUAL) {
    if (MvrIndividualEntry *e = mvr_kb_find_individual(kb, f.entity)) {
      e->too_large = f.size;
      d = e->description;
    }
  }
  if (d) {
    mvr_sem_desc_remove_all(d);
    mvr_sem_desc_set_marks(d, false);
  }
}

}  // namespace

namespace {

bool unfold_and_normalize_as(MvrKb *kb, MvrSemDesc *description, int32_t subject, MvrEntityPtr entity) {
  if (mvr_kb_request_failed(kb)) return false;
  MvrSemDesc *top = top_description(kb);
  const MvrEntityPtr bottom = kb->vocabulary.bottom;
  const bool with_top = (kb->flags & mvr::kKbTopDescription) && top && description != top;
  // Top's normal form decides which fillers it gives; it is settled first
  // (loading settles it, but merging equivalent concepts may edit it again).
  if (with_top) {
    const MvrConceptEntry *top_entry = mvr_kb_find_concept(kb, kb->vocabulary.top);
    if (refuse_too_large(kb, top_entry, kb->vocabulary.top)) return false;
    if (!mvr_sem_desc_is_normalized(top) &&
        (mvr_kb_unfold_and_normalize_as(kb, top, MVR_FAILURE_SUBJECT_CONCEPT, kb->vocabulary.top),
         mvr_kb_request_failed(kb)))
      return false;
  }
  if (mvr_sem_desc_is_unfolded(description) && mvr_sem_desc_is_normalized(description))
    return mvr_sem_desc_is_satisfiable(description, bottom);
  Budget budget = budget_for(kb, description, subject, entity);
  const mvr::MemoryWatch unfolding;
  if (grow(&budget, 0) && !mvr_sem_desc_is_unfolded(description)) unfold_once(kb, description, &budget);
  // An incomplete unfolding is not normalized: a clash found in it (a
  // defined name kept beside its negation) would turn the description into
  // the bottom form for good.
  if (unfolding.failed() && !mvr_kb_request_failed(kb)) return mvr_sem_desc_is_satisfiable(description, bottom);
  // The negated names' forms are computed before the first other normal
  // form is settled, since they may add to top's.
  if (description != top && !mvr_kb_request_failed(kb)) {
    const MvrEntityPtr *names = nullptr;
    MvrSemDesc *const *forms = nullptr;
    uint32_t n = 0;
    mvr_kb_negated_forms(kb, &names, &forms, &n);
  }
  const MvrSemDesc *top_form = with_top ? settled_top_form(kb) : nullptr;
  bool satisfiable = true;
  if (!mvr_kb_request_failed(kb) && !mvr_sem_desc_is_normalized(description)) {
    drop_empty_fillers(description);
    const uint64_t top_size = top_form ? total_size(top_form) : 0;
    for (int round = 0; round < kMostTopRounds; ++round) {
      if (top_form && !conjoin_top_everywhere(description, top_form, nullptr, bottom, &budget, top_size) && round > 0)
        break;
      if (mvr_kb_request_failed(kb)) break;
      satisfiable = mvr_sem_desc_normalize(description, bottom);
      if (!top_form || !satisfiable) break;
    }
    if (satisfiable && description != top && !mvr_kb_request_failed(kb)) {
      mvr_kb_close_negations(kb, description);
      satisfiable = mvr_sem_desc_is_satisfiable(description, bottom);
    }
    if (satisfiable && description == top && !mvr_kb_request_failed(kb)) satisfiable = settle_top(top, bottom);
  } else if (!mvr_kb_request_failed(kb)) {
    satisfiable = mvr_sem_desc_is_satisfiable(description, bottom);
  }
  if (!mvr_kb_request_failed(kb)) return satisfiable;
  mvr_sem_desc_set_marks(description, false);
  release_too_large(kb);
  return false;
}

}  // namespace

bool mvr_kb_close_top(MvrKb *kb, const MvrEntityPtr *names, MvrSemDesc *const *forms, uint32_t n) {
  MvrSemDesc *top = top_description(kb);
  const MvrEntityPtr bottom = kb->vocabulary.bottom;
  // Without a description of top, the negations of unsatisfiable names go
  // from every normal form instead (close_level).
  if (n == 0 || !top || mvr_sem_desc_is_bottom(top, bottom) || !(kb->flags & mvr::kKbTopDescription)) return false;
  // Every level of top's form is one that top gives, and each is closed.
  if (!close_level(top, nullptr, nullptr, names, forms, n, bottom, false)) return false;
  if (mvr_sem_desc_normalize(top, bottom)) settle_top(top, bottom);
  return true;
}

void mvr_kb_close_negations(MvrKb *kb, MvrSemDesc *d) {
  const MvrEntityPtr *names = nullptr;
  MvrSemDesc *const *forms = nullptr;
  uint32_t n = 0;
  const MvrEntityPtr bottom = kb->vocabulary.bottom;
  if (d == top_description(kb) || !mvr_kb_negated_forms(kb, &names, &forms, &n)) return;
  const MvrSemDesc *top_form = settled_top_form(kb);
  // A level made unsatisfiable (it named P) can close more around it.
  for (int round = 0; round < kMostTopRounds && mvr_sem_desc_is_satisfiable(d, bottom) &&
                      close_level(d, top_form, nullptr, names, forms, n, bottom, !(kb->flags & mvr::kKbTopDescription));
       ++round) {
    drop_empty_fillers(d);
    mvr_sem_desc_normalize(d, bottom);
  }
}

bool mvr_kb_unfold_and_normalize_as(MvrKb *kb, MvrSemDesc *description, int32_t subject, MvrEntityPtr entity) {
  const mvr::MemoryWatch memory;
  bool satisfiable = unfold_and_normalize_as(kb, description, subject, entity);
  // What a failed allocation left is not the normal form: no mark says it
  // is, so that the next request computes it again.
  if (memory.failed()) mvr_sem_desc_set_marks(description, false);
  return satisfiable;
}

bool mvr_kb_unfold_and_normalize(MvrKb *kb, MvrSemDesc *description) {
  return mvr_kb_unfold_and_normalize_as(kb, description, MVR_FAILURE_SUBJECT_DESCRIPTION, 0);
}
