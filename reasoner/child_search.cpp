// The leaves the children search from bottom can accept, found from above.
//
// Why the three kinds are all (see mvr_reasoner_child_test): a leaf y passes
// when it is n, when the cache records that n subsumes y, or when the cache
// knows nothing, y is below every parent and the structural test holds. A
// leaf below every parent p has an ancestor holding p's representative; while
// every handle of a node maps to that node and every parent link has its
// child link, that ancestor is p and y is reached walking down from p. So the
// leaves met below any one parent, together with the cache's record for n,
// hold every leaf that can pass.
#include "reasoner/child_search.h"

#include <algorithm>

#include "containers/entity_table.h"
#include "description/sem_desc.h"
#include "reasoner/classify.h"

namespace mvr {
namespace {

using EntityVec = Vector<MvrEntityPtrVector>;

MvrEntityPtr address_key(const void *p) { return static_cast<MvrEntityPtr>(reinterpret_cast<uintptr_t>(p)); }

template <class F>
void for_each_node(const MvrNodeSet *set, F f) {
  if (!set) return;
  for (uint32_t i = 0; i < set->bucket_count; ++i)
    if (BucketFlags::is_live(set->flags, i)) f(set->keys[i]);
}

// False when memory runs out.
bool add_subsumee(MvrEntityTable *index, MvrEntityPtr a, MvrEntityPtr b) {
  uint32_t i;
  int32_t code = EntityTable::put(index, a, &i);
  if (code < 0) return false;
  if (code == 1) index->values[i] = nullptr;
  auto *v = static_cast<MvrEntityPtrVector *>(index->values[i]);
  if (!v) {
    if (!(v = EntityVec::alloc())) return false;
    index->values[i] = v;
  }
  return EntityVec::push(v, b) == 0;
}

void free_index(MvrEntityTable *index) {
  if (!index) return;
  for (uint32_t i = 0; i < index->bucket_count; ++i)
    if (EntityTable::is_live(index, i)) EntityVec::free(static_cast<MvrEntityPtrVector *>(index->values[i]));
  uhash_free_MvrEntityTable(index);
}

// Every "holds" fact of the cache, by subsumer; null when memory runs out.
MvrEntityTable *index_of_cache(const MvrSubsumptionCache *cache) {
  MvrEntityTable *index = uhmap_alloc_MvrEntityTable();
  if (!index) return nullptr;
  for (uint32_t i = 0; i < cache->bucket_count; ++i) {
    if (!BucketFlags::is_live(cache->flags, i)) continue;
    const MvrConceptPair pair = cache->keys[i];
    const uint8_t bits = cache->values[i];
    bool ok = (!(bits & kLowSubsumesHigh) || add_subsumee(index, pair.low, pair.high)) &&
              (!(bits & kHighSubsumesLow) || add_subsumee(index, pair.high, pair.low));
    if (!ok) {
      free_index(index);
      return nullptr;
    }
  }
  return index;
}

// Whether some equivalent of top or bottom maps to another node (a link made
// on one side only lists the other node there). Equivalents only grow and
// their mapping to top or bottom never changes, so a count already checked
// is not checked again.
bool lists_foreign(const MvrTaxonomy *t, const MvrTaxonomyNode *end, uint32_t *checked) {
  const MvrEntityTable *eq = end->equivalents;
  if (!eq || eq->count == *checked) return false;
  for (uint32_t i = 0; i < eq->bucket_count; ++i)
    if (EntityTable::is_live(eq, i) && mvr_taxonomy_get_node(t, eq->keys[i]) != end) return true;
  *checked = eq->count;
  return false;
}

// A walk down from one parent over its strict descendants (bottom left out),
// breadth first: the nodes met wait in `met` for their turn, so the memory of
// a node and of its children set is loaded a few steps before it is expanded.
struct Walk {
  MvrTaxonomyNode *first = nullptr;  // the parent, until it is expanded
  MvrNodeVector *met = nullptr;      // from index `next` on: still to expand
  MvrEntityTable *seen = nullptr;
  uint32_t next = 0;
  bool ok = true;

  ~Walk() {
    NodeVec::free(met);
    uhash_free_MvrEntityTable(seen);
  }
  bool start(MvrTaxonomyNode *p) {
    first = p;
    met = NodeVec::alloc();
    seen = uhset_alloc_MvrEntityTable();
    return met && seen;
  }
  bool done() const { return !first && next == met->count; }
  // Expands one node; false when memory runs out.
  bool step(const MvrTaxonomyNode *bottom) {
    const MvrTaxonomyNode *x = first;
    if (x) {
      first = nullptr;
    } else {
      x = met->storage[next++];
      if (next + 2 < met->count)
        if (const MvrNodeSet *s = met->storage[next + 2]->children) {
          __builtin_prefetch(s->flags);
          __builtin_prefetch(s->keys);
        }
      if (next + 4 < met->count) __builtin_prefetch(met->storage[next + 4]->children);
    }
    for_each_node(x->children, [&](MvrTaxonomyNode *c) {
      if (!ok || c == bottom) return;
      int32_t code = uhset_insert_MvrEntityTable(seen, address_key(c), nullptr);
      if (code < 0) ok = false;
      if (code == 1) {
        ok = NodeVec::push(met, c) == 0;
        __builtin_prefetch(c);
      }
    });
    return ok;
  }
};

constexpr uint32_t kMaxWalks = 8;

// The number of distinct nodes of the list, counting no further than
// kMaxWalks + 1.
uint32_t distinct_count(const MvrNodeVector *parents) {
  uint32_t distinct = 0;
  for (uint32_t i = 0; i < parents->count && distinct <= kMaxWalks; ++i)
    if (NodeVec::index_of(parents, parents->storage[i]) == i) ++distinct;
  return distinct;
}

// The strict descendants of the parent with the fewest of them (the walks go
// one step each in turn; the first to finish wins), appended to `out`. The
// list holds at most kMaxWalks distinct nodes. False when memory runs out.
bool smallest_descent(const MvrNodeVector *parents, const MvrTaxonomyNode *bottom, MvrNodeVector *out) {
  Walk walks[kMaxWalks];
  uint32_t count = 0;
  for (uint32_t i = 0; i < parents->count; ++i)
    if (NodeVec::index_of(parents, parents->storage[i]) == i && !walks[count++].start(parents->storage[i]))
      return false;
  if (count == 0) return true;
  for (;;)
    for (uint32_t i = 0; i < count; ++i) {
      Walk &w = walks[i];
      if (w.done()) return NodeVec::append_array(out, w.met->storage, w.met->count) == 0;
      if (!w.step(bottom)) return false;
    }
}

}  // namespace

ChildSearchAid *child_search_aid_alloc() {
  auto *aid = static_cast<ChildSearchAid *>(mem_calloc(1, sizeof(ChildSearchAid)));
  return aid;
}

void child_search_aid_free(ChildSearchAid *aid) {
  if (!aid) return;
  free_index(aid->subsumees);
  mem_free(aid);
}

void child_search_aid_record(ChildSearchAid *aid, MvrEntityPtr a, MvrEntityPtr b) {
  if (aid->subsumees && !aid->unusable && !add_subsumee(aid->subsumees, a, b)) aid->unusable = true;
}

}  // namespace mvr

using mvr::NodeVec;

bool mvr_reasoner_bottom_candidates(MvrReasoner *r, const MvrTaxonomyNode *n, const MvrNodeVector *parents,
                                    MvrNodeVector *out) {
  mvr::ChildSearchAid *aid = r->child_search;
  const MvrTaxonomy *t = r->taxonomy;
  const MvrTaxonomyNode *bottom = t->bottom;
  NodeVec::remove_all(out);
  if (!aid || aid->unusable || t->foreign_equivalents || n == t->top || mvr::distinct_count(parents) > mvr::kMaxWalks) return false;
  if (mvr::lists_foreign(t, t->top, &aid->top_checked) || mvr::lists_foreign(t, bottom, &aid->bottom_checked)) {
    aid->unusable = true;
    return false;
  }
  if (!aid->subsumees && !(aid->subsumees = mvr::index_of_cache(r->cache))) {
    aid->unusable = true;
    return false;
  }
  const MvrNodeSet *leaves = bottom->parents;
  if (!leaves || leaves->count == 0) {
    ++r->counters.aided_child_searches;
    return true;
  }
  // The leaves that can pass, possibly repeated; the first `below` of them
  // come from the walk.
  MvrNodeVector *found = NodeVec::alloc();
  bool ok = found && mvr::smallest_descent(parents, bottom, found);
  const uint32_t below = ok ? found->count : 0;
  if (ok && mvr_node_set_contains(leaves, n)) ok = NodeVec::push(found, const_cast<MvrTaxonomyNode *>(n)) == 0;
  if (ok)
    if (auto *known = static_cast<const MvrEntityPtrVector *>(
            uhmap_get_MvrEntityTable(aid->subsumees, n->concept_ptr, nullptr)))
      for (uint32_t i = 0; ok && i < known->count; ++i) {
        MvrTaxonomyNode *y = mvr_taxonomy_get_node(t, known->storage[i]);
        if (y && y->concept_ptr == known->storage[i]) ok = NodeVec::push(found, y) == 0;
      }
  // Leaves only, in bucket order, each once.
  struct Slot {
    uint32_t bucket;
    bool walked;
    MvrTaxonomyNode *node;
  };
  Slot *slots = ok ? static_cast<Slot *>(mvr::mem_alloc(sizeof(Slot) * (found->count + 1))) : nullptr;
  uint32_t slot_count = 0;
  if (slots)
    for (uint32_t i = 0; i < found->count; ++i) {
      uint32_t bucket = uhash_get_MvrNodeSet(leaves, found->storage[i]);
      if (bucket != MVR_NOT_FOUND) slots[slot_count++] = {bucket, i < below, found->storage[i]};
    }
  ok = slots && NodeVec::reserve(out, slot_count) == 0;
  NodeVec::free(found);
  if (!ok) {
    mvr::mem_free(slots);
    aid->unusable = true;
    return false;
  }
  // With one distinct parent, a leaf met walking down from it lies below it,
  // so the test need not look for the parent among its ancestors.
  const bool one_parent = mvr::distinct_count(parents) == 1;
  std::sort(slots, slots + slot_count, [](const Slot &a, const Slot &b) {
    return a.bucket != b.bucket ? a.bucket < b.bucket : a.walked > b.walked;
  });
  // The tests read each leaf's normal form, three loads deep (record,
  // component table, vectors): each level is loaded for all leaves at once.
  for (uint32_t i = 0; i < slot_count; ++i) {
    mvr_subsumption_cache_prefetch(r->cache, n->concept_ptr, slots[i].node->concept_ptr);
    if (const MvrSemDesc *f = slots[i].node->form) __builtin_prefetch(f);
  }
  for (uint32_t i = 0; i < slot_count; ++i)
    if (const MvrSemDesc *f = slots[i].node->form; f && f->components) __builtin_prefetch(f->components);
  for (uint32_t i = 0; i < slot_count; ++i)
    if (const MvrSemDesc *f = slots[i].node->form; f && f->components)
      for (uint32_t k = 0, kinds = mvr::component_count(f); k < kinds; ++k)
        __builtin_prefetch(f->components[k].handles.storage);
  for (uint32_t i = 0; i < slot_count; ++i) {
    if (i && slots[i].bucket == slots[i - 1].bucket) continue;
    const MvrNodeVector *prune = one_parent && slots[i].walked ? nullptr : parents;
    if (mvr_reasoner_child_test(r, n, slots[i].node, prune)) NodeVec::push(out, slots[i].node);
  }
  mvr::mem_free(slots);
  ++r->counters.aided_child_searches;
  return true;
}
