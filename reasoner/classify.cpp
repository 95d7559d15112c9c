// Classification: places every named concept of the knowledge base in the
// taxonomy. Concepts come in loading order; primitive concepts take their
// parents from their told subsumers where those are placed, others search
// top-down; children are searched bottom-up only for concepts on told cycles
// and for defined concepts, which a second pass places last. Every test
// between two nodes goes through the subsumption cache.
#include "reasoner/classify.h"

#include "containers/entity_table.h"
#include "description/sem_desc.h"
#include "kb/subsumers.h"
#include "reasoner/child_search.h"

namespace {

using mvr::EntityTable;
using mvr::NodeVec;

MvrEntityPtr rep(const MvrTaxonomyNode *n) { return n->concept_ptr; }

// Calls f(node) for every live member of a node set, in bucket order.
template <class F>
void for_each_node(const MvrNodeSet *set, F f) {
  if (!set) return;
  for (uint32_t i = 0; i < set->bucket_count; ++i)
    if (mvr::BucketFlags::is_live(set->flags, i)) f(set->keys[i]);
}

// The result of a search from `start`: the nodes with no qualifying
// neighbour, in depth-first order of the candidates (each node's candidates
// in bucket order; a candidate already visited contributes nothing).
// `neighbours` selects parents or children; `qualifies(y)` is the test.
// `first`, when given, holds the start node's qualifying neighbours already
// found, in bucket order. `prefetch(y)` runs over a node's neighbours before
// they are tested.
template <class Neighbours, class Qualifies, class Prefetch>
MvrNodeVector *search(MvrTaxonomyNode *start, MvrEntityTable *visited, Neighbours neighbours, Qualifies qualifies,
                      Prefetch prefetch, const MvrNodeVector *first = nullptr) {
  MvrNodeVector *result = NodeVec::alloc();
  MvrNodeVector *stack = NodeVec::alloc();
  MvrNodeVector *candidates = NodeVec::alloc();
  if (!result || !stack || !candidates || NodeVec::push(stack, start)) {
    NodeVec::free(stack);
    NodeVec::free(candidates);
    if (result && NodeVec::push(result, start)) result->count = 0;
    return result;
  }
  bool at_start = true;
  while (stack->count) {
    MvrTaxonomyNode *x = NodeVec::pop(stack);
    // One probe marks x and says whether it was already visited (0).
    if (uhset_insert_MvrEntityTable(visited, rep(x), nullptr) == 0 && !at_start) continue;
    const bool starting = at_start;
    at_start = false;
    NodeVec::remove_all(candidates);
    if (first && starting)
      NodeVec::append_array(candidates, first->storage, first->count);
    else {
      for_each_node(neighbours(x), prefetch);
      for_each_node(neighbours(x), [&](MvrTaxonomyNode *y) {
        if (qualifies(y)) NodeVec::push(candidates, y);
      });
    }
    if (candidates->count == 0) {
      NodeVec::push(result, x);
      continue;
    }
    // Last candidate pushed first, so that the first is searched first.
    for (uint32_t i = candidates->count; i-- > 0;) NodeVec::push(stack, candidates->storage[i]);
  }
  NodeVec::free(stack);
  NodeVec::free(candidates);
  return result;
}

// Whether `target` is `from` or lies above it, following parent links by
// node identity. A set that cannot grow leaves the rest of the walk out.
bool at_or_above(MvrTaxonomyNode *from, const MvrTaxonomyNode *target, MvrNodeSet *visited, MvrNodeVector *stack) {
  mvr_node_set_clear(visited);
  NodeVec::remove_all(stack);
  if (NodeVec::push(stack, from)) return false;
  while (stack->count) {
    MvrTaxonomyNode *x = NodeVec::pop(stack);
    if (x == target) return true;
    for_each_node(x->parents, [&](MvrTaxonomyNode *p) {
      if (uhset_insert_MvrNodeSet(visited, p, nullptr) == 1) NodeVec::push(stack, p);
    });
  }
  return false;
}

MvrNodeVector *single(MvrTaxonomyNode *node) {
  MvrNodeVector *v = NodeVec::alloc();
  if (v && NodeVec::push(v, node)) {
    NodeVec::free(v);
    return nullptr;
  }
  return v;
}

// Whether one of a and b lies at or above the other.
bool comparable(MvrTaxonomyNode *a, MvrTaxonomyNode *b) {
  MvrNodeSet *visited = mvr_node_set_alloc();
  MvrNodeVector *stack = NodeVec::alloc();
  bool found = visited && stack && (at_or_above(a, b, visited, stack) || at_or_above(b, a, visited, stack));
  mvr_node_set_free(visited);
  NodeVec::free(stack);
  return found;
}

// Where n is merged into a parent it also subsumes: the parents from the last
// to the first, each one that n subsumes (or that is bottom) absorbs c and
// leaves the list. Returns n's node afterwards. Once c sits in a placed node,
// a further merge joins two placed nodes; where one lies above the other
// (facts that contradict each other put them there), the nodes between them
// would end up both above and below the merged one, so that merge is left
// out (bottom, which never moves, still absorbs).
MvrTaxonomyNode *merge_equivalent_parents(MvrReasoner *r, MvrTaxonomyNode *n, MvrEntityPtr c, MvrNodeVector *parents) {
  MvrTaxonomy *t = r->taxonomy;
  const MvrTaxonomyNode *own = n;
  for (uint32_t i = parents->count; i-- > 0;) {
    MvrTaxonomyNode *p = parents->storage[i];
    if (n == p || n == t->top || p == t->bottom || mvr_reasoner_cached_subsumes(r, n, p)) {
      if (n != own && n != p && p != t->bottom && comparable(n, p)) continue;
      n = mvr_taxonomy_merge(t, p, c);
      NodeVec::remove_at(parents, i);
    }
  }
  return n;
}

// Satisfiability of c, tested only when what c unfolds to can clash.
bool unsatisfiable(MvrReasoner *r, MvrEntityPtr c) {
  if (mvr_kb_is_clash_free(r->kb) || !mvr_kb_concept_may_clash(r->kb, c)) return false;
  ++r->counters.satisfiability_tests;
  return !mvr_reasoner_concept_is_satisfiable(r, c);
}

// A stored description with both marks is complete: fetching it again reads
// it and changes nothing, and neither unfolding nor normalization rewrites it
// afterwards, so it stays complete for the rest of the run.
void note_form(const MvrTaxonomyNode *x, const mvr::ServiceForm &f, MvrEntityPtr bottom) {
  if (x->form || !f.borrowed() || !mvr_sem_desc_is_unfolded(f.form) || !mvr_sem_desc_is_normalized(f.form)) return;
  x->form = f.form;
  const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(f.form);
  x->probe = !atoms || atoms->count == 0             ? bottom
             : mvr_sem_desc_has_atom(f.form, rep(x)) ? rep(x)
                                                     : atoms->storage[0];
}

// Structural subsumption of two complete forms. When b lacks an atom of a's
// (and is not bottom) the answer is false; the test of a's probe decides that
// from b alone, which a search keeps in the cache while a's memory is cold.
bool forms_subsume(const MvrTaxonomyNode *a, const MvrTaxonomyNode *b, MvrEntityPtr bottom) {
  if (a->probe != bottom && !mvr_sem_desc_is_bottom(b->form, bottom) && !mvr_sem_desc_has_atom(b->form, a->probe))
    return false;
  return mvr_sem_desc_subsumes(a->form, b->form, bottom);
}

// mvr_reasoner_concept_subsumes on the representatives. Once both normal
// forms are known complete, the fetches would only read them, so the test
// reads the memos instead of looking the concepts up again.
bool structural_subsumes(MvrReasoner *r, const MvrTaxonomyNode *a, const MvrTaxonomyNode *b) {
  const MvrEntityPtr bottom = r->kb->vocabulary.bottom;
  if (a->form && b->form) return forms_subsume(a, b, bottom);
  // Fetched in the service's order, a first; a's marks are read after b's
  // fetch, which may have unfolded a again.
  mvr::ServiceForm fa = mvr::ServiceForm::of_concept(r->kb, rep(a));
  mvr::ServiceForm fb = mvr::ServiceForm::of_concept(r->kb, rep(b));
  const bool subsumes = fa.form && fb.form && mvr_sem_desc_subsumes(fa.form, fb.form, bottom);
  if (!r->plain_node_tests) {
    note_form(a, fa, bottom);
    note_form(b, fb, bottom);
  }
  return subsumes;
}

// Memos of an earlier run are not trusted: the host may have edited stored
// descriptions in between.
void forget_forms(MvrTaxonomy *t) {
  const MvrEntityTable *nodes = t->nodes;
  for (uint32_t i = 0; nodes && i < nodes->bucket_count; ++i)
    if (mvr::BucketFlags::is_live(nodes->flags, i) && nodes->values[i])
      static_cast<MvrTaxonomyNode *>(nodes->values[i])->form = nullptr;
  t->top->form = t->bottom->form = nullptr;
}

struct Run {
  MvrReasoner *r;
  bool coherence_only;
  MvrEntityPtrVector *deferred;
  MvrEntityTable *parents_visited;
  MvrEntityTable *children_visited;

  MvrTaxonomy *taxonomy() const { return r->taxonomy; }
  MvrVocabulary vocabulary() const { return r->kb->vocabulary; }

  MvrNodeVector *parents_by_search(MvrTaxonomyNode *n) {
    uhash_clear_MvrEntityTable(parents_visited);
    return mvr_reasoner_find_parents(r, n, taxonomy()->top, parents_visited);
  }

  MvrNodeVector *children_by_search(MvrTaxonomyNode *n, const MvrNodeVector *parents) {
    uhash_clear_MvrEntityTable(children_visited);
    return mvr_reasoner_find_children(r, n, taxonomy()->bottom, children_visited, parents);
  }

  // An unsatisfiable concept goes straight to bottom.
  void to_bottom(MvrTaxonomyNode *n) { mvr_taxonomy_merge(taxonomy(), n, vocabulary().bottom); }

  bool stop_early() const { return coherence_only && !mvr_taxonomy_is_coherent(taxonomy()); }

  // The parents of a concept with named equivalences; *placed when the
  // concept went to bottom instead.
  MvrNodeVector *named_equivalence_parents(MvrEntityPtr c, MvrConceptEntry *entry, MvrTaxonomyNode **n,
                                           bool *placed) {
    MvrTaxonomy *t = taxonomy();
    const MvrSubsumers *s = &entry->subsumers;
    // Also for a synonym entry: the group's shared description can clash,
    // and then no link below top is right.
    if (unsatisfiable(r, c)) {
      to_bottom(*n);
      *placed = true;
      return nullptr;
    }
    if (mvr_subsumers_is_synonym(s)) {
      if (!((r->kb->flags & mvr::kKbTopDescription) && mvr_subsumers_has_named_equivalence(s, vocabulary().top)))
        mvr_taxonomy_link(t->top, *n, vocabulary());
      for (uint32_t i = 0; s->named_equivalences && i < s->named_equivalences->count; ++i)
        *n = mvr_taxonomy_merge(t, *n, s->named_equivalences->storage[i]);
      if (!(*n)->parents) return nullptr;
      MvrNodeVector *parents = NodeVec::alloc();
      for_each_node((*n)->parents, [&](MvrTaxonomyNode *p) {
        if (parents) NodeVec::push(parents, p);
      });
      return parents;
    }
    return parents_by_search(*n);
  }

  // The parents of a concept without named equivalences; *placed when the
  // concept went to bottom instead.
  MvrNodeVector *told_parents(MvrEntityPtr c, MvrConceptEntry *entry, MvrTaxonomyNode *n, bool *placed) {
    MvrTaxonomy *t = taxonomy();
    const MvrEntityPtrVector *told = entry->subsumers.told_subsumers;
    MvrNodeVector *parents = nullptr;
    // A concept told to subsume only itself is told nothing: taking its own
    // node as parent would leave it without a place below top.
    if (!told || told->count == 0 || (told->count == 1 && told->storage[0] == c)) {
      parents = single(t->top);
    } else if (told->count == 1) {
      MvrTaxonomyNode *only = mvr_taxonomy_get_node(t, told->storage[0]);
      parents = only ? single(only) : mvr_reasoner_parents_from_told(r, c, told);
    } else {
      parents = mvr_reasoner_parents_from_told(r, c, told);
    }
    bool bottom_parent = parents && NodeVec::index_of(parents, t->bottom) != MVR_NOT_FOUND;
    if (bottom_parent || unsatisfiable(r, c)) {
      NodeVec::free(parents);
      to_bottom(n);
      *placed = true;
      return nullptr;
    }
    if (!parents) parents = parents_by_search(n);
    if (parents && parents->count && rep(parents->storage[0]) == vocabulary().bottom) {
      NodeVec::free(parents);
      to_bottom(n);
      *placed = true;
      return nullptr;
    }
    return parents;
  }

  // Subsumption facts that contradict each other (descriptions that name
  // each other round a cycle, which the structural test does not close) can
  // make the searches offer a child that lies at or above n or one of its
  // parents, or, for a node placed before, a parent that lies below it.
  // Linking it would make n its own ancestor, so it is left out; a node left
  // without children keeps bottom.
  void drop_links_closing_a_cycle(MvrTaxonomyNode *n, MvrNodeVector *parents, MvrNodeVector *children) {
    const MvrTaxonomy *t = taxonomy();
    bool worth = parents && n->children;
    for (uint32_t j = 0; children && j < children->count && !worth; ++j) worth = children->storage[j] != t->bottom;
    if (!worth) return;
    MvrNodeSet *visited = mvr_node_set_alloc();
    MvrNodeVector *stack = NodeVec::alloc();
    if (visited && stack) {
      for (uint32_t i = parents && n->children ? parents->count : 0; i-- > 0;)
        if (parents->storage[i] != n && at_or_above(parents->storage[i], n, visited, stack))
          NodeVec::remove_at(parents, i);
      for (uint32_t j = children ? children->count : 0; j-- > 0;) {
        MvrTaxonomyNode *y = children->storage[j];
        if (y == t->bottom || y == n) continue;
        bool closes = at_or_above(n, y, visited, stack);
        for (uint32_t i = 0; !closes && parents && i < parents->count; ++i)
          closes = at_or_above(parents->storage[i], y, visited, stack);
        if (closes) NodeVec::remove_at(children, j);
      }
      // Bottom lies below every node.
      if (children && children->count == 0) NodeVec::push(children, t->bottom);
    }
    mvr_node_set_free(visited);
    NodeVec::free(stack);
  }

  // The handles told equivalent to c share c's entry. The first of them to
  // be placed gives the group its node: a later one joins that node rather
  // than being placed on its own, where a search would find the node as a
  // subsumer and put c below its own equivalent.
  MvrTaxonomyNode *placed_equivalent(MvrEntityPtr c, const MvrConceptEntry *entry) const {
    const MvrEntityPtrVector *group = entry->subsumers.named_equivalences;
    for (uint32_t i = 0; group && i < group->count; ++i) {
      MvrEntityPtr e = group->storage[i];
      if (e == c || mvr_kb_find_concept(r->kb, e) != entry) continue;
      if (MvrTaxonomyNode *node = mvr_taxonomy_get_node(taxonomy(), e)) return node;
    }
    return nullptr;
  }

  // Once c is placed, the handles of its group not placed yet join c's node.
  // A handle of the group that the entry does not list finds a listed one
  // placed when its turn comes.
  void adopt_group(MvrEntityPtr c, const MvrConceptEntry *entry) {
    MvrTaxonomy *t = taxonomy();
    MvrTaxonomyNode *n = mvr_taxonomy_get_node(t, c);
    const MvrEntityPtrVector *group = entry->subsumers.named_equivalences;
    for (uint32_t i = 0; n && group && i < group->count; ++i) {
      MvrEntityPtr e = group->storage[i];
      if (e != c && mvr_kb_find_concept(r->kb, e) == entry && !mvr_taxonomy_contains(t, e))
        n = mvr_taxonomy_merge(t, n, e);
    }
  }

  void place_first_pass(MvrEntityPtr c) {
    MvrTaxonomy *t = taxonomy();
    if (mvr_taxonomy_contains(t, c)) return;
    MvrConceptEntry *entry = mvr_kb_find_concept(r->kb, c);
    if (!entry) return;
    const MvrSubsumers *s = &entry->subsumers;
    if (s->flags & mvr::kEquivalentToExpression) {
      vector_push_MvrEntityPtr(deferred, c);
      return;
    }
    if (s->flags & mvr::kNamedEquivalence) {
      if (MvrTaxonomyNode *joined = placed_equivalent(c, entry)) {
        mvr_taxonomy_merge(t, joined, c);
        return;
      }
    }
    place_on_its_own(c, entry);
    if (s->flags & mvr::kNamedEquivalence) adopt_group(c, entry);
  }

  void place_on_its_own(MvrEntityPtr c, MvrConceptEntry *entry) {
    MvrTaxonomy *t = taxonomy();
    const MvrSubsumers *s = &entry->subsumers;
    MvrTaxonomyNode *n = mvr_taxonomy_node_for(t, c);
    if (!n) return;
    bool placed = false;
    MvrNodeVector *parents = (s->flags & mvr::kNamedEquivalence) ? named_equivalence_parents(c, entry, &n, &placed)
                                                                 : told_parents(c, entry, n, &placed);
    if (placed) return;
    MvrNodeVector *children;
    bool synonym = mvr_subsumers_is_synonym(s);
    if ((s->flags & mvr::kCycle) && (!synonym || (s->flags & mvr::kToldSubsumer))) {
      if (parents) n = merge_equivalent_parents(r, n, c, parents);
      children = children_by_search(n, parents);
      drop_links_closing_a_cycle(n, parents, children);
    } else {
      children = single(t->bottom);
    }
    mvr_taxonomy_insert(n, parents, children, vocabulary());
    NodeVec::free(parents);
    NodeVec::free(children);
  }

  void place_second_pass(MvrEntityPtr c) {
    MvrTaxonomy *t = taxonomy();
    if (mvr_taxonomy_contains(t, c)) return;
    const MvrConceptEntry *entry = mvr_kb_find_concept(r->kb, c);
    const bool grouped = entry && (entry->subsumers.flags & mvr::kNamedEquivalence);
    if (grouped) {
      if (MvrTaxonomyNode *joined = placed_equivalent(c, entry)) {
        mvr_taxonomy_merge(t, joined, c);
        return;
      }
    }
    search_and_insert(c);
    if (grouped) adopt_group(c, entry);
  }

  void search_and_insert(MvrEntityPtr c) {
    MvrTaxonomy *t = taxonomy();
    MvrTaxonomyNode *n = mvr_taxonomy_node_for(t, c);
    if (!n) return;
    // Tested before the search: the told facts of negated atoms do not hold
    // for an unsatisfiable concept and would stop the search above bottom.
    if (unsatisfiable(r, c)) {
      to_bottom(n);
      return;
    }
    MvrNodeVector *parents = parents_by_search(n);
    if (parents && parents->count) {
      n = merge_equivalent_parents(r, n, c, parents);
      if (parents->count) {
        MvrNodeVector *children = children_by_search(n, parents);
        drop_links_closing_a_cycle(n, parents, children);
        mvr_taxonomy_insert(n, parents, children, vocabulary());
        NodeVec::free(children);
      }
    }
    NodeVec::free(parents);
  }

  // False when the run stopped early.
  bool run() {
    const MvrEntityPtrVector *order = r->classification->order;
    for (uint32_t i = 0; order && i < order->count; ++i) {
      place_first_pass(order->storage[i]);
      if (stop_early()) return false;
    }
    for (uint32_t i = 0; i < deferred->count; ++i) {
      place_second_pass(deferred->storage[i]);
      if (stop_early()) return false;
    }
    return true;
  }
};

// The structural test of a subsuming b, recorded in the cache, which knows
// nothing about it.
bool compute_and_record(MvrReasoner *r, const MvrTaxonomyNode *a, const MvrTaxonomyNode *b) {
  ++r->counters.computed;
  bool subsumes = structural_subsumes(r, a, b);
  if (subsumes) {
    mvr_subsumption_cache_set_subsumes(r->cache, rep(a), rep(b));
    if (r->child_search) mvr::child_search_aid_record(r->child_search, rep(a), rep(b));
  } else
    mvr_subsumption_cache_set_not_subsumes(r->cache, rep(a), rep(b));
  return subsumes;
}

}  // namespace

bool mvr_reasoner_cached_subsumes(MvrReasoner *r, const MvrTaxonomyNode *a, const MvrTaxonomyNode *b) {
  int32_t known = mvr_subsumption_cache_get(r->cache, rep(a), rep(b));
  if (known != mvr::kCachedUnknown) {
    ++r->counters.cache_answers;
    return known == mvr::kCachedSubsumes;
  }
  return compute_and_record(r, a, b);
}

bool mvr_reasoner_child_test(MvrReasoner *r, const MvrTaxonomyNode *n, const MvrTaxonomyNode *y,
                             const MvrNodeVector *parents) {
  const MvrTaxonomy *t = r->taxonomy;
  if (n == y || n == t->top || y == t->bottom) return true;
  int32_t known = mvr_subsumption_cache_get(r->cache, rep(n), rep(y));
  if (known != mvr::kCachedUnknown) {
    ++r->counters.cache_answers;
    return known == mvr::kCachedSubsumes;
  }
  if (parents && !mvr_taxonomy_node_is_below_all(y, parents)) return false;
  return compute_and_record(r, n, y);
}

MvrNodeVector *mvr_reasoner_parents_from_told(MvrReasoner *r, MvrEntityPtr c, const MvrEntityPtrVector *told) {
  MvrTaxonomy *t = r->taxonomy;
  const uint32_t k = told->count;
  if (k > t->nodes->count / 2 || mvr_kb_concept_is_cyclic(r->kb, c)) return nullptr;
  MvrNodeVector *nodes = NodeVec::alloc();
  if (!nodes || NodeVec::reserve(nodes, k)) {
    NodeVec::free(nodes);
    return nullptr;
  }
  for (uint32_t i = 0; i < k; ++i) {
    MvrTaxonomyNode *node = mvr_taxonomy_get_node(t, told->storage[i]);
    if (!node) {
      NodeVec::free(nodes);
      return nullptr;
    }
    NodeVec::push(nodes, node);
  }
  // A told subsumer that subsumes another one is redundant; decided on the
  // full list first.
  bool *redundant = static_cast<bool *>(mvr::mem_calloc(k, sizeof(bool)));
  if (!redundant) {
    NodeVec::free(nodes);
    return nullptr;
  }
  for (uint32_t i = 0; i < k; ++i) {
    MvrTaxonomyNode *a = nodes->storage[i];
    for (uint32_t j = 0; j < k && !redundant[i]; ++j) {
      MvrTaxonomyNode *b = nodes->storage[j];
      if (b == a) continue;
      redundant[i] = a == t->top || b == t->bottom || mvr_reasoner_cached_subsumes(r, a, b);
    }
  }
  for (uint32_t i = k; i-- > 0;)
    if (redundant[i]) NodeVec::remove_at(nodes, i);
  mvr::mem_free(redundant);
  if (nodes->count == 0) {
    NodeVec::free(nodes);
    return nullptr;
  }
  return nodes;
}

MvrNodeVector *mvr_reasoner_find_parents(MvrReasoner *r, MvrTaxonomyNode *n, MvrTaxonomyNode *start,
                                         MvrEntityTable *visited) {
  const MvrTaxonomy *t = r->taxonomy;
  return search(
      start, visited, [](const MvrTaxonomyNode *x) { return x->children; },
      [&](MvrTaxonomyNode *y) { return y == n || y == t->top || n == t->bottom || mvr_reasoner_cached_subsumes(r, y, n); },
      [&](const MvrTaxonomyNode *y) { mvr_subsumption_cache_prefetch(r->cache, rep(y), rep(n)); });
}

MvrNodeVector *mvr_reasoner_find_children(MvrReasoner *r, MvrTaxonomyNode *n, MvrTaxonomyNode *start,
                                          MvrEntityTable *visited, const MvrNodeVector *parents) {
  // From bottom with parents to prune by, the leaves that can pass are found
  // from above instead of testing every leaf.
  MvrNodeVector *first = nullptr;
  if (start == r->taxonomy->bottom && parents && parents->count && (first = NodeVec::alloc()) &&
      !mvr_reasoner_bottom_candidates(r, n, parents, first)) {
    NodeVec::free(first);
    first = nullptr;
  }
  MvrNodeVector *result = search(
      start, visited, [](const MvrTaxonomyNode *x) { return x->parents; },
      [&](MvrTaxonomyNode *y) { return mvr_reasoner_child_test(r, n, y, parents); },
      [&](const MvrTaxonomyNode *y) { mvr_subsumption_cache_prefetch(r->cache, rep(n), rep(y)); }, first);
  NodeVec::free(first);
  return result;
}

bool mvr_reasoner_build_taxonomy(MvrReasoner *r, bool coherence_only) {
  Run run{r, coherence_only, vector_alloc_MvrEntityPtr(), uhset_alloc_MvrEntityTable(), uhset_alloc_MvrEntityTable()};
  bool ready = run.deferred && run.parents_visited && run.children_visited;
  r->child_search = r->plain_child_search ? nullptr : mvr::child_search_aid_alloc();
  forget_forms(r->taxonomy);
  // Without its working data a run places nothing and records nothing.
  bool complete = ready && run.run();
  mvr::child_search_aid_free(r->child_search);
  r->child_search = nullptr;
  bool coherent = complete && mvr_taxonomy_is_coherent(r->taxonomy);
  vector_free_MvrEntityPtr(run.deferred);
  uhash_free_MvrEntityTable(run.parents_visited);
  uhash_free_MvrEntityTable(run.children_visited);
  if (!ready) return mvr_taxonomy_is_coherent(r->taxonomy);
  mvr_classification_state_finish(r->classification, complete, coherent);
  return coherent;
}
