// The strongest check of classification: on random terminologies the
// taxonomy says exactly what pairwise subsumption says. For every concept,
// top and bottom included, its node's handles are the concepts it is
// equivalent to, its parents are its most specific strict subsumers and its
// children its most general strict subsumees (compared by equivalence
// class), and it is an equivalent of bottom exactly when it is
// unsatisfiable. The concept list comes in a random order, so loading
// reaches concepts in every way: as listed, first as told subsumers, or
// after concepts whose descriptions name them.
//
// The generator makes primitive and defined concepts whose descriptions name
// earlier and, now and then, later concepts, so that descriptions and told
// subsumers form cycles; told subsumers that are any subset of the atoms of a
// description, defined ones among them; one-atom definitions; synonyms;
// groups of named equivalences whose members list each other; names told
// equivalent to top and to bottom; empty definitions, equivalent to top;
// at-least and at-most restrictions, at-most 0 among them; universal
// restrictions nested three deep, whose fillers also name atoms of the
// description around them; negations of primitive concepts, group members
// and synonyms among them; and unsatisfiable concepts by negation, by
// numbers, by unsatisfiable fillers under an at-least and by bottom.
//
// Left out, since there the structural test does not see what the
// terminology means and the taxonomy is not asked to follow it:
//   - a told subsumer that is not an atom of the concept's description: it
//     does not enter the normal form;
//   - a negated atom naming a defined concept, or a name equivalent to a
//     defined concept or to top: unfolding replaces the defined name, so the
//     clash the negation means goes unseen.
// Left out for time only: universal fillers name concepts of a pool (the
// first quarter of the concepts), which has no universal restrictions and
// names only its own members, so no cycle runs through a filler. A concept
// on a told cycle is unfolded afresh on every request, and with a cycle
// through fillers each round nests the fillers one level deeper, which soon
// takes seconds to minutes and gigabytes for a few dozen concepts.
//
// The pairwise answers themselves are checked to be stable and transitive
// before they are compared with the taxonomy.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kb/kb.h"
#include "reasoner/reasoner_fixture.h"
#include "reasoner/taxonomy_oracle.h"

namespace mvr::test {
namespace {

using Handles = std::vector<MvrEntityPtr>;
constexpr MvrEntityPtr kTop = 1, kBottom = 2;
constexpr MvrEntityPtr kFirstConcept = 10;
constexpr int kRoles = 3;  // roles 5, 6, 7

struct Terminology {
  std::vector<std::string> lines;
  Handles concepts;  // every handle of the TBox but top and bottom
};

// How often each shape comes up; drawn per terminology, so that some are
// dense in definitions, others in synonyms or restrictions.
struct Mix {
  double synonym, group, defined, told, forward, negation, restriction, bottom_atom;
};

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  Terminology make(int n) {
    mix_ = {uniform(0.02, 0.12), uniform(0.0, 0.06), uniform(0.15, 0.45), uniform(0.3, 0.9),
            uniform(0.0, 0.12), uniform(0.005, 0.03), uniform(0.05, 0.15), uniform(0.0, 0.006)};
    n_ = n;
    pool_ = std::max(1, n / 4);
    plans_.assign(n, Plan{});
    for (int i = 0; i < n; ++i) make_concept(i);
    // Negations are drawn once every concept's kind is known: they name
    // primitive concepts, that is, members of named-equivalence groups
    // without a defined member and without top.
    std::map<MvrEntityPtr, MvrEntityPtr> leader;
    auto find = [&](MvrEntityPtr h) {
      while (leader.count(h) && leader[h] != h) h = leader[h];
      return h;
    };
    for (int i = 0; i < n; ++i)
      for (MvrEntityPtr e : plans_[i].equiv) leader[find(handle(i))] = find(e);
    std::set<MvrEntityPtr> defined_groups = {find(kTop)};
    for (int i = 0; i < n; ++i)
      if (plans_[i].defined) defined_groups.insert(find(handle(i)));
    for (int i = 0; i < n; ++i)
      if (!defined_groups.count(find(handle(i)))) negatable_.push_back(handle(i));
    Terminology t;
    for (int i = 0; i < n; ++i) {
      Plan &s = plans_[i];
      if (!s.synonym) s.body += negations() + restrictions(i, 0);
      std::string line = "concept " + std::to_string(handle(i));
      if (s.defined) line += " defined";
      if (!s.told.empty()) line += " told" + list(s.told);
      if (!s.equiv.empty()) line += " equiv" + list(s.equiv);
      if (!s.body.empty()) line += " :" + s.body;
      t.lines.push_back(line);
      t.concepts.push_back(handle(i));
    }
    Handles listed = t.concepts;
    for (int k = number(0, 3); k > 0; --k) listed.push_back(handle(number(0, n - 1)));  // repeats are harmless
    std::shuffle(listed.begin(), listed.end(), rng_);
    t.lines.push_back("concepts" + list(listed));
    return t;
  }

 private:
  struct Plan {
    bool defined = false, synonym = false;
    std::set<MvrEntityPtr> told, equiv;
    std::string body;  // atoms; negations and restrictions come later
  };

  static MvrEntityPtr handle(int i) { return kFirstConcept + i; }
  template <class C>
  static std::string list(const C &handles) {
    std::string out;
    for (MvrEntityPtr h : handles) out += " " + std::to_string(h);
    return out;
  }

  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  int number(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  // A concept of i's block (the filler pool or the rest): mostly a recent
  // earlier one, so that hierarchies get deep; now and then any one, which
  // closes cycles.
  MvrEntityPtr other(int i) {
    const int lo = i < pool_ ? 0 : pool_, hi = i < pool_ ? pool_ - 1 : n_ - 1;
    if (i == lo || chance(mix_.forward)) return handle(number(lo, hi));
    return handle(chance(0.8) ? number(std::max(lo, i - 12), i - 1) : number(lo, i - 1));
  }
  MvrEntityPtr pooled() { return handle(number(0, pool_ - 1)); }

  void make_concept(int i) {
    Plan &s = plans_[i];
    MvrEntityPtr c = handle(i);
    // A concept already named by a group member keeps its description.
    if (s.equiv.empty() && chance(mix_.synonym)) {
      // A name with nothing of its own but a named equivalence: to another
      // concept, now and then to top or bottom.
      double roll = uniform(0, 1);
      MvrEntityPtr e = roll < 0.08 ? kTop : roll < 0.11 ? kBottom : i >= pool_ && chance(0.2) ? pooled() : other(i);
      if (e != c) {
        s.synonym = true;
        s.equiv.insert(e);
        return;
      }
    }
    if (chance(mix_.group)) {
      // Members of a group list each other (a told cycle) and keep their own
      // descriptions; rarely the group holds bottom. Partners come from the
      // concept's own block, so the pool never shares a description with
      // universal restrictions.
      MvrEntityPtr e = chance(0.03) ? kBottom : other(i);
      if (e != c && (e < kFirstConcept || !plans_[e - kFirstConcept].synonym)) {
        s.equiv.insert(e);
        if (e >= kFirstConcept) plans_[e - kFirstConcept].equiv.insert(c);
      }
    }
    s.defined = chance(mix_.defined);
    // Definitions of one atom make equivalences that are not synonyms; an
    // empty definition is equivalent to top.
    int atoms = s.defined ? (chance(0.3) ? 1 : number(0, 3)) : number(0, 3);
    std::set<MvrEntityPtr> chosen;
    for (int k = 0; k < atoms; ++k) chosen.insert(i >= pool_ && chance(0.2) ? pooled() : other(i));
    chosen.erase(c);
    if (chance(mix_.bottom_atom)) chosen.insert(kBottom);
    for (MvrEntityPtr a : chosen) {
      s.body += " " + std::to_string(a);
      if (a != kBottom && chance(mix_.told)) s.told.insert(a);
    }
  }

  std::string negations() {
    std::string out;
    if (!negatable_.empty() && chance(mix_.negation))
      out += " !" + std::to_string(negatable_[number(0, static_cast<int>(negatable_.size()) - 1)]);
    return out;
  }

  // Number restrictions for every concept; universal restrictions only
  // outside the pool, with fillers that name pool concepts (now and then an
  // atom of the description around them) and nest further restrictions.
  std::string restrictions(int i, int depth) {
    std::string out;
    for (int r = 0; r < kRoles; ++r) {
      std::string role = std::to_string(5 + r);
      if (chance(mix_.restriction)) out += " min " + std::to_string(number(1, 3)) + " " + role;
      if (chance(mix_.restriction)) out += " max " + std::to_string(chance(0.06) ? 0 : number(2, 4)) + " " + role;
      if (depth < 3 && i >= pool_ && chance(mix_.restriction)) {
        std::string filler;
        std::set<MvrEntityPtr> used;
        for (int k = number(0, 2); k > 0; --k) used.insert(pooled());
        filler += list(used) + negations() + restrictions(i, depth + 1);
        if (filler.empty()) filler = " " + std::to_string(pooled());
        out += " all " + role + " (" + filler + " )";
      }
    }
    return out;
  }

  std::mt19937 rng_;
  Mix mix_{};
  int n_ = 0, pool_ = 1;
  std::vector<Plan> plans_;
  Handles negatable_;
};

// What the generated terminologies held, so that the tests show they reach
// the interesting shapes.
struct Seen {
  int unsatisfiable = 0;
  int shared_nodes = 0;  // concepts equivalent to another one
  int several_parents = 0;
  int equivalent_to_top = 0;
  int cyclic = 0;  // concepts with the cycle flag of loading

  void count(MvrReasoner *r, const PairwiseTruth &truth, const Handles &concepts) {
    for (MvrEntityPtr c : concepts) {
      cyclic += mvr_kb_concept_is_cyclic(mvr_reasoner_get_kb(r), c);
      if (truth.unsatisfiable(c)) {
        ++unsatisfiable;
        continue;
      }
      shared_nodes += truth.equivalents(c).size() > 1;
      several_parents += truth.direct_subsumers(c).size() > 1;
      equivalent_to_top += truth.class_of(c) == truth.class_of(kTop);
    }
  }
};

std::string dump(const Terminology &t) {
  if (t.lines.size() > 60) return "(" + std::to_string(t.lines.size()) + " lines)";
  std::string out;
  for (const std::string &line : t.lines) out += "\n  " + line;
  return out;
}

void check(uint32_t seed, int concepts, bool coherence_first, Seen *seen) {
  Generator generator(seed);
  Terminology t = generator.make(concepts);
  SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(concepts) + " concepts" +
               (coherence_first ? ", after a coherence run" : ""));
  TestProvider source(t.lines);
  ReasonerPtr r = reasoner_of(source);
  ASSERT_NE(r, nullptr);
  bool coherent = coherence_first ? mvr_reasoner_is_coherent(r.get()) : true;
  mvr_reasoner_classify(r.get());
  PairwiseTruth truth(r.get(), t.concepts);
  ASSERT_EQ(truth.unstable(), "") << dump(t);
  ASSERT_EQ(truth.intransitive(), "") << dump(t);
  std::vector<std::string> differences = taxonomy_differences(r.get(), truth);
  std::string text;
  for (const std::string &d : differences) text += "\n" + d;
  ASSERT_TRUE(differences.empty()) << text << dump(t);
  bool any_unsatisfiable = false;
  for (MvrEntityPtr c : t.concepts) any_unsatisfiable |= truth.unsatisfiable(c);
  EXPECT_EQ(mvr_reasoner_is_coherent(r.get()), !any_unsatisfiable);
  if (coherence_first) EXPECT_EQ(coherent, !any_unsatisfiable);
  seen->count(r.get(), truth, t.concepts);
}

void expect_variety(const Seen &seen) {
  EXPECT_GT(seen.unsatisfiable, 0);
  EXPECT_GT(seen.shared_nodes, 0);
  EXPECT_GT(seen.several_parents, 0);
  EXPECT_GT(seen.equivalent_to_top, 0);
  EXPECT_GT(seen.cyclic, 0);
}

TEST(ClassificationProperties, TaxonomyEqualsPairwiseSubsumption) {
  Seen seen;
  for (uint32_t seed = 1; seed <= 80; ++seed) check(seed, 8 + static_cast<int>(seed % 8) * 10, false, &seen);
  expect_variety(seen);
}

TEST(ClassificationProperties, LargerTerminologies) {
  Seen seen;
  for (uint32_t seed = 100; seed < 104; ++seed) check(seed, 300, false, &seen);
  expect_variety(seen);
}

// A coherence-only run first (it may stop at the first unsatisfiable
// concept), then the full classification: the same taxonomy.
TEST(ClassificationProperties, AfterACoherenceRun) {
  Seen seen;
  for (uint32_t seed = 200; seed < 240; ++seed) check(seed, 40, true, &seen);
  expect_variety(seen);
}

}  // namespace
}  // namespace mvr::test
