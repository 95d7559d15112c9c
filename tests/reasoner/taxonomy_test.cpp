// Taxonomy nodes: node sets, creation, linking, insertion, merging (also of a
// handle already on the node), ancestry over many paths, and release.
#include "reasoner/taxonomy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "containers/entity_table.h"
#include "support/failing_alloc.h"

namespace mvr::test {
namespace {

// Builds small taxonomies by hand and checks the links, equivalences and handle table after each
// operation. The taxonomy tests work on a fixture that owns the taxonomy and its nodes, while the
// node set test allocates loose nodes and frees them itself. Handles 1 and 2 are top and bottom
// throughout, so test concepts start at 10. Links run both ways, so many checks read the children
// of one node and the parents of the other. A merge may return another node than the one passed
// in, so callers go on with its result.
constexpr MvrVocabulary kVocabulary{1, 2};
using Handles = std::vector<MvrEntityPtr>;

// Owns t: nodes obtained through node() go with the taxonomy, and a test frees only the vectors
// and loose nodes it made itself.
struct Taxonomy {
  MvrTaxonomy *t = mvr_taxonomy_alloc(kVocabulary);
  ~Taxonomy() { mvr_taxonomy_free(t); }
  // Creates the node on the first request for a handle and returns that same node afterwards; a
  // new node has no links until a test adds them.
  MvrTaxonomyNode *node(MvrEntityPtr h) { return mvr_taxonomy_node_for(t, h); }
};

// Representatives of a node set, sorted.
Handles reps(const MvrNodeSet *set) {
  Handles out;
  // A node without links may have a null set instead of an empty one; both read as an empty list.
  if (set)
    for (uint32_t i = 0; i < set->bucket_count; ++i)
      if (BucketFlags::is_live(set->flags, i)) out.push_back(set->keys[i]->concept_ptr);
  // Bucket order follows the hash, so the handles are sorted before they are compared with a
  // literal list.
  std::sort(out.begin(), out.end());
  return out;
}

// The node's own representative is not in this set: node 11 after absorbing 12 and 14 gives {12,
// 14}.
Handles equivalents(const MvrTaxonomyNode *n) {
  Handles out;
  if (n->equivalents)
    for (uint32_t i = 0; i < n->equivalents->bucket_count; ++i)
      if (EntityTable::is_live(n->equivalents, i)) out.push_back(n->equivalents->keys[i]);
  std::sort(out.begin(), out.end());
  return out;
}

// The caller frees the vector; the nodes in it are only borrowed.
MvrNodeVector *list_of(std::initializer_list<MvrTaxonomyNode *> nodes) {
  MvrNodeVector *v = NodeVec::alloc();
  for (MvrTaxonomyNode *n : nodes) NodeVec::push(v, n);
  return v;
}

TEST(NodeSet, GrowsFromNothingAndComparesByIdentity) {
  MvrNodeSet *set = mvr_node_set_alloc();
  MvrTaxonomyNode *a = mvr_taxonomy_node_alloc(5), *twin = mvr_taxonomy_node_alloc(5);
  // No buckets exist before the first insertion, so the lookup below must cope with a table of
  // size zero.
  EXPECT_EQ(set->bucket_count, 0u);
  EXPECT_EQ(uhash_get_MvrNodeSet(set, a), MVR_NOT_FOUND);
  // Insertion returns 1 for a new entry, 0 for one already present and -1 when the set could not
  // grow.
  EXPECT_EQ(uhset_insert_MvrNodeSet(set, a, nullptr), 1);
  EXPECT_EQ(set->bucket_count, 4u);
  EXPECT_EQ(uhset_insert_MvrNodeSet(set, a, nullptr), 0);
  // Same representative, another node: another entry.
  EXPECT_EQ(uhset_insert_MvrNodeSet(set, twin, nullptr), 1);
  MvrTaxonomyNode *stored = nullptr;
  EXPECT_TRUE(uhset_remove_MvrNodeSet(set, a, &stored));
  EXPECT_EQ(stored, a);
  EXPECT_FALSE(uhset_remove_MvrNodeSet(set, a, nullptr));
  EXPECT_TRUE(mvr_node_set_contains(set, twin));
  EXPECT_EQ(set->count, 1u);
  // The set does not own its nodes: a and twin are used again below and freed one by one at the
  // end.
  mvr_node_set_free(set);

  // Full at three entries of four buckets: a set that cannot grow keeps
  // what it holds.
  set = mvr_node_set_alloc();
  MvrTaxonomyNode *b = mvr_taxonomy_node_alloc(6), *c = mvr_taxonomy_node_alloc(7);
  for (MvrTaxonomyNode *n : {a, b, c}) EXPECT_EQ(uhset_insert_MvrNodeSet(set, n, nullptr), 1);
  {
    FailAllAllocations none;
    // The fourth entry needs a larger table, and that allocation is refused.
    EXPECT_EQ(uhset_insert_MvrNodeSet(set, twin, nullptr), -1);
  }
  EXPECT_EQ(set->count, 3u);
  for (MvrTaxonomyNode *n : {a, b, c}) EXPECT_TRUE(mvr_node_set_contains(set, n));
  EXPECT_FALSE(mvr_node_set_contains(set, twin));
  mvr_taxonomy_node_free(b);
  mvr_taxonomy_node_free(c);
  mvr_node_set_free(set);
  mvr_taxonomy_node_free(a);
  mvr_taxonomy_node_free(twin);
}

TEST(Taxonomy, NewTaxonomyHoldsTopAboveBottom) {
  Taxonomy x;
  ASSERT_NE(x.t, nullptr);
  EXPECT_EQ(reps(x.t->top->children), Handles{2});
  EXPECT_EQ(reps(x.t->bottom->parents), Handles{1});
  // Top has no parent set at all, not an empty one.
  EXPECT_EQ(x.t->top->parents, nullptr);
  EXPECT_TRUE(mvr_taxonomy_contains(x.t, 1));
  EXPECT_TRUE(mvr_taxonomy_contains(x.t, 2));
  EXPECT_FALSE(mvr_taxonomy_contains(x.t, 3));
  EXPECT_EQ(mvr_taxonomy_get_node(x.t, 3), nullptr);
  EXPECT_TRUE(mvr_taxonomy_is_coherent(x.t));
  EXPECT_EQ(x.node(10), x.node(10));
}

TEST(Taxonomy, TopAndBottomTurnLinksIntoEquivalences) {
  Taxonomy x;
  MvrTaxonomyNode *a = x.node(10);
  // Whatever stands above top equals top, so 10 becomes an equivalent and no link is made. The
  // last argument is top's handle here and bottom's in the mirrored call below.
  mvr_taxonomy_node_add_parent(x.t->top, a, 1);
  EXPECT_EQ(x.t->top->parents, nullptr);
  EXPECT_EQ(equivalents(x.t->top), Handles{10});
  mvr_taxonomy_node_add_child(x.t->bottom, a, 2);
  EXPECT_EQ(x.t->bottom->children, nullptr);
  EXPECT_EQ(equivalents(x.t->bottom), Handles{10});
  // A node is never made its own parent; the request leaves no set behind.
  mvr_taxonomy_node_add_parent(a, a, 1);
  EXPECT_EQ(a->parents, nullptr);
}

TEST(Taxonomy, InsertionStandsBetweenParentsAndChildren) {
  Taxonomy x;
  MvrTaxonomyNode *p = x.node(10), *n = x.node(11), *c = x.node(12);
  mvr_taxonomy_link(x.t->top, p, kVocabulary);
  // Start from 1 above 10 above 12, with 11 still unlinked.
  mvr_taxonomy_link(p, c, kVocabulary);
  MvrNodeVector *parents = list_of({p}), *children = list_of({c});
  mvr_taxonomy_insert(n, parents, children, kVocabulary);
  // The direct link from 10 to 12 must go, since 11 now stands between them; keeping it would
  // leave 12 with an indirect parent.
  EXPECT_EQ(reps(p->children), Handles{11});
  EXPECT_EQ(reps(n->parents), Handles{10});
  EXPECT_EQ(reps(n->children), Handles{12});
  EXPECT_EQ(reps(c->parents), Handles{11});
  // No lists: nothing changes.
  mvr_taxonomy_insert(x.node(13), nullptr, nullptr, kVocabulary);
  EXPECT_EQ(x.node(13)->parents, nullptr);
  EXPECT_TRUE(mvr_taxonomy_node_has_ancestor(c, p));
  EXPECT_TRUE(mvr_taxonomy_node_has_ancestor(c, x.t->top));
  EXPECT_FALSE(mvr_taxonomy_node_has_ancestor(p, c));
  // Ancestry is strict: a node is not its own ancestor.
  EXPECT_FALSE(mvr_taxonomy_node_has_ancestor(c, c));
  NodeVec::free(parents);
  NodeVec::free(children);
}

TEST(Taxonomy, MergeMovesEverythingOfTheAbsorbedNode) {
  Taxonomy x;
  MvrTaxonomyNode *p = x.node(10), *n = x.node(11), *o = x.node(12), *c = x.node(13);
  mvr_taxonomy_link(x.t->top, p, kVocabulary);
  mvr_taxonomy_link(p, o, kVocabulary);
  mvr_taxonomy_link(o, c, kVocabulary);
  mvr_taxonomy_node_add_equivalent(o, 14);
  // The handle table is filled by hand to match the equivalent just added, so the merge has a
  // second handle to redirect from o to n.
  uhmap_set_MvrEntityTable(x.t->nodes, 14, o, nullptr);
  EXPECT_EQ(mvr_taxonomy_merge(x.t, n, n->concept_ptr), n);  // own representative
  // n had no links of its own, so the parents and children checked below all come from o. o must
  // not be used after this.
  EXPECT_EQ(mvr_taxonomy_merge(x.t, n, 12), n);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(equivalents(n), (Handles{12, 14}));
  for (MvrEntityPtr h : {11, 12, 14}) EXPECT_EQ(mvr_taxonomy_get_node(x.t, h), n) << h;
  EXPECT_EQ(reps(n->parents), Handles{10});
  EXPECT_EQ(reps(n->children), Handles{13});
  EXPECT_EQ(reps(p->children), Handles{11});
  EXPECT_EQ(reps(c->parents), Handles{11});
}

// A chain of named equivalences meets a handle that already maps to the node
// it is merged into: the merge changes nothing (and releases nothing, which
// the sanitizer build checks).
TEST(Taxonomy, MergingAHandleAlreadyOnTheNodeChangesNothing) {
  Taxonomy x;
  MvrTaxonomyNode *a = x.node(10);
  mvr_taxonomy_link(x.t->top, a, kVocabulary);
  a = mvr_taxonomy_merge(x.t, a, 11);  // 11 not placed yet: mapped to a
  MvrTaxonomyNode *b = mvr_taxonomy_merge(x.t, a, 11);
  EXPECT_EQ(b, a);
  EXPECT_EQ(mvr_taxonomy_get_node(x.t, 11), a);
  EXPECT_EQ(equivalents(a), Handles{11});
  EXPECT_EQ(reps(a->parents), Handles{1});
}

TEST(Taxonomy, MergingWithBottomRemovesTheNode) {
  Taxonomy x;
  MvrTaxonomyNode *p = x.node(10), *n = x.node(11);
  mvr_taxonomy_link(x.t->top, p, kVocabulary);
  mvr_taxonomy_link(p, n, kVocabulary);
  mvr_taxonomy_node_add_equivalent(n, 12);
  uhmap_set_MvrEntityTable(x.t->nodes, 12, n, nullptr);
  // Bottom survives here, not the node passed in, so n is replaced by the result.
  MvrTaxonomyNode *s = mvr_taxonomy_merge(x.t, n, 2);
  EXPECT_EQ(s, x.t->bottom);
  for (MvrEntityPtr h : {11, 12}) EXPECT_EQ(mvr_taxonomy_get_node(x.t, h), x.t->bottom) << h;
  EXPECT_EQ(equivalents(x.t->bottom), (Handles{11, 12}));
  EXPECT_FALSE(mvr_taxonomy_is_coherent(x.t));
  // 1 is bottom's parent from the start and 10 is taken over from the merged node 11.
  EXPECT_EQ(reps(x.t->bottom->parents), (Handles{1, 10}));
  EXPECT_EQ(reps(p->children), Handles{2});
  // A concept told equivalent to both top and bottom never releases either.
  MvrTaxonomyNode *both = mvr_taxonomy_merge(x.t, x.node(20), 1);
  EXPECT_EQ(both, x.t->top);
  // Top is passed as the node to merge, yet it must stay allocated because the taxonomy still
  // points to it.
  EXPECT_EQ(mvr_taxonomy_merge(x.t, both, 2), x.t->bottom);
  EXPECT_NE(x.t->top, nullptr);
}

TEST(Taxonomy, BelowAll) {
  Taxonomy x;
  MvrTaxonomyNode *a = x.node(10), *b = x.node(11), *c = x.node(12), *lone = x.node(13);
  mvr_taxonomy_link(x.t->top, a, kVocabulary);
  mvr_taxonomy_link(x.t->top, b, kVocabulary);
  mvr_taxonomy_link(a, c, kVocabulary);
  mvr_taxonomy_link(b, c, kVocabulary);
  MvrNodeVector *ab = list_of({a, b}), *empty = list_of({}), *with_c = list_of({a, c});
  EXPECT_TRUE(mvr_taxonomy_node_is_below_all(c, ab));
  // c is below a but not below itself, so one failing target makes the whole answer false.
  EXPECT_FALSE(mvr_taxonomy_node_is_below_all(c, with_c));
  EXPECT_FALSE(mvr_taxonomy_node_is_below_all(a, ab));
  // With no targets there is nothing to fail, so the answer is true even for a node without
  // parents.
  EXPECT_TRUE(mvr_taxonomy_node_is_below_all(c, nullptr));
  EXPECT_TRUE(mvr_taxonomy_node_is_below_all(lone, empty));
  EXPECT_FALSE(mvr_taxonomy_node_is_below_all(lone, ab));
  // A target merged away is found through the node that absorbed it.
  mvr_taxonomy_merge(x.t, a, 14);
  MvrTaxonomyNode *merged = mvr_taxonomy_node_alloc(14);
  // This loose node is not in the taxonomy, so comparing pointers would miss it; it is found
  // because a now carries handle 14.
  EXPECT_TRUE(mvr_taxonomy_node_has_ancestor(c, merged));
  mvr_taxonomy_node_free(merged);
  for (MvrNodeVector *v : {ab, empty, with_c}) NodeVec::free(v);
}

// A ladder of diamonds has 2^40 paths from its foot to top; each ancestor is
// visited once, so the answers come at once.
TEST(Taxonomy, AncestryOverManyPathsVisitsEachNodeOnce) {
  Taxonomy x;
  MvrTaxonomyNode *below = x.t->top;
  MvrEntityPtr h = 100;
  for (int level = 0; level < 40; ++level) {
    // Each level adds three nodes and doubles the paths: level 0 takes handles 100 to 102, and
    // after 40 levels there are 120 nodes and h is 220.
    MvrTaxonomyNode *left = x.node(h++), *right = x.node(h++), *join = x.node(h++);
    mvr_taxonomy_link(below, left, kVocabulary);
    mvr_taxonomy_link(below, right, kVocabulary);
    mvr_taxonomy_link(left, join, kVocabulary);
    mvr_taxonomy_link(right, join, kVocabulary);
    below = join;
  }
  MvrTaxonomyNode *stranger = x.node(h);
  EXPECT_TRUE(mvr_taxonomy_node_has_ancestor(below, x.t->top));
  // A negative answer is the costly case, since the search cannot stop before it has seen every
  // ancestor.
  EXPECT_FALSE(mvr_taxonomy_node_has_ancestor(below, stranger));
  MvrNodeVector *targets = list_of({x.t->top, stranger});
  EXPECT_FALSE(mvr_taxonomy_node_is_below_all(below, targets));
  NodeVec::free(targets);
}

TEST(Taxonomy, ReleasesANodeOfManyHandlesOnce) {
  Taxonomy x;
  MvrTaxonomyNode *n = x.node(10);
  mvr_taxonomy_link(x.t->top, n, kVocabulary);
  for (MvrEntityPtr h : {11, 12, 13}) n = mvr_taxonomy_merge(x.t, n, h);
  // Six handles, 1, 2 and 10 to 13, map to three nodes; a release that went by table entries would
  // free n four times.
  EXPECT_EQ(x.t->nodes->count, 6u);
  // Released by the fixture; the sanitizer build reports a double free.
}

TEST(Taxonomy, ExhaustedMemory) {
  // The body ignores whether the failure fired and checks no results: each step may fail, and what
  // remains must still be releasable.
  int injected = for_each_allocation_failure([](auto) {
    MvrTaxonomy *t = mvr_taxonomy_alloc(kVocabulary);
    if (!t) return;
    MvrTaxonomyNode *a = mvr_taxonomy_node_for(t, 10), *b = mvr_taxonomy_node_for(t, 11);
    if (a) mvr_taxonomy_link(t->top, a, kVocabulary);
    if (a && b) {
      MvrNodeVector *parents = NodeVec::alloc();
      // Insertion runs only with a complete parent list; the free below also receives null when
      // the vector itself could not be allocated.
      if (parents && NodeVec::push(parents, a) == 0) mvr_taxonomy_insert(b, parents, nullptr, kVocabulary);
      NodeVec::free(parents);
      mvr_taxonomy_node_has_ancestor(b, t->top);
      mvr_taxonomy_merge(t, b, 12);
      // Merging a into bottom comes last because a is not usable afterwards.
      mvr_taxonomy_merge(t, a, 2);
    }
    mvr_taxonomy_free(t);
  });
  // Guards against a run in which hardly any allocation was made to fail.
  EXPECT_GT(injected, 10);
}

}  // namespace
}  // namespace mvr::test
