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

// Maps h to node, adding the key when absent.
void map_to(MvrTaxonomy *taxonomy, MvrEntityPtr h, MvrTaxonomyNode *node) {
  uhmap_set_MvrEntityTable(taxonomy->nodes, h, node, nullptr);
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

void mvr_taxonomy_node_add_equivalent(MvrTaxonomyNode *node, MvrEntityPtr h) {
  if (h == node->concept_ptr) return;
  if (!node->equivalents) node->equivalents = uhset_alloc_MvrEntityTable();
  if (node->equivalents) uhset_insert_MvrEntityTable(node->equivalents, h, nullptr);
}

void mvr_taxonomy_node_add_parent(MvrTaxonomyNode *node, MvrTaxonomyNode *parent, MvrEntityPtr top) {
  if (node == parent) return;
  if (node->concept_ptr == top) {
    mvr_taxonomy_node_add_equivalent(node, parent->concept_ptr);
    return;
  }
  if (MvrNodeSet *set = ensure_set(&node->parents)) uhset_insert_MvrNodeSet(set, parent, nullptr);
}

void mvr_taxonomy_node_add_child(MvrTaxonomyNode *node, MvrTaxonomyNode *child, MvrEntityPtr bottom) {
  if (node == child) return;
  if (node->concept_ptr == bottom) {
    mvr_taxonomy_node_add_equivalent(node, child->concept_ptr);
    return;
  }
  if (MvrNodeSet *set = ensure_set(&node->children)) uhset_insert_MvrNodeSet(set, child, nullptr);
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
               uhmap_alloc_MvrEntityTable()};
  bool ok = taxonomy->top && taxonomy->bottom && taxonomy->nodes &&
            uhmap_set_MvrEntityTable(taxonomy->nodes, vocabulary.top, taxonomy->top, nullptr) >= 0 &&
            uhmap_set_MvrEntityTable(taxonomy->nodes, vocabulary.bottom, taxonomy->bottom, nullptr) >= 0;
  if (ok) {
    mvr_taxonomy_node_add_child(taxonomy->top, taxonomy->bottom, vocabulary.bottom);
    mvr_taxonomy_node_add_parent(taxonomy->bottom, taxonomy->top, vocabulary.top);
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
  const uint32_t buckets = nodes->bucket_count;
  for (uint32_t i = 0; i < buckets; ++i) {
    if (!EntityTable::is_live(nodes, i) || !nodes->values[i]) continue;
    auto *node = static_cast<MvrTaxonomyNode *>(nodes->values[i]);
    uhmap_replace_MvrEntityTable(nodes, node->concept_ptr, nullptr, nullptr);
    if (const MvrEntityTable *eq = node->equivalents)
      for (uint32_t j = 0; j < eq->bucket_count; ++j)
        if (EntityTable::is_live(eq, j)) uhmap_replace_MvrEntityTable(nodes, eq->keys[j], nullptr, nullptr);
    // A handle listed among a node's equivalents by the top and bottom rules
    // may still map to its own node; this bucket is done with either way.
    nodes->values[i] = nullptr;
    if (node == taxonomy->top) taxonomy->top = nullptr;
    if (node == taxonomy->bottom) taxonomy->bottom = nullptr;
    mvr_taxonomy_node_free(node);
  }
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
  const MvrEntityPtr top = taxonomy->top->concept_ptr, bottom = taxonomy->bottom->concept_ptr;
  MvrTaxonomyNode *survivor = node, *absorbed = mapped;
  MvrEntityPtr added = h;
  if ((h == top || h == bottom) && mapped) {
    survivor = mapped;
    absorbed = node;
    added = node->concept_ptr;
  }
  // Top and bottom are never released: a concept told equivalent to both
  // only gains the other handle as an equivalent.
  if (absorbed == taxonomy->top || absorbed == taxonomy->bottom) {
    mvr_taxonomy_node_add_equivalent(survivor, added);
    return survivor;
  }
  if (absorbed) {
    remove_from(survivor->parents, absorbed);
    remove_from(survivor->children, absorbed);
    if (absorbed->concept_ptr != added) mvr_taxonomy_node_add_equivalent(survivor, absorbed->concept_ptr);
    if (const MvrEntityTable *eq = absorbed->equivalents)
      for (uint32_t j = 0; j < eq->bucket_count; ++j)
        if (EntityTable::is_live(eq, j)) mvr_taxonomy_node_add_equivalent(survivor, eq->keys[j]);
    if (const MvrNodeSet *parents = absorbed->parents)
      for (uint32_t j = 0; j < parents->bucket_count; ++j) {
        if (!mvr::BucketFlags::is_live(parents->flags, j)) continue;
        MvrTaxonomyNode *p = parents->keys[j];
        mvr_taxonomy_node_add_parent(survivor, p, top);
        remove_from(p->children, absorbed);
        mvr_taxonomy_node_add_child(p, survivor, bottom);
      }
    if (const MvrNodeSet *children = absorbed->children)
      for (uint32_t j = 0; j < children->bucket_count; ++j) {
        if (!mvr::BucketFlags::is_live(children->flags, j)) continue;
        MvrTaxonomyNode *c = children->keys[j];
        mvr_taxonomy_node_add_child(survivor, c, bottom);
        remove_from(c->parents, absorbed);
        mvr_taxonomy_node_add_parent(c, survivor, top);
      }
  }
  mvr_taxonomy_node_add_equivalent(survivor, added);
  map_to(taxonomy, added, survivor);
  if (absorbed) {
    map_to(taxonomy, absorbed->concept_ptr, survivor);
    if (const MvrEntityTable *eq = absorbed->equivalents)
      for (uint32_t j = 0; j < eq->bucket_count; ++j)
        if (EntityTable::is_live(eq, j)) map_to(taxonomy, eq->keys[j], survivor);
    mvr_taxonomy_node_free(absorbed);
  }
  return survivor;
}

void mvr_taxonomy_link(MvrTaxonomyNode *parent, MvrTaxonomyNode *child, MvrVocabulary vocabulary) {
  unlink(parent, child);
  mvr_taxonomy_node_add_parent(child, parent, vocabulary.top);
  mvr_taxonomy_node_add_child(parent, child, vocabulary.bottom);
}

void mvr_taxonomy_insert(MvrTaxonomyNode *node, const MvrNodeVector *parents, const MvrNodeVector *children,
                         MvrVocabulary vocabulary) {
  const uint32_t np = parents ? parents->count : 0, nc = children ? children->count : 0;
  for (uint32_t i = 0; i < np; ++i)
    for (uint32_t j = 0; j < nc; ++j) unlink(parents->storage[i], children->storage[j]);
  for (uint32_t i = 0; i < np; ++i) {
    MvrTaxonomyNode *p = parents->storage[i];
    if (p == node) continue;
    mvr_taxonomy_node_add_parent(node, p, vocabulary.top);
    mvr_taxonomy_node_add_child(p, node, vocabulary.bottom);
  }
  for (uint32_t j = 0; j < nc; ++j) {
    MvrTaxonomyNode *c = children->storage[j];
    if (c == node) continue;
    mvr_taxonomy_node_add_parent(c, node, vocabulary.top);
    mvr_taxonomy_node_add_child(node, c, vocabulary.bottom);
  }
}
