// What loading does once every concept is in: the top and bottom concepts,
// and the merge of concepts told equivalent into one shared entry.
#include <algorithm>

#include "containers/buffer.h"
#include "containers/entity_table.h"
#include "containers/vector.h"
#include "description/sem_desc.h"
#include "kb/load.h"
#include "kb/subsumers.h"
#include "kb/unfold.h"

namespace {

using HandleVec = mvr::Vector<MvrEntityPtrVector>;
using mvr::EntityTable;

// Makes sure the concept has an entry (only memory exhaustion leaves it
// without one): `atom`, when not null, is the single atom of its description.
MvrConceptEntry *ensure_entry(MvrKb *kb, MvrEntityPtr c, const MvrEntityPtr *atom) {
  if (MvrConceptEntry *entry = mvr_kb_find_concept(kb, c)) return entry;
  MvrSemDesc *d = mvr_sem_desc_alloc();
  if (!d) return nullptr;
  if (atom) mvr_sem_desc_add_atom(d, *atom);
  return mvr_kb_add_concept_entry(kb, c, d, MvrSubsumers{0, nullptr, nullptr});
}

constexpr uint8_t kEquivalentToTop = mvr::kEquivalentToExpression | mvr::kNamedEquivalence | mvr::kCycle;

// The handles that map to each entry taking part in a merge, so that all of
// them can be re-mapped when their entry is merged into another. An entry
// that has not taken part in a merge yet is mapped by exactly one handle.
struct EntryMembers {
  MvrEntityTable *by_entry;  // entry address -> MvrEntityPtrVector * of handles

  static MvrEntityPtr key(const MvrConceptEntry *e) {
    return static_cast<MvrEntityPtr>(reinterpret_cast<uintptr_t>(e));
  }

  // The member list of e, created as [only_handle] the first time; null when
  // memory runs out.
  MvrEntityPtrVector *of(const MvrConceptEntry *e, MvrEntityPtr only_handle) {
    if (!by_entry) return nullptr;
    if (auto *v = static_cast<MvrEntityPtrVector *>(uhmap_get_MvrEntityTable(by_entry, key(e), nullptr))) return v;
    MvrEntityPtrVector *v = vector_alloc_MvrEntityPtr();
    if (!v || HandleVec::push(v, only_handle) || uhmap_set_MvrEntityTable(by_entry, key(e), v, nullptr) < 0) {
      vector_free_MvrEntityPtr(v);
      return nullptr;
    }
    return v;
  }

  void forget(const MvrConceptEntry *e) {
    void *v = nullptr;
    if (uhmap_remove_MvrEntityTable(by_entry, key(e), nullptr, &v)) vector_free_MvrEntityPtr(static_cast<MvrEntityPtrVector *>(v));
  }

  void release() {
    if (!by_entry) return;
    for (uint32_t i = 0; i < by_entry->bucket_count; ++i)
      if (EntityTable::is_live(by_entry, i)) vector_free_MvrEntityPtr(static_cast<MvrEntityPtrVector *>(by_entry->values[i]));
    uhash_free_MvrEntityTable(by_entry);
  }
};

// Merges z (reached through handle y) into x (the entry of handle c) and frees
// z, after every handle that mapped to z maps to x. False, with nothing
// changed, when the handles of z cannot be tracked for lack of memory.
bool merge_entry(MvrKb *kb, EntryMembers *members, MvrConceptEntry *x, MvrEntityPtr c, MvrConceptEntry *z,
                 MvrEntityPtr y) {
  MvrEntityPtrVector *into = members->of(x, c);
  MvrEntityPtrVector *from = members->of(z, y);
  if (!into || !from || HandleVec::reserve(into, into->count + from->count)) return false;
  mvr_sem_desc_add(x->description, z->description);
  mvr_subsumers_merge(&x->subsumers, &z->subsumers);
  for (uint32_t i = 0; i < from->count; ++i) {
    uhmap_replace_MvrEntityTable(kb->concepts, from->storage[i], x, nullptr);
    HandleVec::push(into, from->storage[i]);
  }
  members->forget(z);
  mvr_kb_concept_entry_free(z);
  return true;
}

}  // namespace

void mvr_kb_load_name_groups(MvrKb *kb) {
  // Groups are the classes of the named-equivalence links, found with a
  // union-find forest over the concepts, so that a chain of one-sided links
  // forms one group before the entries are merged.
  const MvrEntityTable *concepts = kb->concepts;
  const MvrVocabulary v = kb->vocabulary;
  MvrEntityTable *index = uhmap_alloc_MvrEntityTable();
  mvr::Buffer<MvrEntityPtr> handles;
  mvr::Buffer<uint32_t> up, first, next;
  mvr::Buffer<uint8_t> skip;  // by root: the group holds top, bottom or a definition
  auto find = [&](uint32_t i) {
    while (up[i] != i) i = up[i] = up[up[i]];
    return i;
  };
  bool ok = index != nullptr;
  for (uint32_t b = 0; ok && b < concepts->bucket_count; ++b) {
    if (!EntityTable::is_live(concepts, b)) continue;
    const uint32_t i = handles.size();
    ok = handles.push(concepts->keys[b]) &&
         uhmap_add_MvrEntityTable(index, concepts->keys[b], reinterpret_cast<void *>(uintptr_t{i}), nullptr) >= 0;
  }
  const uint32_t n = handles.size();
  ok = ok && up.resize(n) && skip.resize(n, 0) && first.resize(n, MVR_NOT_FOUND) && next.resize(n, MVR_NOT_FOUND);
  if (!ok) {
    uhash_free_MvrEntityTable(index);
    return;
  }
  for (uint32_t i = 0; i < n; ++i) up[i] = i;
  for (uint32_t i = 0; i < n; ++i) {
    const MvrEntityPtrVector *group = mvr_kb_find_concept(kb, handles[i])->subsumers.named_equivalences;
    for (uint32_t j = 0; group && j < group->count; ++j) {
      const uint32_t bucket = EntityTable::find(index, group->storage[j]);
      if (bucket == MVR_NOT_FOUND) continue;
      uint32_t a = find(i), z = find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(index->values[bucket])));
      if (a != z) up[std::max(a, z)] = std::min(a, z);
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t root = find(i);
    const MvrConceptEntry *e = mvr_kb_find_concept(kb, handles[i]);
    if (handles[i] == v.top || handles[i] == v.bottom || (e->subsumers.flags & mvr::kEquivalentToExpression) ||
        mvr_sem_desc_is_unfolded(e->description))
      skip[root] = 1;
    next[i] = first[root];
    first[root] = i;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t root = find(i);
    if (skip[root] || (first[root] == i && next[i] == MVR_NOT_FOUND)) continue;
    MvrSemDesc *d = mvr_kb_find_concept(kb, handles[i])->description;
    for (uint32_t m = first[root]; m != MVR_NOT_FOUND; m = next[m]) mvr_sem_desc_add_atom(d, handles[m]);
  }
  uhash_free_MvrEntityTable(index);
}

void mvr_kb_load_post_process_top(MvrKb *kb) {
  MvrEntityPtr top = kb->vocabulary.top;
  MvrConceptEntry *entry = ensure_entry(kb, top, nullptr);
  if (!entry) return;
  const MvrSemDesc *normal = mvr_kb_normalized_concept(kb, top);
  if (mvr_sem_desc_count(normal) == 0) return;
  kb->flags |= mvr::kKbTopDescription;
  if (mvr_subsumers_is_synonym(&entry->subsumers)) return;
  entry->subsumers.flags |= kEquivalentToTop;
  const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(normal);
  for (uint32_t i = 0; atoms && i < atoms->count; ++i)
    if (MvrConceptEntry *named = mvr_kb_find_concept(kb, atoms->storage[i])) named->subsumers.flags |= kEquivalentToTop;
}

void mvr_kb_load_post_process_bottom(MvrKb *kb) {
  MvrEntityPtr bottom = kb->vocabulary.bottom;
  MvrConceptEntry *entry = ensure_entry(kb, bottom, &bottom);
  if (!entry) return;
  // The bottom entry may be shared with its equivalents, told on either side,
  // and that shared description must be unsatisfiable whichever handle of the
  // group is normalized first; only the bottom handle itself would add bottom.
  if (!mvr_sem_desc_is_unfolded(entry->description)) mvr_sem_desc_add_atom(entry->description, bottom);
  const MvrEntityPtrVector *equivalents = entry->subsumers.named_equivalences;
  if (!equivalents || equivalents->count == 0) return;
  kb->flags |= mvr::kKbBottomEquivalence;
  uint32_t n = equivalents->count;
  for (uint32_t i = 0; i < n; ++i) {
    MvrEntityPtr e = entry->subsumers.named_equivalences->storage[i];
    if (MvrConceptEntry *other = mvr_kb_find_concept(kb, e)) mvr_subsumers_add_named_equivalence(&other->subsumers, bottom);
  }
}

void mvr_kb_load_merge_equivalences(MvrKb *kb, MvrKbLoadContext *context) {
  MvrEntityTable *concepts = kb->concepts;
  EntryMembers members{uhmap_alloc_MvrEntityTable()};
  uint32_t buckets = concepts->bucket_count;
  for (uint32_t b = 0; b < buckets; ++b) {
    if (!EntityTable::is_live(concepts, b)) continue;
    MvrEntityPtr c = concepts->keys[b];
    auto *x = static_cast<MvrConceptEntry *>(concepts->values[b]);
    if (!x || !(x->subsumers.flags & (mvr::kEquivalentToExpression | mvr::kNamedEquivalence))) continue;
    // Merging appends to x's named equivalences: length and storage are read
    // afresh at every step.
    for (uint32_t j = 0; x->subsumers.named_equivalences && j < x->subsumers.named_equivalences->count; ++j) {
      MvrEntityPtr y = x->subsumers.named_equivalences->storage[j];
      if (y == c) continue;
      auto *z = static_cast<MvrConceptEntry *>(uhmap_get_MvrEntityTable(concepts, y, nullptr));
      if (z && z != x) merge_entry(kb, &members, x, c, z, y);
    }
    // Every member of the group maps to x by now (merge_entry re-mapped
    // them); only a merge that ran out of memory leaves one elsewhere, and
    // that one keeps its own entry rather than losing track of it.
    const MvrEntityPtrVector *group = x->subsumers.named_equivalences;
    for (uint32_t j = 0; group && j < group->count; ++j)
      if (group->storage[j] != c) mvr_subsumption_cache_set_equivalent(context->cache, c, group->storage[j]);
  }
  members.release();
}
