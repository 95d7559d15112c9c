// The taxonomy that classification builds: one node per class of equivalent
// concepts, linked to its direct subsumers (parents) and direct subsumees
// (children), with a top node above and a bottom node below everything; and
// the classification state a reasoner keeps beside it. Not exported.
//
// Parents and children are node sets: open-addressing tables of node
// references hashed by the representative's handle and compared by identity.
// Every set is walked in bucket order, which fixes the order of every search
// and callback of classification. Nodes own their three sets (created on first
// use), never the nodes in them; the taxonomy owns every node and the map from
// each placed handle to its node.
#pragma once

#include <cstdint>

#include "containers/vector.h"
#include "kb/load.h"
#include "marvolt.h"

struct MvrTaxonomyNode;

struct MvrNodeSet {
  uint32_t bucket_count;
  uint32_t occupied;
  uint32_t count;
  uint32_t *flags;
  MvrTaxonomyNode **keys;
};

struct MvrTaxonomyNode {
  MvrEntityPtr concept_ptr;     // the representative, fixed at creation
  MvrEntityTable *equivalents;  // set of the node's other handles, or null
  MvrNodeSet *parents;          // direct subsumers, or null
  MvrNodeSet *children;         // direct subsumees, or null
};

struct MvrTaxonomy {
  MvrTaxonomyNode *top;
  MvrTaxonomyNode *bottom;
  MvrEntityTable *nodes;  // map: placed handle -> MvrTaxonomyNode *
  // Set once some node lists a handle that maps to another node (a concept
  // merged with top or bottom where those survive, or a handle that could not
  // be mapped for lack of memory). Searches that rely on every handle of a
  // node mapping to it check this.
  bool foreign_equivalents;
};

// A list of nodes: the entity-handle vector layout with node references.
struct MvrNodeVector {
  uint32_t capacity;
  uint32_t count;
  MvrTaxonomyNode **storage;
};

struct MvrClassificationState {
  bool classified;        // a full classification has completed
  uint32_t coherence;     // mvr::kIncoherent, kCoherent or kUndetermined
  MvrEntityPtrVector *order;  // the concepts in loading order, or null once used up
};

namespace mvr {

// Node lists are generic vectors of node references, compared by identity.
template <>
struct VectorTraits<MvrNodeVector> {
  using T = MvrTaxonomyNode *;
  static bool equal(T a, T b) { return a == b; }
};
using NodeVec = Vector<MvrNodeVector>;

constexpr uint32_t kIncoherent = 0;
constexpr uint32_t kCoherent = 1;
constexpr uint32_t kUndetermined = 2;

}  // namespace mvr

// ---- node sets (the generic table with node keys and no values) ----
uint32_t uhash_get_MvrNodeSet(const MvrNodeSet *set, const MvrTaxonomyNode *node);
int32_t uhset_insert_MvrNodeSet(MvrNodeSet *set, MvrTaxonomyNode *node, uint32_t *index);
bool uhset_remove_MvrNodeSet(MvrNodeSet *set, const MvrTaxonomyNode *node, MvrTaxonomyNode **stored);
int32_t uhash_resize_MvrNodeSet(MvrNodeSet *set, uint32_t buckets);
// A new empty set without buckets, or null; release with mvr_node_set_free.
MvrNodeSet *mvr_node_set_alloc();
void mvr_node_set_free(MvrNodeSet *set);
void mvr_node_set_clear(MvrNodeSet *set);
// Whether the set exists and holds the node.
bool mvr_node_set_contains(const MvrNodeSet *set, const MvrTaxonomyNode *node);

// ---- nodes ----
// A new node with no sets, or null.
MvrTaxonomyNode *mvr_taxonomy_node_alloc(MvrEntityPtr concept_ptr);
// Releases the node and its three sets, not the nodes they refer to. Null is
// ignored.
void mvr_taxonomy_node_free(MvrTaxonomyNode *node);
// Adds h to the node's equivalents unless h is its representative.
void mvr_taxonomy_node_add_equivalent(MvrTaxonomyNode *node, MvrEntityPtr h);
// Adds parent to node's parents; on the top node the parent's representative
// becomes an equivalent instead. Nothing when both are the same node.
void mvr_taxonomy_node_add_parent(MvrTaxonomyNode *node, MvrTaxonomyNode *parent, MvrEntityPtr top);
// The mirror image: on the bottom node the child becomes an equivalent.
void mvr_taxonomy_node_add_child(MvrTaxonomyNode *node, MvrTaxonomyNode *child, MvrEntityPtr bottom);
// Whether target lies strictly above node: some ancestor has target's
// representative as its own or among its equivalents. Each ancestor is
// visited once.
bool mvr_taxonomy_node_has_ancestor(const MvrTaxonomyNode *node, const MvrTaxonomyNode *target);
// Whether every node of the list (null: none) lies strictly above node.
bool mvr_taxonomy_node_is_below_all(const MvrTaxonomyNode *node, const MvrNodeVector *list);

// ---- the taxonomy ----
// A new taxonomy holding top above bottom; null when memory runs out.
MvrTaxonomy *mvr_taxonomy_alloc(MvrVocabulary vocabulary);
// Releases every node once, however many handles map to it, then the map and
// the record. Null is ignored.
void mvr_taxonomy_free(MvrTaxonomy *taxonomy);
MvrTaxonomyNode *mvr_taxonomy_get_node(const MvrTaxonomy *taxonomy, MvrEntityPtr h);
bool mvr_taxonomy_contains(const MvrTaxonomy *taxonomy, MvrEntityPtr h);
// The handle's node, created and mapped when absent; null when memory runs out.
MvrTaxonomyNode *mvr_taxonomy_node_for(MvrTaxonomy *taxonomy, MvrEntityPtr h);
// No named concept has been found unsatisfiable: bottom has no equivalents.
bool mvr_taxonomy_is_coherent(const MvrTaxonomy *taxonomy);
// Makes h equivalent to node and returns the node holding both afterwards.
// When h is top or bottom the top or bottom node absorbs node; otherwise the
// node h mapped to (if any) is absorbed by node. The absorbed node's handles,
// parents and children move to the survivor and it is released. A handle that
// already maps to node leaves everything unchanged.
MvrTaxonomyNode *mvr_taxonomy_merge(MvrTaxonomy *taxonomy, MvrTaxonomyNode *node, MvrEntityPtr h);
// Makes child a direct child of parent (dropping an existing direct link first).
void mvr_taxonomy_link(MvrTaxonomyNode *parent, MvrTaxonomyNode *child, MvrVocabulary vocabulary);
// Places node between the parents and the children (either list may be null),
// dropping the direct links between them. A node already placed (one a
// concept was merged into) also drops its links to old parents that lie above
// a new one.
void mvr_taxonomy_insert(MvrTaxonomyNode *node, const MvrNodeVector *parents, const MvrNodeVector *children,
                         MvrVocabulary vocabulary);

// ---- classification state ----
// A new state (not classified, coherence undetermined) that takes over the
// context's order; null when memory runs out (the order stays in the context).
MvrClassificationState *mvr_classification_state_alloc(MvrKbLoadContext *context);
// Records the outcome of a run. The order is released when the run was
// complete; a run that stopped early leaves it for the next run.
void mvr_classification_state_finish(MvrClassificationState *state, bool classified, bool coherent);
void mvr_classification_state_free(MvrClassificationState *state);
