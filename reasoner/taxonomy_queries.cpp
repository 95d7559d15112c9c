// The exported classification services: running it, coherence, and the walks
// over the taxonomy. Every taxonomy query classifies first, so it always sees
// a complete taxonomy.
#include "reasoner/classify.h"

#include "containers/alloc.h"
#include "containers/open_table.h"

namespace {

using mvr::NodeVec;

// Whether the reasoner is classified, after a run when it was not; false
// when the run ran out of memory.
bool ensure_classified(MvrReasoner *r) {
  if (!r->classification->classified) mvr_reasoner_build_taxonomy(r, false);
  return r->classification->classified;
}

// Calls the callback with the representative of each member in bucket order
// until it returns false; whether it never did.
bool report_members(const MvrNodeSet *set, const MvrEntityIterator *it) {
  if (!set) return true;
  for (uint32_t i = 0; i < set->bucket_count; ++i)
    if (mvr::BucketFlags::is_live(set->flags, i) && !it->callback(it->context, set->keys[i]->concept_ptr)) return false;
  return true;
}

// The recursive walk of node's parents (or children), depth first, without a
// recursion: each frame is a node and the next bucket of its set to visit. A
// callback answering false ends the walk of the current node's set; the walk
// goes on with the next entry one level up. False when the frame stack could
// not grow: the walk stopped there, and what it reported is not the whole.
template <class Neighbours>
bool walk_all(MvrTaxonomyNode *node, const MvrEntityIterator *it, Neighbours neighbours) {
  struct Frame {
    const MvrNodeSet *set;
    uint32_t next;
  };
  Frame *frames = nullptr;
  uint32_t depth = 0, capacity = 0;
  auto push = [&](const MvrTaxonomyNode *x) {
    if (!neighbours(x)) return true;
    if (depth == capacity) {
      uint32_t grown = capacity ? capacity * 2 : 16;
      auto *more = static_cast<Frame *>(mvr::mem_realloc(frames, sizeof(Frame) * grown));
      if (!more) return false;
      frames = more;
      capacity = grown;
    }
    frames[depth++] = {neighbours(x), 0};
    return true;
  };
  bool whole = push(node);
  while (whole && depth) {
    Frame &f = frames[depth - 1];
    while (f.next < f.set->bucket_count && !mvr::BucketFlags::is_live(f.set->flags, f.next)) ++f.next;
    if (f.next >= f.set->bucket_count) {
      --depth;
      continue;
    }
    MvrTaxonomyNode *y = f.set->keys[f.next++];
    if (!it->callback(it->context, y->concept_ptr)) {
      --depth;
      continue;
    }
    whole = push(y);
  }
  mvr::mem_free(frames);
  return whole;
}

// Whether the reasoner is classified for a taxonomy query, which starts with
// the failure record clear; a classification that failed leaves its cause
// there (exhausted memory recorded as such).
bool classified_for_query(MvrReasoner *r) {
  mvr_kb_begin_call(r->kb);
  if (ensure_classified(r)) return true;
  mvr_kb_fail_out_of_memory(r->kb);
  return false;
}

template <class Neighbours>
void iterate(MvrReasoner *r, MvrEntityPtr c, bool all, const MvrEntityIterator *it, Neighbours neighbours) {
  if (!classified_for_query(r)) return;
  MvrTaxonomyNode *node = mvr_taxonomy_get_node(r->taxonomy, c);
  if (!node) return;
  if (!all)
    report_members(neighbours(node), it);
  else if (!walk_all(node, it, neighbours))
    mvr_kb_fail_out_of_memory(r->kb);
}

}  // namespace

void mvr_reasoner_classify(MvrReasoner *r) { mvr_reasoner_build_taxonomy(r, false, true); }

bool mvr_reasoner_is_classified(const MvrReasoner *r) { return r->classification->classified; }

int32_t mvr_reasoner_coherence(MvrReasoner *r) {
  uint32_t coherence = r->classification->coherence;
  if (coherence != mvr::kUndetermined) return coherence == mvr::kCoherent;
  if (mvr_kb_has_bottom_equivalents(r->kb)) return 0;
  if (mvr_kb_is_clash_free(r->kb)) return 1;
  return static_cast<int32_t>(mvr_reasoner_build_taxonomy(r, true));
}

bool mvr_reasoner_is_coherent(MvrReasoner *r) { return mvr_reasoner_coherence(r) == 1; }

void mvr_reasoner_iterate_subsumers(MvrReasoner *r, MvrEntityPtr c, bool all, const MvrEntityIterator *it) {
  iterate(r, c, all, it, [](const MvrTaxonomyNode *x) { return x->parents; });
}

void mvr_reasoner_iterate_subsumed(MvrReasoner *r, MvrEntityPtr c, bool all, const MvrEntityIterator *it) {
  iterate(r, c, all, it, [](const MvrTaxonomyNode *x) { return x->children; });
}

void mvr_reasoner_iterate_equivalents(MvrReasoner *r, MvrEntityPtr c, const MvrEntityIterator *it) {
  if (!classified_for_query(r)) return;
  MvrTaxonomyNode *node = mvr_taxonomy_get_node(r->taxonomy, c);
  if (!node || !it->callback(it->context, node->concept_ptr) || !node->equivalents) return;
  const MvrEntityTable *eq = node->equivalents;
  for (uint32_t i = 0; i < eq->bucket_count; ++i)
    if (mvr::BucketFlags::is_live(eq->flags, i) && !it->callback(it->context, eq->keys[i])) return;
}
