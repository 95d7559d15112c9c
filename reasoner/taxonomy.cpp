// Taxonomy nodes and the taxonomy: creation, linking, insertion, merging,
// ancestry and release.
#include "reasoner/taxonomy.h"

#include "containers/alloc.h"
#include "containers/entity_table.h"

namespace {

using mvr::EntityTable;
using mvr::NodeVec;

// The node's set, created when absent; null when memory runs out.
MvrNodeSet *ensure_set(MvrNodeSet **slot) {
  if (!*slot) *slot = mvr_node_set_alloc();
  return *slot;
}

void remove_from(MvrNodeSet *set, const MvrTaxonomyNode *node) {
  if (set) uhset_remove_MvrNodeSet(set, node, nullptr);
}

// The add operations with an outcome: 1 recorded, 0 nothing to record (same
// node, already there, or the representative), -1 out of memory.
int32_t add_equivalent(MvrTaxonomyNode *node, MvrEntityPtr h) {
  if (h == node->concept_ptr) return 0;
  if (!node->equivalents && !(node->equivalents = uhset_alloc_MvrEntityTable())) return -1;
  return uhset_insert_MvrEntityTable(node->equivalents, h, nullptr);
}

int32_t add_member(MvrNodeSet **slot, MvrTaxonomyNode *member) {
  MvrNodeSet *set = ensure_set(slot);
  return set ? uhset_insert_MvrNodeSet(set, member, nullptr) : -1;
}

int32_t add_parent(MvrTaxonomyNode *node, MvrTaxonomyNode *parent, MvrEntityPtr top) {
  if (node == parent) return 0;
  if (node->concept_ptr == top) return add_equivalent(node, parent->concept_ptr);
  return add_member(&node->parents, parent);
}

int32_t add_child(MvrTaxonomyNode *node, MvrTaxonomyNode *child, MvrEntityPtr bottom) {
  if (node == child) return 0;
  if (node->concept_ptr == bottom) return add_equivalent(node, child->concept_ptr);
  return add_member(&node->children, child);
}

// Links child below parent in both directions, or not at all when memory
// runs out: a node is released only after it is unlinked from every node
// that links to it, which it finds through its own sets.
void connect(MvrTaxonomyNode *child, MvrTaxonomyNode *parent, MvrVocabulary v) {
  int32_t up = add_parent(child, parent, v.top);
  if (up < 0) return;
  if (add_child(parent, child, v.bottom) < 0 && up == 1) remove_from(child->parents, parent);
}

// Drops a direct link parent -> child, both directions, where present.
void unlink(MvrTaxonomyNode *parent, MvrTaxonomyNode *child) {
  if (parent->children && uhset_remove_MvrNodeSet(parent->children, child, nullptr)) remove_from(child->parents, parent);
}

bool holds_handle(const MvrTaxonomyNode *node, MvrEntityPtr h) {
  return node->concept_ptr == h || (node->equivalents && uhash_get_MvrEntityTable(node->equivalents, h) != MVR_NOT_FOUND);
}

// Depth-first walk over the ancestors of `node`, each visited once (a set of
// the nodes met): whether one of them holds h. When the visited set cannot
// grow, the walk goes on without it, which only costs time on a DAG.
bool ancestor_holds(const MvrTaxonomyNode *node, MvrEntityPtr h, MvrNodeSet *visited, MvrNodeVector *stack) {
  if (!node->parents) return false;
  mvr_node_set_clear(visited);
  NodeVec::remove_all(stack);
  if (NodeVec::push(stack, const_cast<MvrTaxonomyNode *>(node))) return false;
  while (stack->count) {
    MvrTaxonomyNode *x = NodeVec::pop(stack);
    const MvrNodeSet *parents = x->parents;
    if (!parents) continue;
    for (uint32_t i = 0; i < parents->bucket_count; ++i) {
      if (!mvr::BucketFlags::is_live(parents->flags, i)) continue;
      MvrTaxonomyNode *p = parents->keys[i];
      if (holds_handle(p, h)) return true;
      if (uhset_insert_MvrNodeSet(visited, p, nullptr) == 0) continue;
      if (NodeVec::push(stack, p)) return false;
    }
  }
  return false;
}

MvrEntityPtr address_key(const void *p) { return static_cast<MvrEntityPtr>(reinterpret_cast<uintptr_t>(p)); }

// Clears h's map value when h maps to node. The top and bottom rules list
// handles among top's or bottom's equivalents that map to their own nodes.
void unmap_if(MvrEntityTable *nodes, MvrEntityPtr h, const MvrTaxonomyNode *node) {
  uint32_t i = uhash_get_MvrEntityTable(nodes, h);
  if (i != MVR_NOT_FOUND && nodes->values[i] == node) nodes->values[i] = nullptr;
}

// Makes h one of node's handles: listed among its equivalents (unless it is
// the representative) and mapped to it. When it cannot be listed for lack of
// memory, h is unmapped instead, so that no handle maps to a node that does
// not know it.
void adopt(MvrTaxonomy *taxonomy, MvrTaxonomyNode *node, MvrEntityPtr h) {
  if (add_equivalent(node, h) >= 0 && uhmap_set_MvrEntityTable(taxonomy->nodes, h, node, nullptr) >= 0) return;
  uhmap_remove_MvrEntityTable(taxonomy->nodes, h, nullptr, nullptr);
  taxonomy->foreign_equivalents = true;
}

}  // namespace

// ---- nodes ----

MvrTaxonomyNode *mvr_taxonomy_node_alloc(MvrEntityPtr concept_ptr) {
  auto *node = static_cast<MvrTaxonomyNode *>(mvr::mem_alloc(sizeof(MvrTaxonomyNode)));
  if (node) *node = {concept_ptr, nullptr, nullptr, nullptr};
  return node;
}

void mvr_taxonomy_node_free(MvrTaxonomyNode *node) {
  if (!node) return;
  uhash_free_MvrEntityTable(node->equivalents);
  mvr_node_set_free(node->parents);
  mvr_node_set_free(node->children);
  mvr::mem_free(node);
}

void mvr_taxonomy_node_add_equivalent(MvrTaxonomyNode *node, MvrEntityPtr h) { add_equivalent(node, h); }

void mvr_taxonomy_node_add_parent(MvrTaxonomyNode *node, MvrTaxonomyNode *parent, MvrEntityPtr top) {
  add_parent(node, parent, top);
}

void mvr_taxonomy_node_add_child(MvrTaxonomyNode *node, MvrTaxonomyNode *child, MvrEntityPtr bottom) {
  add_child(node, child, bottom);
}

bool mvr_taxonomy_node_has_ancestor(const MvrTaxonomyNode *node, const MvrTaxonomyNode *target) {
  MvrNodeSet visited{};
  MvrNodeVector stack{};
  bool found = ancestor_holds(node, target->concept_ptr, &visited, &stack);
  mvr::mem_free(visited.flags);
  mvr::mem_free(visited.keys);
  if (stack.capacity) mvr::mem_free(stack.storage);
  return found;
}

bool mvr_taxonomy_node_is_below_all(const MvrTaxonomyNode *node, const MvrNodeVector *list) {
  if (!list || list->count == 0) return true;
  if (!node->parents) return false;
  MvrNodeSet visited{};
  MvrNodeVector stack{};
  bool all = true;
  for (uint32_t i = 0; all && i < list->count; ++i)
    all = ancestor_holds(node, list->storage[i]->concept_ptr, &visited, &stack);
  mvr::mem_free(visited.flags);
  mvr::mem_free(visited.keys);
  if (stack.capacity) mvr::mem_free(stack.storage);
  return all;
}

// ---- the taxonomy ----

MvrTaxonomy *mvr_taxonomy_alloc(MvrVocabulary vocabulary) {
  auto *taxonomy = static_cast<MvrTaxonomy *>(mvr::mem_alloc(sizeof(MvrTaxonomy)));
  if (!taxonomy) return nullptr;
  *taxonomy = {mvr_taxonomy_node_alloc(vocabulary.top), mvr_taxonomy_node_alloc(vocabulary.bottom),
               uhmap_alloc_MvrEntityTable(), false};
  bool ok = taxonomy->top && taxonomy->bottom && taxonomy->nodes &&
            uhmap_set_MvrEntityTable(taxonomy->nodes, vocabulary.top, taxonomy->top, nullptr) >= 0 &&
            uhmap_set_MvrEntityTable(taxonomy->nodes, vocabulary.bottom, taxonomy->bottom, nullptr) >= 0;
  if (ok) {
    connect(taxonomy->bottom, taxonomy->top, vocabulary);
    ok = mvr_node_set_contains(taxonomy->top->children, taxonomy->bottom) &&
         mvr_node_set_contains(taxonomy->bottom->parents, taxonomy->top);
  }
  if (!ok) {
    mvr_taxonomy_node_free(taxonomy->bottom);
    mvr_taxonomy_node_free(taxonomy->top);
    uhash_free_MvrEntityTable(taxonomy->nodes);
    mvr::mem_free(taxonomy);
    return nullptr;
  }
  return taxonomy;
}

void mvr_taxonomy_free(MvrTaxonomy *taxonomy) {
  if (!taxonomy) return;
  MvrEntityTable *nodes = taxonomy->nodes;
  // Nodes already released, by address: a handle whose node lost track of it
  // (an equivalent that could not be recorded for lack of memory) must not
  // release that node again. When the set cannot grow, the rest of the map is
  // cleared of the node instead.
  MvrEntityTable *freed = uhset_alloc_MvrEntityTable();
  const uint32_t buckets = nodes->bucket_count;
  for (uint32_t i = 0; i < buckets; ++i) {
    if (!EntityTable::is_live(nodes, i) || !nodes->values[i]) continue;
    auto *node = static_cast<MvrTaxonomyNode *>(nodes->values[i]);
    nodes->values[i] = nullptr;
    if (freed && uhash_get_MvrEntityTable(freed, address_key(node)) != MVR_NOT_FOUND) continue;
    unmap_if(nodes, node->concept_ptr, node);
    if (const MvrEntityTable *eq = node->equivalents)
      for (uint32_t j = 0; j < eq->bucket_count; ++j)
        if (EntityTable::is_live(eq, j)) unmap_if(nodes, eq->keys[j], node);
    if (!freed || uhset_insert_MvrEntityTable(freed, address_key(node), nullptr) < 0)
      for (uint32_t j = i + 1; j < buckets; ++j)
        if (EntityTable::is_live(nodes, j) && nodes->values[j] == node) nodes->values[j] = nullptr;
    if (node == taxonomy->top) taxonomy->top = nullptr;
    if (node == taxonomy->bottom) taxonomy->bottom = nullptr;
    mvr_taxonomy_node_free(node);
  }
  uhash_free_MvrEntityTable(freed);
  // Top and bottom are unmapped only when both share one handle.
  mvr_taxonomy_node_free(taxonomy->top);
  mvr_taxonomy_node_free(taxonomy->bottom);
  uhash_free_MvrEntityTable(nodes);
  mvr::mem_free(taxonomy);
}

MvrTaxonomyNode *mvr_taxonomy_get_node(const MvrTaxonomy *taxonomy, MvrEntityPtr h) {
  return static_cast<MvrTaxonomyNode *>(uhmap_get_MvrEntityTable(taxonomy->nodes, h, nullptr));
}

bool mvr_taxonomy_contains(const MvrTaxonomy *taxonomy, MvrEntityPtr h) {
  return uhash_get_MvrEntityTable(taxonomy->nodes, h) != MVR_NOT_FOUND;
}

MvrTaxonomyNode *mvr_taxonomy_node_for(MvrTaxonomy *taxonomy, MvrEntityPtr h) {
  uint32_t i;
  int32_t code = uhash_put_MvrEntityTable(taxonomy->nodes, h, &i);
  if (code < 0) return nullptr;
  if (code == 0) return static_cast<MvrTaxonomyNode *>(taxonomy->nodes->values[i]);
  MvrTaxonomyNode *node = mvr_taxonomy_node_alloc(h);
  if (!node) {
    uhash_delete_MvrEntityTable(taxonomy->nodes, i);
    return nullptr;
  }
  taxonomy->nodes->values[i] = node;
  return node;
}

bool mvr_taxonomy_is_coherent(const MvrTaxonomy *taxonomy) {
  const MvrEntityTable *eq = taxonomy->bottom->equivalents;
  return !eq || eq->count == 0;
}

MvrTaxonomyNode *mvr_taxonomy_merge(MvrTaxonomy *taxonomy, MvrTaxonomyNode *node, MvrEntityPtr h) {
  if (h == node->concept_ptr) return node;
  MvrTaxonomyNode *mapped = mvr_taxonomy_get_node(taxonomy, h);
  // Already one of node's handles (a chain of named equivalences meets it
  // again): absorbing `mapped` would release node itself.
  if (mapped == node) return node;
  const MvrVocabulary v{taxonomy->top->concept_ptr, taxonomy->bottom->concept_ptr};
  MvrTaxonomyNode *survivor = node, *absorbed = mapped;
  MvrEntityPtr added = h;
  if ((h == v.top || h == v.bottom) && mapped) {
    survivor = mapped;
    absorbed = node;
    added = node->concept_ptr;
  }
  // Top and bottom are never released: a concept told equivalent to both
  // only gains the other handle as an equivalent.
  if (absorbed == taxonomy->top || absorbed == taxonomy->bottom) {
    if (add_equivalent(survivor, added) != 0) taxonomy->foreign_equivalents = true;
    return survivor;
  }
  if (absorbed) {
    remove_from(survivor->parents, absorbed);
    remove_from(survivor->children, absorbed);
    if (const MvrNodeSet *parents = absorbed->parents)
      for (uint32_t j = 0; j < parents->bucket_count; ++j) {
        if (!mvr::BucketFlags::is_live(parents->flags, j)) continue;
        MvrTaxonomyNode *p = parents->keys[j];
        remove_from(p->children, absorbed);
        connect(survivor, p, v);
      }
    if (const MvrNodeSet *children = absorbed->children)
      for (uint32_t j = 0; j < children->bucket_count; ++j) {
        if (!mvr::BucketFlags::is_live(children->flags, j)) continue;
        MvrTaxonomyNode *c = children->keys[j];
        remove_from(c->parents, absorbed);
        connect(c, survivor, v);
      }
  }
  adopt(taxonomy, survivor, added);
  if (absorbed) {
    if (absorbed->concept_ptr != added) adopt(taxonomy, survivor, absorbed->concept_ptr);
    if (const MvrEntityTable *eq = absorbed->equivalents)
      for (uint32_t j = 0; j < eq->bucket_count; ++j)
        if (EntityTable::is_live(eq, j)) adopt(taxonomy, survivor, eq->keys[j]);
    mvr_taxonomy_node_free(absorbed);
  }
  return survivor;
}

void mvr_taxonomy_link(MvrTaxonomyNode *parent, MvrTaxonomyNode *child, MvrVocabulary vocabulary) {
  unlink(parent, child);
  connect(child, parent, vocabulary);
}

namespace {

// Drops node's direct links to its old parents that lie above one of the new
// ones: once node sits below those, such a link is no longer direct. The old
// parents are copied first, since unlinking edits the set; when the copy
// cannot be made the links stay, which only leaves a redundant one.
void drop_parents_above(MvrTaxonomyNode *node, const MvrNodeVector *parents) {
  MvrNodeVector *old = NodeVec::alloc();
  if (!old) return;
  const MvrNodeSet *set = node->parents;
  for (uint32_t j = 0; set && j < set->bucket_count; ++j)
    if (mvr::BucketFlags::is_live(set->flags, j) && NodeVec::push(old, set->keys[j])) break;
  for (uint32_t k = 0; k < old->count; ++k) {
    MvrTaxonomyNode *q = old->storage[k];
    for (uint32_t i = 0; i < parents->count; ++i) {
      const MvrTaxonomyNode *p = parents->storage[i];
      if (p != q && p != node && mvr_taxonomy_node_has_ancestor(p, q)) {
        unlink(q, node);
        break;
      }
    }
  }
  NodeVec::free(old);
}

}  // namespace

void mvr_taxonomy_insert(MvrTaxonomyNode *node, const MvrNodeVector *parents, const MvrNodeVector *children,
                         MvrVocabulary vocabulary) {
  const uint32_t np = parents ? parents->count : 0, nc = children ? children->count : 0;
  // A placed node (one a concept was merged into) keeps its old parents.
  const bool placed = node->parents && node->parents->count;
  for (uint32_t i = 0; i < np; ++i)
    for (uint32_t j = 0; j < nc; ++j) unlink(parents->storage[i], children->storage[j]);
  for (uint32_t i = 0; i < np; ++i)
    if (parents->storage[i] != node) connect(node, parents->storage[i], vocabulary);
  for (uint32_t j = 0; j < nc; ++j)
    if (children->storage[j] != node) connect(children->storage[j], node, vocabulary);
  if (placed && np) drop_parents_above(node, parents);
}
