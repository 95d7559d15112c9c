// Classification: the taxonomy it builds, coherence and its shortcuts, the run
// states, the iterations with their stops and repeats, and the cases where a
// literal reading would misplace unsatisfiable concepts or lose concepts.
#include "reasoner/classify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "reasoner/reasoner_fixture.h"
#include "support/failing_alloc.h"
#include "support/told_chain.h"

namespace mvr::test {
namespace {

using Handles = std::vector<MvrEntityPtr>;
constexpr MvrEntityPtr kTop = 1, kBottom = 2;

// Collects what an iteration reports; `stop_at` makes the callback answer
// false for that handle (after recording it).
struct Collector {
  Handles seen;
  MvrEntityPtr stop_at = 0xFFFF;
  bool stop_always = false;
  MvrEntityIterator iterator() {
    return {this, [](void *context, MvrEntityPtr h) {
              auto *self = static_cast<Collector *>(context);
              self->seen.push_back(h);
              return !self->stop_always && h != self->stop_at;
            }};
  }
};

Handles sorted(Handles v) {
  std::sort(v.begin(), v.end());
  return v;
}

Handles subsumers(MvrReasoner *r, MvrEntityPtr c, bool all) {
  Collector k;
  MvrEntityIterator it = k.iterator();
  mvr_reasoner_iterate_subsumers(r, c, all, &it);
  return k.seen;
}

Handles subsumed(MvrReasoner *r, MvrEntityPtr c, bool all) {
  Collector k;
  MvrEntityIterator it = k.iterator();
  mvr_reasoner_iterate_subsumed(r, c, all, &it);
  return k.seen;
}

Handles equivalents(MvrReasoner *r, MvrEntityPtr c) {
  Collector k;
  MvrEntityIterator it = k.iterator();
  mvr_reasoner_iterate_equivalents(r, c, &it);
  return k.seen;
}

bool is_equivalent_of_bottom(MvrReasoner *r, MvrEntityPtr c) {
  Handles e = equivalents(r, kBottom);
  return std::find(e.begin(), e.end(), c) != e.end();
}

TEST(Classification, OnlyTopAndBottom) {
  TestProvider source({"concepts"});
  ReasonerPtr r = reasoner_of(source);
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(mvr_reasoner_is_classified(r.get()));
  mvr_reasoner_classify(r.get());
  EXPECT_TRUE(mvr_reasoner_is_classified(r.get()));
  EXPECT_TRUE(mvr_reasoner_is_coherent(r.get()));
  EXPECT_EQ(subsumed(r.get(), kTop, false), Handles{kBottom});
  EXPECT_EQ(subsumers(r.get(), kBottom, true), Handles{kTop});
  EXPECT_EQ(r->classification->order, nullptr);
}

TEST(Classification, PrimitiveWithoutToldSubsumers) {
  TestProvider source({"concept 10 : min 1 5"});
  ReasonerPtr r = reasoner_of(source);
  EXPECT_EQ(subsumers(r.get(), 10, false), Handles{kTop});
  EXPECT_EQ(subsumed(r.get(), 10, false), Handles{kBottom});
  EXPECT_EQ(sorted(subsumed(r.get(), kTop, false)), (Handles{10}));
}

TEST(Classification, ChainInAnyLoadingOrder) {
  for (const char *list : {"concepts 10 11 12", "concepts 12 11 10", "concepts 11 10 12"}) {
    TestProvider source({list, "concept 10 told 11 : 11", "concept 11 told 12 : 12", "concept 12"});
    ReasonerPtr r = reasoner_of(source);
    EXPECT_EQ(subsumers(r.get(), 11, false), Handles{12}) << list;
    EXPECT_EQ(subsumers(r.get(), 10, false), Handles{11}) << list;
    EXPECT_EQ(subsumed(r.get(), 10, false), Handles{kBottom}) << list;
    EXPECT_EQ(subsumers(r.get(), 10, true), (Handles{11, 12, kTop})) << list;
    EXPECT_EQ(subsumed(r.get(), 12, true), (Handles{11, 10, kBottom})) << list;
  }
}

TEST(Classification, RedundantToldSubsumerIsDropped) {
  // 12 is below 11 (told through its description), so 10 keeps only 12.
  TestProvider source({"concept 11", "concept 12 told 11 : 11", "concept 10 told 11 12 : 11 12"});
  ReasonerPtr r = reasoner_of(source);
  EXPECT_EQ(subsumers(r.get(), 10, false), Handles{12});
  EXPECT_EQ(subsumed(r.get(), 11, false), Handles{12});
}

TEST(Classification, DefinedConceptEquivalentToItsOnlySubsumer) {
  TestProvider source({"concept 10 : min 1 5", "concept 20 defined : 10", "concept 21 defined : min 1 5"});
  ReasonerPtr r = reasoner_of(source);
  Handles e = equivalents(r.get(), 20);
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.front(), 10u);
  EXPECT_EQ(sorted(e), (Handles{10, 20}));
  EXPECT_EQ(equivalents(r.get(), 10), e);
  // 21 ≡ ≥1 5 subsumes the primitive 10, found by the bottom-up search.
  EXPECT_EQ(subsumers(r.get(), 10, false), Handles{21});
  EXPECT_EQ(subsumed(r.get(), 21, false), Handles{10});
}

TEST(Classification, RecursiveWalksRepeatWhatTwoPathsReach) {
  // 10 below 11 and 12, both below 13.
  TestProvider source({"concept 13", "concept 11 told 13 : 13", "concept 12 told 13 : 13",
                       "concept 10 told 11 12 : 11 12"});
  ReasonerPtr r = reasoner_of(source);
  Handles all = subsumers(r.get(), 10, true);
  EXPECT_EQ(sorted(all), (Handles{kTop, kTop, 11, 12, 13, 13}));
  EXPECT_EQ(sorted(subsumed(r.get(), 13, true)), (Handles{kBottom, kBottom, 10, 10, 11, 12}));

  // False ends the walk of the current node's parents only: 13 is reported
  // once per path, and nothing above it.
  Collector k;
  k.stop_at = 13;
  MvrEntityIterator it = k.iterator();
  mvr_reasoner_iterate_subsumers(r.get(), 10, true, &it);
  EXPECT_EQ(sorted(k.seen), (Handles{11, 12, 13, 13}));

  // False at once: one call, direct or recursive.
  for (bool recursive : {false, true}) {
    Collector once;
    once.stop_always = true;
    MvrEntityIterator stop = once.iterator();
    mvr_reasoner_iterate_subsumers(r.get(), 10, recursive, &stop);
    EXPECT_EQ(once.seen.size(), 1u);
    once.seen.clear();
    mvr_reasoner_iterate_equivalents(r.get(), 10, &stop);
    EXPECT_EQ(once.seen, Handles{10});
  }
}

TEST(Classification, UnknownHandleIsNeverReported) {
  TestProvider source({"concept 10"});
  ReasonerPtr r = reasoner_of(source);
  EXPECT_TRUE(subsumers(r.get(), 99, true).empty());
  EXPECT_TRUE(mvr_reasoner_is_classified(r.get()));
  EXPECT_TRUE(subsumed(r.get(), 99, false).empty());
  EXPECT_TRUE(equivalents(r.get(), 99).empty());
}

TEST(Classification, RunsOnce) {
  TestProvider source({"concept 10 : !11", "concept 11", "concept 12 defined : all 5 (11)"});
  ReasonerPtr r = reasoner_of(source);
  mvr_reasoner_classify(r.get());
  ClassificationCounters after_first = r->counters;
  EXPECT_GT(after_first.computed, 0u);
  mvr_reasoner_classify(r.get());
  subsumers(r.get(), 12, true);
  EXPECT_TRUE(mvr_reasoner_is_coherent(r.get()));
  EXPECT_EQ(r->counters.computed, after_first.computed);
}

TEST(Coherence, AnsweredFromTheKnowledgeBaseWhenItCan) {
  // Clash-free: numbers of one kind only, no negation.
  TestProvider clash_free({"concept 10 : min 1 5 all 6 (min 2 5)", "concept 11 told 10 : 10"});
  ReasonerPtr r = reasoner_of(clash_free);
  EXPECT_TRUE(mvr_reasoner_is_coherent(r.get()));
  EXPECT_FALSE(mvr_reasoner_is_classified(r.get()));
  mvr_reasoner_classify(r.get());
  EXPECT_EQ(r->counters.satisfiability_tests, 0u);

  // Told equivalent to bottom, from either side.
  for (const std::vector<std::string> &lines : {std::vector<std::string>{"concept 2 equiv 10", "concept 10"},
                                                std::vector<std::string>{"concept 10 equiv 2"}}) {
    TestProvider told(lines);
    ReasonerPtr b = reasoner_of(told);
    EXPECT_TRUE(mvr_kb_has_bottom_equivalents(b->kb)) << lines[0];
    EXPECT_FALSE(mvr_reasoner_is_coherent(b.get())) << lines[0];
    EXPECT_FALSE(mvr_reasoner_is_classified(b.get())) << lines[0];
    EXPECT_TRUE(is_equivalent_of_bottom(b.get(), 10)) << lines[0];
    EXPECT_FALSE(mvr_reasoner_is_coherent(b.get())) << lines[0];
  }
}

TEST(Coherence, UnsatisfiableConceptIsAnEquivalentOfBottom) {
  TestProvider source({"concept 10 told 11 : 11 !12", "concept 11 told 12 : 12", "concept 12",
                       "concept 13 told 10 : 10"});
  ReasonerPtr r = reasoner_of(source);
  EXPECT_FALSE(mvr_reasoner_is_coherent(r.get()));
  EXPECT_TRUE(is_equivalent_of_bottom(r.get(), 10));
  EXPECT_TRUE(is_equivalent_of_bottom(r.get(), 13));  // below an unsatisfiable one
  EXPECT_EQ(subsumers(r.get(), 10, true), subsumers(r.get(), kBottom, true));
  EXPECT_EQ(subsumers(r.get(), 11, false), Handles{12});
}

// A coherence-only run stops at the first unsatisfiable concept; the concepts
// it had not placed yet are placed by the next classification.
TEST(Coherence, StoppedRunLeavesTheRestForTheNextRun) {
  TestProvider source({"concepts 10 11 12 20", "concept 10 : 13 !13", "concept 11 told 12 : 12", "concept 12",
                       "concept 20 defined : all 5 (12)"});
  ReasonerPtr r = reasoner_of(source);
  EXPECT_FALSE(mvr_reasoner_is_coherent(r.get()));
  EXPECT_FALSE(mvr_reasoner_is_classified(r.get()));
  EXPECT_EQ(r->classification->coherence, kIncoherent);
  EXPECT_FALSE(mvr_taxonomy_contains(r->taxonomy, 11));
  EXPECT_FALSE(mvr_reasoner_is_coherent(r.get()));  // kept, no second run
  EXPECT_EQ(subsumers(r.get(), 11, false), Handles{12});
  EXPECT_TRUE(mvr_reasoner_is_classified(r.get()));
  EXPECT_EQ(sorted(subsumed(r.get(), kTop, false)), (Handles{12, 20}));
  EXPECT_TRUE(is_equivalent_of_bottom(r.get(), 10));
  EXPECT_EQ(r->classification->order, nullptr);
}

// Unsatisfiable concepts that a test of the stored description alone misses.
TEST(Coherence, UnsatisfiableThroughWhatTheConceptUnfoldsTo) {
  struct Case {
    const char *what;
    std::vector<std::string> lines;
    MvrEntityPtr unsatisfiable;
    bool normalize_first;
  } cases[] = {
      {"told subsumers that clash", {"concept 10 told 11 12 : 11 12", "concept 11 told 13 : 13", "concept 12 : !13", "concept 13"}, 10, false},
      {"normal form asked before", {"concept 10 told 11 : 11 !12", "concept 11 told 12 : 12", "concept 12"}, 10, true},
      {"numbers through a told subsumer", {"concept 10 told 11 : 11 max 1 5", "concept 11 : min 2 5"}, 10, false},
      {"a description naming bottom", {"concept 10 : 11 2", "concept 11"}, 10, false},
      {"defined, stopped by a told negation", {"concept 11 told 12 : 12", "concept 12", "concept 20 defined : 11 !12"}, 20, false},
      {"defined, normal form asked before", {"concept 11 : !12", "concept 12", "concept 20 defined : 11 12"}, 20, true},
      {"a group of named equivalents", {"concept 10 : min 3 5 max 2 5", "concept 11 equiv 10"}, 10, false},
  };
  for (const Case &c : cases) {
    TestProvider source(c.lines);
    ReasonerPtr r = reasoner_of(source);
    if (c.normalize_first) mvr_kb_normalized_concept(r->kb, c.unsatisfiable);
    EXPECT_FALSE(mvr_reasoner_concept_is_satisfiable(r.get(), c.unsatisfiable)) << c.what;
    EXPECT_FALSE(mvr_reasoner_is_coherent(r.get())) << c.what;
    mvr_reasoner_classify(r.get());
    EXPECT_TRUE(is_equivalent_of_bottom(r.get(), c.unsatisfiable)) << c.what;
    EXPECT_FALSE(mvr_taxonomy_is_coherent(r->taxonomy)) << c.what;
  }
}

// Told equivalent to bottom by the concept alone: unsatisfiable whichever
// handle is asked first, and incoherent before and after classifying.
TEST(Coherence, OneSidedBottomEquivalence) {
  for (MvrEntityPtr first : {MvrEntityPtr{10}, kBottom}) {
    TestProvider source({"concept 10 equiv 2 : 11", "concept 11"});
    ReasonerPtr r = reasoner_of(source);
    EXPECT_FALSE(mvr_reasoner_concept_is_satisfiable(r.get(), first));
    EXPECT_FALSE(mvr_reasoner_concept_is_satisfiable(r.get(), 10));
    EXPECT_FALSE(mvr_reasoner_concept_is_satisfiable(r.get(), kBottom));
    EXPECT_TRUE(mvr_kb_has_bottom_equivalents(r->kb));
    EXPECT_FALSE(mvr_reasoner_is_coherent(r.get()));
    mvr_reasoner_classify(r.get());
    EXPECT_FALSE(mvr_reasoner_is_coherent(r.get()));
    EXPECT_TRUE(is_equivalent_of_bottom(r.get(), 10));
  }
}

TEST(Classification, ChainOfNamedEquivalencesMergesIntoOneNode) {
  // 10 lists 11, 11 lists 12: the merged entry meets 12 again after 12 has
  // joined the node.
  TestProvider source({"concept 10 equiv 11", "concept 11 equiv 12", "concept 12", "concept 13 told 10 : 10"});
  ReasonerPtr r = reasoner_of(source);
  EXPECT_EQ(sorted(equivalents(r.get(), 10)), (Handles{10, 11, 12}));
  EXPECT_EQ(equivalents(r.get(), 12), equivalents(r.get(), 10));
  Handles above = subsumers(r.get(), 13, false);
  ASSERT_EQ(above.size(), 1u);
  EXPECT_EQ(mvr_taxonomy_get_node(r->taxonomy, above[0]), mvr_taxonomy_get_node(r->taxonomy, 10));
}

// The taxonomy's shape over every concept of the knowledge base: each node
// but top has parents, parent and child links agree, and walking up from a
// node reaches top and never the node itself. The walk keeps a visited set,
// so a cycle shows as a failure rather than a walk that never ends.
void expect_sound_shape(MvrReasoner *r) {
  MvrEntityPtrVector *concepts = vector_alloc_MvrEntityPtr();
  mvr_kb_get_concepts(r->kb, concepts);
  std::map<MvrEntityPtr, Handles> parents;  // by representative
  for (uint32_t i = 0; i < concepts->count; ++i) {
    Handles e = equivalents(r, concepts->storage[i]);
    ASSERT_FALSE(e.empty()) << concepts->storage[i];
    parents[e[0]] = subsumers(r, e[0], false);
  }
  vector_free_MvrEntityPtr(concepts);
  const MvrEntityPtr top = equivalents(r, kTop).at(0);
  for (const auto &[n, ps] : parents) {
    EXPECT_EQ(ps.empty(), n == top) << "node " << n;
    for (MvrEntityPtr p : ps) {
      Handles below = subsumed(r, p, false);
      EXPECT_NE(std::find(below.begin(), below.end(), n), below.end()) << p << " above " << n;
    }
    std::set<MvrEntityPtr> seen;
    Handles todo = ps;
    while (!todo.empty()) {
      MvrEntityPtr x = todo.back();
      todo.pop_back();
      EXPECT_NE(x, n) << "node " << n << " is its own ancestor";
      if (x == n || !seen.insert(x).second) continue;
      Handles up = parents.count(x) ? parents[x] : subsumers(r, x, false);
      todo.insert(todo.end(), up.begin(), up.end());
    }
    EXPECT_TRUE(n == top || seen.count(top)) << "node " << n << " is not below top";
  }
}

// A concept told equivalent to one placed before it joins that node. A
// search would find the node as a subsumer and put the concept below its own
// equivalent; a defined concept equivalent to both then linked the two nodes
// into a cycle, and one subsumed by them lost its parents.
TEST(Classification, NamedEquivalentsShareOneNode) {
  struct Case {
    const char *what;
    std::vector<std::string> lines;
    Handles group;
    Handles parents;  // of the group's node
  } cases[] = {
      {"with a told subsumer", {"concept 16 told 7 equiv 6", "concept 6"}, {6, 16}, {kTop}},
      {"told below bottom", {"concept 16 told 2 equiv 6", "concept 6"}, {6, 16}, {kTop}},
      // The group's node is placed below top first; the defined concept merged
      // into it brings 15, which takes top's place as its direct parent.
      {"and a defined concept equivalent to them",
       {"concepts 16 3 15", "concept 16 told 7 equiv 6 : 15 3", "concept 3 defined : 16"},
       {3, 6, 16},
       {15}},
      {"and a defined concept below them",
       {"concepts 16 3 5 15", "concept 16 told 7 equiv 6 : 15 3 all 101 (!1 101)", "concept 3 defined : 16",
        "concept 5 defined : 16 all 102 (all 102 (max 3 101))"},
       {3, 6, 16},
       {15}},
      {"a synonym of a concept with a told parent", {"concept 11", "concept 10 told 11 : 11", "concept 12 equiv 10"},
       {10, 12}, {11}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TestProvider source(c.lines);
    ReasonerPtr r = reasoner_of(source);
    for (MvrEntityPtr h : c.group) EXPECT_EQ(sorted(equivalents(r.get(), h)), c.group) << h;
    if (!c.parents.empty()) EXPECT_EQ(sorted(subsumers(r.get(), c.group[0], false)), c.parents);
    expect_sound_shape(r.get());
  }
}

// Descriptions that name each other round a cycle give told facts that the
// structural test does not close, so a search can offer as a child a node
// that already lies above the new one. The taxonomy stays free of cycles and
// every node keeps a child.
TEST(Classification, ContradictorySubsumptionsLeaveNoCycle) {
  struct Case {
    std::vector<std::string> lines;
    bool normalize_first;  // every normal form asked, in handle order, first
  } cases[] = {
      {{"concept 11 : 16 min 1 5", "concept 14 defined : 16 11 min 1 6", "concept 16 : 14"}, false},
      {{"concept 1 : 3", "concept 6 equiv 4", "concept 4 : 1", "concept 3 : 4 all 5 (!9 min 3 6)", "concept 15 : 3"},
       false},
      // Two placed nodes, one above the other, both found equivalent.
      {{"concept 7 : 10", "concept 16 : 9", "concept 9 defined : 10", "concept 13 defined : 16", "concept 10 : 13"},
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lines[0]);
    TestProvider source(c.lines);
    ReasonerPtr r = reasoner_of(source);
    for (MvrEntityPtr h = 0; c.normalize_first && h <= 20; ++h) mvr_kb_normalized_concept(r->kb, h);
    expect_sound_shape(r.get());
  }
}

TEST(Classification, TopSubsumesEveryPlacedConcept) {
  TestProvider source({"concept 1 : 10", "concept 10", "concept 11 : min 1 5", "concept 12 defined : 11"});
  ReasonerPtr r = reasoner_of(source);
  for (MvrEntityPtr c : {10, 11, 12}) EXPECT_TRUE(mvr_reasoner_concept_subsumes(r.get(), kTop, c)) << c;
  for (MvrEntityPtr c : {11, 12}) {
    Handles all = subsumers(r.get(), c, true);
    EXPECT_NE(std::find(all.begin(), all.end(), kTop), all.end()) << c;
  }
  // 10 is equivalent to top: top's description names it.
  EXPECT_EQ(sorted(equivalents(r.get(), kTop)), (Handles{kTop, 10}));
}

// A provider may tell a concept to subsume itself. That says nothing about
// where the concept goes: it must not become its own parent and lose its
// place below top, nor hide its other told subsumers.
TEST(Classification, ConceptToldToSubsumeItselfKeepsItsPlace) {
  struct Case {
    const char *what;
    std::initializer_list<std::string_view> lines;
    Handles parents;
  };
  const Case cases[] = {
      {"only itself", {"concept 10 told 10 : min 1 5"}, {kTop}},
      {"itself and another", {"concept 11", "concept 10 told 10 11 : 11"}, {11}},
      {"another and itself", {"concept 11", "concept 10 told 11 10 : 11"}, {11}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TestProvider source(c.lines);
    ReasonerPtr r = reasoner_of(source);
    EXPECT_EQ(subsumers(r.get(), 10, false), c.parents);
    Handles all = subsumers(r.get(), 10, true);
    EXPECT_NE(std::find(all.begin(), all.end(), kTop), all.end());
    EXPECT_EQ(std::find(all.begin(), all.end(), MvrEntityPtr{10}), all.end());
    EXPECT_EQ(subsumed(r.get(), 10, false), Handles{kBottom});
  }
}

// The taxonomy as the direct iterations report it, concept by concept (which
// allocate nothing): equivalents, parents and children, each sorted.
std::string taxonomy_text(MvrReasoner *r, const Handles &concepts) {
  std::string out;
  auto add = [&](const char *what, Handles hs) {
    out += what;
    for (MvrEntityPtr h : sorted(hs)) out += " " + std::to_string(h);
  };
  for (MvrEntityPtr c : concepts) {
    out += "\n" + std::to_string(c) + ":";
    add(" =", equivalents(r, c));
    add(" ^", subsumers(r, c, false));
    add(" v", subsumed(r, c, false));
  }
  return out;
}

// Under every failing allocation a classification (or a coherence run before
// it) either completes with the whole taxonomy or leaves the reasoner
// unclassified with nothing reported; a coherence run that ran out of memory
// says so (-1) instead of answering. Either way a later call classifies from
// a sound state: the same taxonomy as without failures. Each attempt starts
// from a new reasoner, so that the normal forms are computed under the
// failure too.
TEST(Classification, ExhaustedMemoryGivesTheWholeTaxonomyOrNone) {
  TestProvider source({"concept 10 told 11 12 : 11 12 !13", "concept 11 told 13 : 13", "concept 12 : min 1 5",
                       "concept 13", "concept 14 equiv 15", "concept 15 equiv 16", "concept 16",
                       "concept 17 told 18 : 18", "concept 18 told 17 : 17 max 2 5",
                       "concept 20 defined : 13 all 5 (12)", "concept 21 defined : 11 !12",
                       "concept 22 : 11 12", "concept 23 defined : 11 12", "concept 24 : min 2 5 max 3 5"});
  const Handles concepts = {kTop, kBottom, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24};
  ReasonerPtr reference = reasoner_of(source);
  ASSERT_NE(reference, nullptr);
  const int32_t coherence = mvr_reasoner_coherence(reference.get());
  ASSERT_EQ(coherence, 0);
  mvr_reasoner_classify(reference.get());
  const std::string whole = taxonomy_text(reference.get(), concepts);
  const Handles all_of_10 = subsumers(reference.get(), 10, true);
  int injected = 0;
  for (bool coherence_first : {false, true}) {
    SCOPED_TRACE(coherence_first ? "coherence first" : "classification only");
    for (int k = 0;; ++k) {
      ReasonerPtr r = reasoner_of(source);
      ASSERT_NE(r, nullptr);
      bool fired, classified;
      Handles reported;
      int32_t walk_failure;
      {
        FailAllocation guard(k);
        if (coherence_first) {
          int32_t c = mvr_reasoner_coherence(r.get());
          EXPECT_TRUE(c == coherence || c == -1) << c;
          if (c == -1) EXPECT_FALSE(mvr_reasoner_is_classified(r.get()));
        }
        mvr_reasoner_classify(r.get());
        classified = mvr_reasoner_is_classified(r.get());
        reported = subsumers(r.get(), 10, true);
        walk_failure = mvr_reasoner_last_failure(r.get()).kind;
        if (!mvr_reasoner_is_classified(r.get())) EXPECT_EQ(reported, Handles{});
        fired = guard.fired();
      }
      if (classified) EXPECT_EQ(taxonomy_text(r.get(), concepts), whole) << "k = " << k;
      if (walk_failure == MVR_FAILURE_NONE)
        EXPECT_EQ(reported, all_of_10);
      else
        EXPECT_EQ(walk_failure, MVR_FAILURE_OUT_OF_MEMORY);
      // Whatever a failure cost, classification completes afterwards, whole.
      mvr_reasoner_classify(r.get());
      EXPECT_TRUE(mvr_reasoner_is_classified(r.get()));
      EXPECT_EQ(taxonomy_text(r.get(), concepts), whole) << "k = " << k;
      EXPECT_EQ(mvr_reasoner_coherence(r.get()), coherence);
      if (!fired) break;
      ++injected;
    }
  }
  EXPECT_GT(injected, 50);
}

// A recursive walk deeper than its first frames, under every failing
// allocation: the whole list with the record clear, or exhausted memory in
// the record (the walk stopped there); the next walk is whole.
TEST(Classification, RecursiveWalkReportsWhenItsStackCannotGrow) {
  ToldChain chain(80);
  MvrAxiomProvider *provider = chain.provider();
  ReasonerPtr r(mvr_reasoner_alloc(provider));
  mvr_axiom_provider_free(provider);
  ASSERT_NE(r, nullptr);
  const MvrEntityPtr deepest = ToldChain::concept_at(80), root = ToldChain::concept_at(1);
  const Handles up = subsumers(r.get(), deepest, true), down = subsumed(r.get(), root, true);
  ASSERT_EQ(up.size(), 80u);  // 79 concepts and top
  ASSERT_EQ(down.size(), 80u);
  int failed = 0;
  for (bool upwards : {true, false}) {
    for (int k = 0;; ++k) {
      Handles got;
      bool fired;
      {
        FailAllocation guard(k);
        got = upwards ? subsumers(r.get(), deepest, true) : subsumed(r.get(), root, true);
        fired = guard.fired();
      }
      const int32_t kind = mvr_reasoner_last_failure(r.get()).kind;
      if (kind == MVR_FAILURE_NONE) {
        EXPECT_EQ(got, upwards ? up : down) << "k = " << k;
      } else {
        EXPECT_EQ(kind, MVR_FAILURE_OUT_OF_MEMORY);
        ++failed;
      }
      EXPECT_EQ(upwards ? subsumers(r.get(), deepest, true) : subsumed(r.get(), root, true), upwards ? up : down);
      EXPECT_EQ(mvr_reasoner_last_failure(r.get()).kind, MVR_FAILURE_NONE);
      if (!fired) break;
    }
  }
  EXPECT_GE(failed, 6);  // the first frames and every doubling past them, both ways
}

// A coherence question that runs out of memory is not answered: nothing is
// kept, the reasoner stays unclassified, and asking again runs again.
TEST(Classification, CoherenceRunOutOfMemoryIsNotAnAnswer) {
  TestProvider source({"concept 10 : 11 !12", "concept 11 : 12", "concept 12", "concept 13 : min 1 5 max 0 5"});
  ReasonerPtr r = reasoner_of(source);
  ASSERT_NE(r, nullptr);
  {
    FailAllAllocations none;
    EXPECT_EQ(mvr_reasoner_coherence(r.get()), -1);
    EXPECT_FALSE(mvr_reasoner_is_coherent(r.get()));
    mvr_reasoner_classify(r.get());
    EXPECT_FALSE(mvr_reasoner_is_classified(r.get()));
    EXPECT_EQ(subsumed(r.get(), kTop, false), Handles{});
  }
  EXPECT_EQ(mvr_reasoner_coherence(r.get()), 0);
  mvr_reasoner_classify(r.get());
  EXPECT_TRUE(mvr_reasoner_is_classified(r.get()));
  EXPECT_TRUE(is_equivalent_of_bottom(r.get(), 10));
  EXPECT_TRUE(is_equivalent_of_bottom(r.get(), 13));
}

}  // namespace
}  // namespace mvr::test
