// Small terminologies on which classification once left concepts under
// parents that were too general, each classified in every order of its
// concept list. Every order must give the taxonomy that pairwise subsumption
// gives, and the parents written down for the case.
//
// Handles: concepts from 10, roles 5 (r) and 6 (s); top 1, bottom 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "reasoner/reasoner_fixture.h"
#include "reasoner/taxonomy_oracle.h"

namespace mvr::test {
namespace {

using Handles = std::vector<MvrEntityPtr>;

struct Expected {
  MvrEntityPtr concept_handle;
  Handles parents;      // one handle of each expected parent's class
  Handles equivalents;  // the concept's whole class; empty: not checked
};

struct Case {
  const char *name;
  std::vector<std::string> lines;  // concept lines; the list is added per order
  std::vector<Expected> expected;
  std::set<MvrEntityPtr> unchecked;  // rows left out of the pairwise comparison
};

const std::vector<Case> &cases() {
  static const std::vector<Case> table = {
      // X ⊑ D, D ≡ B, B primitive.
      {"three axioms",
       {"concept 10 told 11 : 11", "concept 11 defined : 12", "concept 12"},
       {{10, {11}, {10}}, {11, {1}, {11, 12}}},
       {}},
      // X ⊑ D, D ≡ C ⊓ ≥1 r, C ⊑ B ⊓ ≥1 r: D ≡ C.
      {"three axioms, longer",
       {"concept 10 told 11 : 11", "concept 11 defined : 12 min 1 5", "concept 12 told 13 : 13 min 1 5",
        "concept 13"},
       {{10, {11}, {10}}, {11, {13}, {11, 12}}, {13, {1}, {13}}},
       {}},
      // X ⊑ Y, Y ⊑ D, D ≡ B ⊓ ≥1 r.
      {"chain through a primitive",
       {"concept 10 told 11 : 11", "concept 11 told 12 : 12", "concept 12 defined : 13 min 1 5", "concept 13"},
       {{10, {11}, {10}}, {11, {12}, {11}}, {12, {13}, {12}}},
       {}},
      // D1 ≡ B ⊓ ≥1 r, D2 ≡ B ⊓ ≥1 r, X ⊑ D2.
      {"two equal definitions",
       {"concept 10 defined : 13 min 1 5", "concept 11 defined : 13 min 1 5", "concept 12 told 11 : 11",
        "concept 13"},
       {{12, {10}, {12}}, {10, {13}, {10, 11}}},
       {}},
      // A ≡ E ⊓ ≥1 r, C ⊑ B ⊓ D, B ⊑ ≥1 r, D ≡ E ⊓ ≥1 s: C is below A too.
      {"defined parent beside told ones",
       {"concept 10 defined : 14 min 1 5", "concept 11 told 12 13 : 12 13", "concept 12 : min 1 5",
        "concept 13 defined : 14 min 1 6", "concept 14"},
       {{11, {10, 12, 13}, {11}}, {10, {14}, {10}}, {13, {14}, {13}}, {12, {1}, {12}}},
       {}},
      // X ⊑ D, D ≡ B ⊓ ≤3 r, B ⊑ ≤3 r: D ≡ B without being a synonym.
      {"equivalence that is not a synonym",
       {"concept 10 told 11 : 11", "concept 11 defined : 12 max 3 5", "concept 12 : max 3 5"},
       {{10, {12}, {10}}, {11, {1}, {11, 12}}},
       {}},
      // D ≡ ≥1 r, X ⊑ D, Y ⊑ X ⊓ ¬D. A negated defined name is beyond the
      // structural test, so Y's own place is not compared; it must not take
      // X's told parent away.
      {"negated defined name",
       {"concept 10 defined : min 1 5", "concept 11 told 10 : 10", "concept 12 told 11 : 11 !10"},
       {{11, {10}, {11}}, {10, {1}, {10}}},
       {12}},
      // A ≡ ⊤ (named), D ≡ A, X ⊑ D: D means top, so X lies right below
      // top, not below a node of D's own.
      {"defined as a name of top's group",
       {"concept 10 equiv 1", "concept 11 defined : 10", "concept 12 told 11 : 11"},
       {{12, {1}, {12}}},
       {}},
  };
  return table;
}

Handles handles_of(const Case &c) {
  Handles out;
  for (const std::string &line : c.lines) out.push_back(std::stoull(line.substr(8)));
  std::sort(out.begin(), out.end());
  return out;
}

std::string order_text(const Handles &order) {
  std::string out = "concepts";
  for (MvrEntityPtr h : order) out += " " + std::to_string(h);
  return out;
}

// The concrete parents and class written down for the case, read from the
// taxonomy alone.
void expect_written_parents(MvrReasoner *r, const Expected &e) {
  SCOPED_TRACE("concept " + std::to_string(e.concept_handle));
  if (!e.equivalents.empty()) {
    Handles got = reported_equivalents(r, e.concept_handle);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, e.equivalents);
  }
  Handles parents = reported(mvr_reasoner_iterate_subsumers, r, e.concept_handle);
  EXPECT_EQ(parents.size(), e.parents.size());
  for (MvrEntityPtr want : e.parents) {
    bool found = false;
    for (MvrEntityPtr p : parents) {
      Handles node = reported_equivalents(r, p);
      found |= std::find(node.begin(), node.end(), want) != node.end();
    }
    EXPECT_TRUE(found) << "missing parent " << want;
  }
}

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class ClassificationRegression : public testing::TestWithParam<Case> {};

TEST_P(ClassificationRegression, EveryOrderGivesThePairwiseTaxonomy) {
  const Case &c = GetParam();
  Handles order = handles_of(c);
  int orders = 0;
  do {
    for (bool coherence_first : {false, true}) {
      SCOPED_TRACE(order_text(order) + (coherence_first ? ", after a coherence run" : ""));
      std::vector<std::string> lines = c.lines;
      lines.push_back(order_text(order));
      TestProvider source(lines);
      ReasonerPtr r = reasoner_of(source);
      ASSERT_NE(r, nullptr);
      if (coherence_first) mvr_reasoner_is_coherent(r.get());
      mvr_reasoner_classify(r.get());
      PairwiseTruth truth(r.get(), order);
      for (const std::string &d : taxonomy_differences(r.get(), truth, c.unchecked)) ADD_FAILURE() << d;
      for (const Expected &e : c.expected) expect_written_parents(r.get(), e);
    }
    ++orders;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_GE(orders, 6);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ClassificationRegression, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case> &info) {
                           std::string name;
                           for (const char *p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace
}  // namespace mvr::test
