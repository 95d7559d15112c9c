// What a classified taxonomy must say, worked out by brute force from the
// reasoner's pairwise answers (mvr_reasoner_concept_subsumes and
// mvr_reasoner_concept_is_satisfiable), and a comparison of a reasoner's
// taxonomy with it. Concepts are compared by equivalence class: a node may
// be represented by any handle of its class.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "marvolt.h"
#include "reasoner/reasoner_fixture.h"

namespace mvr::test {

// Pairwise subsumption over top, bottom and the given concepts, with the
// classes of mutually subsuming concepts and the strict order between them.
class PairwiseTruth {
 public:
  using Handles = std::vector<MvrEntityPtr>;

  PairwiseTruth(MvrReasoner *r, const Handles &concepts) {
    MvrVocabulary v = mvr_kb_get_vocabulary(mvr_reasoner_get_kb(r));
    top_ = v.top;
    bottom_ = v.bottom;
    for (MvrEntityPtr c : Handles{top_, bottom_})
      if (!at_.count(c)) add(c);
    for (MvrEntityPtr c : concepts)
      if (!at_.count(c)) add(c);
    const size_t n = all_.size();
    // Every normal form is computed before the first comparison, so the
    // matrix is read from descriptions that have settled.
    for (MvrEntityPtr c : all_) mvr_reasoner_concept_is_satisfiable(r, c);
    below_.assign(n, Bits(n));
    for (size_t a = 0; a < n; ++a)
      for (size_t b = 0; b < n; ++b)
        if (mvr_reasoner_concept_subsumes(r, all_[a], all_[b])) below_[a].set(b);
    for (size_t a = 0; a < n; ++a)
      for (size_t b = 0; b < n; ++b)
        if (below_[a].test(b) != mvr_reasoner_concept_subsumes(r, all_[a], all_[b]) && unstable_.empty())
          unstable_ = "subsumes(" + std::to_string(all_[a]) + ", " + std::to_string(all_[b]) +
                      ") changed between two rounds of asking";
    for (MvrEntityPtr c : all_) unsatisfiable_.push_back(!mvr_reasoner_concept_is_satisfiable(r, c));
    find_intransitive();
    build_classes();
  }

  // Empty when asking every pair twice gave the same answers.
  const std::string &unstable() const { return unstable_; }
  // Empty when pairwise subsumption is transitive; otherwise three pairs
  // a ⊒ b, b ⊒ c with a ⋣ c.
  const std::string &intransitive() const { return intransitive_; }

  bool knows(MvrEntityPtr c) const { return at_.count(c) != 0; }
  bool subsumes(MvrEntityPtr a, MvrEntityPtr b) const { return below_[at_.at(a)].test(at_.at(b)); }
  bool unsatisfiable(MvrEntityPtr c) const { return unsatisfiable_[at_.at(c)]; }

  // The least handle of c's class names the class.
  MvrEntityPtr class_of(MvrEntityPtr c) const { return all_[leader_[at_.at(c)]]; }
  std::set<MvrEntityPtr> equivalents(MvrEntityPtr c) const {
    std::set<MvrEntityPtr> out;
    size_t lead = leader_[at_.at(c)];
    for (size_t j = 0; j < all_.size(); ++j)
      if (leader_[j] == lead) out.insert(all_[j]);
    return out;
  }
  // Classes of the most specific strict subsumers of c.
  std::set<MvrEntityPtr> direct_subsumers(MvrEntityPtr c) const { return direct(c, true); }
  // Classes of the most general strict subsumees of c.
  std::set<MvrEntityPtr> direct_subsumees(MvrEntityPtr c) const { return direct(c, false); }
  const Handles &handles() const { return all_; }

 private:
  struct Bits {
    std::vector<uint64_t> w;
    explicit Bits(size_t n = 0) : w((n + 63) / 64) {}
    void set(size_t i) { w[i / 64] |= uint64_t{1} << (i % 64); }
    bool test(size_t i) const { return (w[i / 64] >> (i % 64)) & 1; }
  };

  void add(MvrEntityPtr c) {
    at_[c] = all_.size();
    all_.push_back(c);
  }

  void find_intransitive() {
    const size_t n = all_.size();
    for (size_t a = 0; a < n && intransitive_.empty(); ++a)
      for (size_t b = 0; b < n && intransitive_.empty(); ++b) {
        if (!below_[a].test(b)) continue;
        for (size_t c = 0; c < n; ++c)
          if (below_[b].test(c) && !below_[a].test(c)) {
            intransitive_ = "subsumes(" + std::to_string(all_[a]) + ", " + std::to_string(all_[b]) +
                            ") and subsumes(" + std::to_string(all_[b]) + ", " + std::to_string(all_[c]) +
                            ") but not subsumes(" + std::to_string(all_[a]) + ", " + std::to_string(all_[c]) + ")";
            break;
          }
      }
  }

  void build_classes() {
    const size_t n = all_.size();
    leader_.assign(n, n);
    for (size_t i = 0; i < n; ++i) {
      if (leader_[i] != n) continue;
      size_t lead = i;
      for (size_t j = i; j < n; ++j)
        if (below_[i].test(j) && below_[j].test(i) && all_[j] < all_[lead]) lead = j;
      for (size_t j = i; j < n; ++j)
        if (below_[i].test(j) && below_[j].test(i)) leader_[j] = lead;
    }
  }

  bool strictly(size_t a, size_t b) const { return below_[a].test(b) && !below_[b].test(a); }

  // up: classes d strictly above c with nothing strictly between; else the
  // same downwards.
  std::set<MvrEntityPtr> direct(MvrEntityPtr c, bool up) const {
    const size_t n = all_.size(), i = at_.at(c);
    auto over = [&](size_t x, size_t y) { return up ? strictly(x, y) : strictly(y, x); };
    std::vector<size_t> candidates;
    for (size_t d = 0; d < n; ++d)
      if (over(d, i)) candidates.push_back(d);
    std::set<MvrEntityPtr> out;
    for (size_t d : candidates) {
      bool nearest = true;
      for (size_t e : candidates)
        if (over(d, e)) {
          nearest = false;
          break;
        }
      if (nearest) out.insert(all_[leader_[d]]);
    }
    return out;
  }

  MvrEntityPtr top_ = 0, bottom_ = 0;
  Handles all_;
  std::map<MvrEntityPtr, size_t> at_;
  std::vector<Bits> below_;  // below_[a].test(b): a subsumes b
  std::vector<bool> unsatisfiable_;
  std::vector<size_t> leader_;
  std::string unstable_, intransitive_;
};


inline std::string set_text(const std::set<MvrEntityPtr> &s) {
  std::string out = "{";
  for (MvrEntityPtr h : s) out += (out.size() > 1 ? " " : "") + std::to_string(h);
  return out + "}";
}

// Every way in which the reasoner's taxonomy departs from the pairwise
// truth, one line per concept and kind, at most `limit` lines. Concepts in
// `unchecked` stay in the comparison as members of other concepts' answers,
// but their own rows are not compared. Handles the taxonomy reports that the
// truth does not know are differences too.
inline std::vector<std::string> taxonomy_differences(MvrReasoner *r, const PairwiseTruth &truth,
                                                     const std::set<MvrEntityPtr> &unchecked = {},
                                                     size_t limit = 8) {
  std::vector<std::string> out;
  MvrVocabulary v = mvr_kb_get_vocabulary(mvr_reasoner_get_kb(r));
  std::vector<MvrEntityPtr> bottom_list = reported_equivalents(r, v.bottom);
  std::set<MvrEntityPtr> in_bottom(bottom_list.begin(), bottom_list.end());
  auto classes = [&](const std::vector<MvrEntityPtr> &handles, std::string *unknown) {
    std::set<MvrEntityPtr> s;
    for (MvrEntityPtr h : handles) {
      if (truth.knows(h))
        s.insert(truth.class_of(h));
      else
        *unknown += " " + std::to_string(h);
    }
    return s;
  };
  for (MvrEntityPtr c : truth.handles()) {
    if (out.size() >= limit) break;
    if (unchecked.count(c)) continue;
    std::string who = "concept " + std::to_string(c) + ": ";
    if (c != v.bottom && (in_bottom.count(c) != 0) != truth.unsatisfiable(c)) {
      out.push_back(who + (truth.unsatisfiable(c) ? "unsatisfiable but not an equivalent of bottom"
                                                  : "satisfiable but an equivalent of bottom"));
      continue;
    }
    std::vector<MvrEntityPtr> eq = reported_equivalents(r, c);
    std::set<MvrEntityPtr> got_eq(eq.begin(), eq.end());
    if (got_eq != truth.equivalents(c)) {
      out.push_back(who + "equivalents " + set_text(got_eq) + ", pairwise " + set_text(truth.equivalents(c)));
      continue;
    }
    for (bool up : {true, false}) {
      std::string unknown;
      std::vector<MvrEntityPtr> list =
          reported(up ? mvr_reasoner_iterate_subsumers : mvr_reasoner_iterate_subsumed, r, c);
      std::set<MvrEntityPtr> got = classes(list, &unknown);
      std::set<MvrEntityPtr> want = up ? truth.direct_subsumers(c) : truth.direct_subsumees(c);
      const char *kind = up ? "direct subsumers " : "direct subsumees ";
      if (got != want || !unknown.empty() || got.size() != list.size())
        out.push_back(who + kind + set_text(got) + (unknown.empty() ? "" : " and unknown" + unknown) +
                      (got.size() != list.size() ? " (" + std::to_string(list.size()) + " nodes)" : "") +
                      ", pairwise " + set_text(want));
    }
  }
  return out;
}

}  // namespace mvr::test
