// Node sets: the generic open-addressing table holding node references, hashed
// by the handle of the node's representative and compared by identity.
#include "containers/hash.h"
#include "containers/open_table.h"
#include "reasoner/taxonomy.h"

namespace {

// Instantiates the shared open-addressing table for node pointers and wraps it in plain functions.
// Lookup, removal and the membership test all go through the same find, which yields a bucket
// index or MVR_NOT_FOUND. The set stores pointers without values, so equal-looking nodes at
// different addresses are separate members.
struct NodeSetTraits {
  using Table = MvrNodeSet;
  using Key = MvrTaxonomyNode *;
  using Value = mvr::NoValue;
  static constexpr bool kHasValues = false;
  // A node's concept_ptr must stay unchanged while it is in a set, or a later lookup hashes to
  // another bucket and can miss it.
  static uint32_t hash(const MvrTaxonomyNode *node) { return mvr::handle_hash(node->concept_ptr); }
  static bool equal(const MvrTaxonomyNode *a, const MvrTaxonomyNode *b) { return a == b; }
};

using NodeTable = mvr::OpenTable<NodeSetTraits>;

}  // namespace

uint32_t uhash_get_MvrNodeSet(const MvrNodeSet *set, const MvrTaxonomyNode *node) {
  return NodeTable::find(set, const_cast<MvrTaxonomyNode *>(node));
}

int32_t uhset_insert_MvrNodeSet(MvrNodeSet *set, MvrTaxonomyNode *node, uint32_t *index) {
  return NodeTable::put(set, node, index);
}

bool uhset_remove_MvrNodeSet(MvrNodeSet *set, const MvrTaxonomyNode *node, MvrTaxonomyNode **stored) {
  uint32_t i = NodeTable::find(set, const_cast<MvrTaxonomyNode *>(node));
  if (i == MVR_NOT_FOUND) return false;
  // Read the key before erasing, while bucket i still holds it.
  if (stored) *stored = set->keys[i];
  NodeTable::erase(set, i);
  return true;
}

int32_t uhash_resize_MvrNodeSet(MvrNodeSet *set, uint32_t buckets) { return NodeTable::resize(set, buckets); }

// No initialisation follows, so all-zero fields must stay a valid empty set.
MvrNodeSet *mvr_node_set_alloc() { return static_cast<MvrNodeSet *>(mvr::mem_calloc(1, sizeof(MvrNodeSet))); }

void mvr_node_set_free(MvrNodeSet *set) { NodeTable::free(set); }

void mvr_node_set_clear(MvrNodeSet *set) { NodeTable::clear(set); }

bool mvr_node_set_contains(const MvrNodeSet *set, const MvrTaxonomyNode *node) {
  // A null set counts as empty.
  return set && uhash_get_MvrNodeSet(set, node) != MVR_NOT_FOUND;
}
