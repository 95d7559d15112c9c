// Classification: builds the taxonomy from every subsumption between the named
// concepts (all_subsumers.h), so that it says exactly what pairwise
// subsumption says, whatever the order or shape of the terminology.
//
// Concepts that subsume each other form one node, represented by the one
// placed first in loading order (defined concepts after the others, top and
// bottom by their own handles). Unsatisfiable concepts join bottom. A node's
// parents are the most specific of its strict subsumers: its ancestors are
// taken from the most specific down, and each one chosen as a parent hides
// its own ancestors. Nodes without parents go below top, nodes without
// children above bottom. The run builds a new taxonomy and installs it only
// when complete, so a run in which any allocation fails (one that an inner
// step worked around included) leaves the reasoner as it was.
#include "reasoner/classify.h"

#include <algorithm>

#include "containers/buffer.h"
#include "kb/subsumers.h"
#include "reasoner/all_subsumers.h"

namespace {

using mvr::Buffer;
using mvr::ConceptGraph;

constexpr uint32_t kNone = MVR_NOT_FOUND;

// Classes of concepts that subsume each other, as a union-find forest.
class Forest {
 public:
  bool init(uint32_t n) {
    if (!up_.resize(n)) return false;
    for (uint32_t i = 0; i < n; ++i) up_[i] = i;
    return true;
  }
  uint32_t root(uint32_t i) {
    while (up_[i] != i) i = up_[i] = up_[up_[i]];
    return i;
  }
  void join(uint32_t a, uint32_t b) {
    a = root(a);
    b = root(b);
    if (a != b) up_[std::max(a, b)] = std::min(a, b);
  }

 private:
  Buffer<uint32_t> up_;
};

struct Taxon {
  uint32_t rep;           // concept index of the representative
  uint32_t anc_first;     // its strict ancestors: ancestors[anc_first, anc_end)
  uint32_t anc_end;
  uint32_t parent_first;  // its parents: parents[parent_first, parent_end)
  uint32_t parent_end;
  bool has_child;
};

class Run {
 public:
  explicit Run(MvrReasoner *r) : r_(r) {}

  // Builds the classes and their parents, and installs the new taxonomy.
  // False when memory ran out, here or earlier in the run (the reasoner's
  // taxonomy is unchanged): a lost normal form or subsumer would misplace
  // concepts.
  bool build() {
    if (!find_classes() || stop() || !find_ancestors() || stop() || !find_parents() || stop() || memory_.failed())
      return false;
    // The taxonomy needs only the classes and their parents: the subsumer
    // lists and ancestor sets go before it is built, which lowers the peak.
    g_.subsumers.release();
    g_.first.release();
    g_.last.release();
    ancestors_.release();
    return install();
  }

  // Collects the concepts and their normal forms; false when memory ran out.
  bool collect() {
    if (!mvr::collect_concepts(r_, r_->classification->order, &g_) || stop()) return false;
    for (uint32_t i = 0; i < g_.size(); ++i) {
      if (g_.handles[i] == vocabulary().top) top_ = i;
      if (g_.handles[i] == vocabulary().bottom) bottom_ = i;
    }
    // The bottom handle stands for bottom whatever its entry says; top stays
    // top even when its own description clashes.
    if (bottom_ != kNone) g_.unsatisfiable[bottom_] = 1;
    if (top_ != kNone) g_.unsatisfiable[top_] = 0;
    // Satisfiability is only a question where the terminology can clash.
    if (!mvr_kb_is_clash_free(r_->kb))
      for (uint32_t i = 0; i < g_.size(); ++i)
        if (mvr_kb_concept_may_clash(r_->kb, g_.handles[i])) ++r_->counters.satisfiability_tests;
    return true;
  }

  // Whether an allocation failed since the run began.
  bool failed() const { return memory_.failed(); }

  // Whether some named concept is unsatisfiable.
  bool incoherent() const {
    for (uint32_t i = 0; i < g_.size(); ++i)
      if (g_.unsatisfiable[i] && i != bottom_) return true;
    return false;
  }

 private:
  MvrVocabulary vocabulary() const { return r_->kb->vocabulary; }

  // Whether the run stops here on an interrupt (see classify.h).
  bool stop() const { return mvr::must_stop(r_); }

  // Loading order, with defined concepts after all others: the order in which
  // the first concept of each class claims the node.
  uint32_t rank(uint32_t i) const { return ranks_[i]; }

  bool rank_concepts() {
    if (!ranks_.resize(g_.size())) return false;
    for (uint32_t i = 0; i < g_.size(); ++i) {
      const MvrConceptEntry *e = mvr_kb_find_concept(r_->kb, g_.handles[i]);
      const bool defined = e && (e->subsumers.flags & mvr::kEquivalentToExpression);
      ranks_[i] = defined ? g_.size() + i : i;
    }
    return true;
  }

  bool find_classes() {
    if (!rank_concepts() || !mvr::find_all_subsumers(r_, &g_)) return false;
    const uint32_t n = g_.size();
    Forest forest;
    if (!forest.init(n) || !class_of_.resize(n, kNone)) return false;
    for (uint32_t b = 0; b < n; ++b) {
      if (g_.unsatisfiable[b]) {
        if (bottom_ != kNone) forest.join(b, bottom_);
        continue;
      }
      for (const uint32_t *a = g_.subsumers_begin(b); a != g_.subsumers_end(b); ++a)
        if (g_.sizes[*a] == g_.sizes[b] && !g_.unsatisfiable[*a] && g_.subsumes(b, *a)) forest.join(*a, b);
    }
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t root = forest.root(i);
      if (class_of_[root] == kNone) {
        class_of_[root] = taxa_.size();
        if (!taxa_.push(Taxon{i, 0, 0, 0, 0, false})) return false;
      }
      uint32_t c = class_of_[i] = class_of_[root];
      if (rank(i) < rank(taxa_[c].rep)) taxa_[c].rep = i;
    }
    top_class_ = top_ == kNone ? kNone : class_of_[top_];
    bottom_class_ = bottom_ == kNone ? kNone : class_of_[bottom_];
    if (top_class_ != kNone) taxa_[top_class_].rep = top_;
    if (bottom_class_ != kNone) taxa_[bottom_class_].rep = bottom_;
    return true;
  }

  // Each class's strict ancestors: the classes of its members' subsumers.
  bool find_ancestors() {
    const uint32_t k = taxa_.size();
    Buffer<uint32_t> members_first, members, next, seen;
    if (!members_first.resize(k + 1, 0) || !members.resize(g_.size()) || !next.resize(k) || !seen.resize(k, kNone))
      return false;
    for (uint32_t i = 0; i < g_.size(); ++i) ++members_first[class_of_[i] + 1];
    for (uint32_t c = 0; c < k; ++c) members_first[c + 1] += members_first[c];
    std::copy(members_first.begin(), members_first.begin() + k, next.begin());
    for (uint32_t i = 0; i < g_.size(); ++i) members[next[class_of_[i]]++] = i;
    for (uint32_t c = 0; c < k; ++c) {
      Taxon &t = taxa_[c];
      t.anc_first = ancestors_.size();
      if (c != top_class_ && c != bottom_class_) {
        for (uint32_t m = members_first[c]; m < members_first[c + 1]; ++m)
          for (const uint32_t *a = g_.subsumers_begin(members[m]); a != g_.subsumers_end(members[m]); ++a) {
            uint32_t x = class_of_[*a];
            if (x == c || x == bottom_class_ || seen[x] == c) continue;
            seen[x] = c;
            if (!ancestors_.push(x)) return false;
          }
      }
      taxa_[c].anc_end = ancestors_.size();
    }
    return true;
  }

  uint32_t ancestor_count(uint32_t c) const { return taxa_[c].anc_end - taxa_[c].anc_first; }

  // The transitive reduction: ancestors from the most specific (most
  // ancestors of its own) down; one not yet hidden is a parent and hides all
  // of its ancestors. An ancestor with at least as many ancestors as the class
  // itself cannot lie above it and is passed over, so no link closes a cycle.
  bool find_parents() {
    const uint32_t k = taxa_.size();
    Buffer<uint32_t> hidden;
    if (!hidden.resize(k, kNone)) return false;
    for (uint32_t c = 0; c < k; ++c) {
      Taxon &t = taxa_[c];
      t.parent_first = t.parent_end = parents_.size();
      if (c == top_class_ || c == bottom_class_) continue;
      uint32_t *first = ancestors_.data() + t.anc_first, *last = ancestors_.data() + t.anc_end;
      std::sort(first, last, [&](uint32_t x, uint32_t y) {
        uint32_t nx = ancestor_count(x), ny = ancestor_count(y);
        return nx != ny ? nx > ny : rank(taxa_[x].rep) < rank(taxa_[y].rep);
      });
      const uint32_t own = ancestor_count(c);
      for (uint32_t *p = first; p != last; ++p) {
        if (hidden[*p] == c || ancestor_count(*p) >= own) continue;
        if (!parents_.push(*p)) return false;
        const Taxon &pt = taxa_[*p];
        for (uint32_t a = pt.anc_first; a < pt.anc_end; ++a) hidden[ancestors_[a]] = c;
      }
      // A class no ancestor lies above still goes below top.
      if (parents_.size() == t.parent_first && top_class_ != kNone && !parents_.push(top_class_)) return false;
      t.parent_end = parents_.size();
      std::sort(parents_.data() + t.parent_first, parents_.data() + t.parent_end,
                [&](uint32_t x, uint32_t y) { return rank(taxa_[x].rep) < rank(taxa_[y].rep); });
      for (uint32_t p = t.parent_first; p < t.parent_end; ++p) taxa_[parents_[p]].has_child = true;
    }
    return true;
  }

  // Links parent above child in both directions; false when a set could not
  // take the link.
  static bool link(MvrTaxonomyNode *parent, MvrTaxonomyNode *child, MvrVocabulary v) {
    mvr_taxonomy_node_add_parent(child, parent, v.top);
    mvr_taxonomy_node_add_child(parent, child, v.bottom);
    return mvr_node_set_contains(child->parents, parent) && mvr_node_set_contains(parent->children, child);
  }

  MvrTaxonomyNode *node_of(MvrTaxonomy *t, uint32_t c) const {
    if (c == top_class_) return t->top;
    if (c == bottom_class_) return t->bottom;
    return mvr_taxonomy_get_node(t, g_.handles[taxa_[c].rep]);
  }

  bool fill(MvrTaxonomy *t) {
    const MvrVocabulary v = vocabulary();
    const uint32_t k = taxa_.size();
    Buffer<uint32_t> by_rank;
    if (!by_rank.resize(k)) return false;
    for (uint32_t c = 0; c < k; ++c) by_rank[c] = c;
    std::sort(by_rank.begin(), by_rank.end(),
              [&](uint32_t x, uint32_t y) { return rank(taxa_[x].rep) < rank(taxa_[y].rep); });
    // A node for each class, then every other handle of the class joins it.
    for (uint32_t c : by_rank)
      if (c != top_class_ && c != bottom_class_ && !mvr_taxonomy_node_for(t, g_.handles[taxa_[c].rep])) return false;
    for (uint32_t i = 0; i < g_.size(); ++i) {
      const uint32_t c = class_of_[i];
      if (i == taxa_[c].rep) continue;
      MvrTaxonomyNode *node = node_of(t, c);
      if (mvr_taxonomy_merge(t, node, g_.handles[i]) != node || mvr_taxonomy_get_node(t, g_.handles[i]) != node)
        return false;
    }
    // Top lies directly above bottom only when no other node stands between.
    uhset_remove_MvrNodeSet(t->top->children, t->bottom, nullptr);
    uhset_remove_MvrNodeSet(t->bottom->parents, t->top, nullptr);
    for (uint32_t c : by_rank) {
      if (c == top_class_ || c == bottom_class_) continue;
      MvrTaxonomyNode *node = node_of(t, c);
      for (uint32_t p = taxa_[c].parent_first; p < taxa_[c].parent_end; ++p)
        if (!link(node_of(t, parents_[p]), node, v)) return false;
    }
    for (uint32_t c : by_rank)
      if (c != top_class_ && c != bottom_class_ && !taxa_[c].has_child && !link(node_of(t, c), t->bottom, v))
        return false;
    if (!t->bottom->parents || t->bottom->parents->count == 0) return link(t->top, t->bottom, v);
    return true;
  }

  bool install() {
    MvrTaxonomy *t = mvr_taxonomy_alloc(vocabulary());
    if (!t || !fill(t) || memory_.failed()) {
      mvr_taxonomy_free(t);
      return false;
    }
    mvr_taxonomy_free(r_->taxonomy);
    r_->taxonomy = t;
    return true;
  }

  const mvr::MemoryWatch memory_;
  MvrReasoner *r_;
  ConceptGraph g_;
  uint32_t top_ = kNone, bottom_ = kNone;
  uint32_t top_class_ = kNone, bottom_class_ = kNone;
  Buffer<uint32_t> ranks_;     // concept index -> placement rank
  Buffer<uint32_t> class_of_;  // concept index -> class
  Buffer<Taxon> taxa_;
  Buffer<uint32_t> ancestors_, parents_;
};

}  // namespace

RunResult mvr_reasoner_build_taxonomy(MvrReasoner *r, bool coherence_only, bool interruptible) {
  if (interruptible) {
    mvr::RequestScope call(r->kb);  // the call's failure, an interrupt among them, starts clear
    r->interruptible = true;
    RunResult result = r->classification->classified
                           ? (mvr_taxonomy_is_coherent(r->taxonomy) ? RunResult::coherent : RunResult::incoherent)
                           : mvr_reasoner_build_taxonomy(r, coherence_only, false);
    r->interruptible = false;
    mvr::end_interruptible(r, !r->classification->classified && mvr::interrupt_pending(r));
    return result;
  }
  // A normal form that passes the size limit fails collection like exhausted
  // memory; the failure stays readable.
  mvr::RequestScope request(r->kb);
  Run run(r);
  // Without its whole working data a run places nothing and leaves the state
  // as it was, so a later call starts again.
  if (!run.collect() || run.failed() || request.failed()) return RunResult::failed;
  if (coherence_only && run.incoherent()) {
    mvr_classification_state_finish(r->classification, false, false);
    return RunResult::incoherent;
  }
  if (!run.build() || request.failed()) return RunResult::failed;
  const bool coherent = mvr_taxonomy_is_coherent(r->taxonomy);
  mvr_classification_state_finish(r->classification, true, coherent);
  return coherent ? RunResult::coherent : RunResult::incoherent;
}
