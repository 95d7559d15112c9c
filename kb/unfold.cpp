// Unfolding a description against the knowledge base's terminology.
#include "kb/unfold.h"

#include "containers/alloc.h"
#include "containers/vector.h"
#include "description/sem_desc.h"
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

// The descriptions whose unfolding is under way, innermost first: one link
// per frame of the unfolding, on the stack.
struct UnfoldPath {
  const MvrSemDesc *description;
  const UnfoldPath *outer;
};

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

void unfold(MvrKb *kb, MvrSemDesc *d, MvrEntityTable *visited, const UnfoldPath *outer);

// Unfolds the fillers, except those that would close a cycle. The universal
// vector is located afresh for every record: a nested unfolding of this very
// description (reached again through a cycle) may grow it.
void unfold_fillers(MvrKb *kb, MvrSemDesc *d, MvrEntityTable *visited, const UnfoldPath *path) {
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
  if (!uvs) return;
  uint32_t m = uvs->count;
  for (uint32_t i = 0; i < m; ++i) {
    MvrUniversalRole r = mvr_sem_desc_get_uvs(d)->storage[i];
    if (closes_a_cycle(kb, r, d, path)) continue;
    if (r.filler) unfold(kb, r.filler, visited, path);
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
  mvr_sem_desc_add_atom(e, name);
  unfold(kb, e, visited, path);
  if (!mvr_subsumers_is_synonym(&entry->subsumers) && (entry->subsumers.flags & mvr::kCycle))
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

}  // namespace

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

void unfold(MvrKb *kb, MvrSemDesc *d, MvrEntityTable *visited, const UnfoldPath *outer) {
  if (mvr_sem_desc_is_unfolded(d)) return;
  const UnfoldPath path{d, outer};
  unfold_fillers(kb, d, visited, &path);

  MvrEntityPtrVector removals{0, 0, nullptr};
  // Every description gets what the terminology tells about top, except the
  // ones met while top's own description is unfolded: conjoining top's
  // description there puts it into one of its own fillers (directly or
  // through a concept the filler names), which doubles it at every level,
  // the cycle that the filler guard stops for names. Such a description is
  // left without marks, so that it gets top's description when it is
  // unfolded again outside top's.
  const bool top_under_way = (kb->flags & mvr::kKbTopDescription) && under_way(kb, kb->vocabulary.top, outer);
  if ((kb->flags & mvr::kKbTopDescription) && !top_under_way) {
    mvr_sem_desc_add_atom(d, kb->vocabulary.top);
    HandleVec::push(&removals, kb->vocabulary.top);
  }
  MvrEntityTable *atom_set = (kb->flags & mvr::kKbLarge) ? atom_set_of(d) : nullptr;

  // The loop below adds atoms to d, so it walks a copy of them.
  MvrEntityPtrVector snapshot{0, 0, nullptr};
  if (const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d))
    HandleVec::append_array(&snapshot, atoms->storage, atoms->count);

  for (uint32_t i = 0; i < snapshot.count; ++i) {
    MvrEntityPtr name = snapshot.storage[i];
    MvrConceptEntry *entry = mvr_kb_find_concept(kb, name);
    if (!entry) continue;
    if (entry->description != d) {
      if (expand_named(kb, name, entry, visited, &path) && atom_set) atom_set = resync_atom_set(atom_set, d);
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
    }
    // A defined name gives way to its definition, except bottom: its atom is
    // what makes a description unsatisfiable, whatever the provider defines
    // it as.
    if (mvr::is_defined(&entry->subsumers) && name != kb->vocabulary.bottom &&
        HandleVec::index_of(&removals, name) == MVR_NOT_FOUND)
      HandleVec::push(&removals, name);
  }
  for (uint32_t i = 0; i < removals.count; ++i) mvr_sem_desc_remove_atom(d, removals.storage[i]);

  if (snapshot.capacity) mvr::mem_free(snapshot.storage);
  if (removals.capacity) mvr::mem_free(removals.storage);
  uhash_free_MvrEntityTable(atom_set);
  // Without top's description the expansion is not complete: both marks go,
  // so that neither unfolding nor normalization takes it as done.
  if (top_under_way)
    mvr_sem_desc_set_marks(d, false);
  else
    mvr_sem_desc_set_unfolded(d, true);
}

}  // namespace

void mvr_kb_unfold(MvrKb *kb, MvrSemDesc *d, MvrEntityTable *visited) { unfold(kb, d, visited, nullptr); }

bool mvr_kb_unfold_and_normalize(MvrKb *kb, MvrSemDesc *description) {
  if (!mvr_sem_desc_is_unfolded(description)) {
    MvrEntityTable *visited = uhset_alloc_MvrEntityTable();
    mvr_kb_unfold(kb, description, visited);
    uhash_free_MvrEntityTable(visited);
  }
  if (!mvr_sem_desc_is_normalized(description)) drop_empty_fillers(description);
  return mvr_sem_desc_normalize(description, kb->vocabulary.bottom);
}
