// Covering a request by the individuals of a knowledge base, and its two
// tests: compatibility with the selection and contribution to the rest.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "containers/entity_table.h"
#include "kb/kb.h"
#include "matchmaking/cover_signature.h"
#include "matchmaking/matchmaking.h"
#include "support/desc_text.h"
#include "support/failing_alloc.h"
#include "support/random_sem_desc.h"

namespace {

using mvr::test::describe;
using mvr::test::parse_description;
using mvr::test::SemDescPtr;

// Both handles lie outside the hand-written atoms (below 10) and roles (5 to 7). kBottom still
// shows up in expected texts, because normalizing an unsatisfiable filler leaves it as the filler,
// as in "all 5 (99)". The random tests use their generator's bottom instead.
constexpr MvrEntityPtr kTop = 1000, kBottom = 99;

SemDescPtr normalized(const char *text) {
  SemDescPtr d(parse_description(text));
  mvr_sem_desc_normalize(d.get(), kBottom);
  return d;
}

// A knowledge base without concepts whose individuals the test loads.
struct Kb {
  // The bottom given here must be the one the loaded descriptions are normalized and compared
  // with, so the random tests pass their shape's bottom rather than take the default.
  explicit Kb(MvrEntityPtr bottom = kBottom) : kb(mvr_kb_alloc({kTop, bottom})) {}
  ~Kb() { mvr_kb_free(kb); }
  Kb(const Kb &) = delete;
  Kb &operator=(const Kb &) = delete;

  // The parsed description is handed over to the knowledge base and not freed here. It is loaded
  // as written, not normalized, so covering meets it in that form unless a test asks for the
  // normal form first.
  void add(MvrEntityPtr individual, const char *text, uint8_t type = 1) {
    mvr_kb_load_individual(kb, individual, parse_description(text), type);
  }
  // Position of the individual in the table that covering walks. Ties are decided by this order,
  // so tests read it after their last add and derive the expected choice from it.
  uint32_t bucket(MvrEntityPtr individual) const { return uhash_get_MvrEntityTable(kb->individuals, individual); }

  MvrKb *kb;
};

// A covering's result, read and released.
struct Covered {
  std::set<MvrEntityPtr> selected;
  std::string uncovered;
};

// Runs one covering and turns the result into plain values, so that tests need not release
// anything. It also checks by pointer that the selection holds the knowledge base's own normalized
// descriptions, not copies; this is why just the table and the uncovered description are freed
// here.
Covered cover(const MvrSemDesc *request, MvrKb *kb) {
  MvrCoverResult r = mvr_sem_desc_cover(request, kb);
  Covered c;
  for (uint32_t i = 0; r.selected && i < r.selected->bucket_count; ++i) {
    if (!mvr::EntityTable::is_live(r.selected, i)) continue;
    c.selected.insert(r.selected->keys[i]);
    EXPECT_EQ(r.selected->values[i], mvr_kb_normalized_individual(kb, r.selected->keys[i]));
  }
  c.uncovered = describe(r.uncovered);
  uhash_free_MvrEntityTable(r.selected);
  mvr_sem_desc_free(r.uncovered);
  return c;
}

struct Individual {
  MvrEntityPtr handle;
  const char *desc;
  // Covering looks at the lowest bit: types 1 and 3 may be chosen, type 2 may not.
  uint8_t type;
};

struct CoveringCase {
  const char *name;
  const char *request;
  std::vector<Individual> individuals;
  std::set<MvrEntityPtr> selected;
  // Compared as text in the order describe prints, with atoms before numbers: the request "min 3 5
  // 1" left whole reads "1 min 3 5".
  const char *uncovered;
};

// GoogleTest finds this overload by argument-dependent lookup and names the case in failure
// messages instead of dumping the struct's bytes.
void PrintTo(const CoveringCase &c, std::ostream *out) { *out << c.name; }

class Covering : public testing::TestWithParam<CoveringCase> {};

TEST_P(Covering, ChoosesGreedily) {
  const CoveringCase &c = GetParam();
  Kb k;
  for (const Individual &i : c.individuals) k.add(i.handle, i.desc, i.type);
  SemDescPtr request = normalized(c.request);
  // Covering works down a rest of its own; the request belongs to the caller and must read the
  // same afterwards.
  std::string before = describe(request.get());
  Covered r = cover(request.get(), k.kb);
  EXPECT_EQ(r.selected, c.selected);
  EXPECT_EQ(r.uncovered, c.uncovered);
  EXPECT_EQ(describe(request.get()), before);
}

// Atoms are below 10, roles 5 to 7; individuals from 100. None of these cases
// depends on the bucket order.
INSTANTIATE_TEST_SUITE_P(
    Cases, Covering,
    testing::Values(
        CoveringCase{"EmptyRequest", "", {{100, "1", 1}}, {}, ""},
        CoveringCase{"NoIndividuals", "1 2", {}, {}, "1 2"},
        CoveringCase{"OneEachForTwoAtoms", "1 2", {{100, "1", 1}, {101, "2", 1}}, {100, 101}, ""},
        CoveringCase{"OneThatCoversAllIsChosenAlone", "1 2", {{100, "1", 1}, {101, "1 2", 1}}, {101}, ""},
        CoveringCase{"NegatingTheRequestExcludes", "1 2", {{100, "!1 2", 1}}, {}, "1 2"},
        CoveringCase{"Type2IsNeverConsidered", "1 2", {{100, "1", 2}, {101, "2", 3}}, {101}, "1"},
        CoveringCase{"LargerAtLeastCovers", "min 3 5 1", {{100, "min 5 5", 1}}, {100}, "1"},
        CoveringCase{"SmallerAtLeastDoesNotContribute", "min 3 5 1", {{100, "min 2 5", 1}}, {}, "1 min 3 5"},
        CoveringCase{"TighterAtMostCovers", "max 3 6", {{100, "max 1 6", 1}, {101, "max 4 6", 1}}, {100}, ""},
        CoveringCase{"FillersAreCoveredInside", "all 5 (1 2) 3",
                     {{100, "all 5 (1)", 1}, {101, "all 5 (2) 3", 1}}, {100, 101}, ""},
        CoveringCase{"NothingCoveredLeavesTheRequest", "1 !2", {{100, "3 !4", 1}}, {}, "1 !2"},
        // No successor on 5 meets every universal restriction on 5, as in
        // abduction, at any depth.
        CoveringCase{"AtMostZeroCoversTheUniversal", "1 all 5 (2)", {{100, "max 0 5", 1}}, {100}, "1"},
        CoveringCase{"AtMostZeroCoversInsideAFiller", "all 6 (1 all 5 (2 3))", {{100, "all 6 (max 0 5)", 1}}, {100},
                     "all 6 (1)"},
        // An individual whose constituents a chosen one already provides is
        // left out.
        CoveringCase{"NoGainNoChoice", "1 2 3", {{100, "1 2", 1}, {101, "2", 1}, {102, "3", 1}}, {100, 102}, ""}));

TEST(CoveringOrder, ClashingIndividualsOnlyTheFirstInBucketOrderIsChosen) {
  Kb k;
  k.add(100, "1 3");
  k.add(101, "!3 2");
  SemDescPtr request = normalized("1 2");
  // Bucket order comes from the hash, so the expectation is computed from the table instead of
  // being fixed. If 100 comes first it covers 1, its atom 3 then rules out 101 with !3, and "2"
  // stays uncovered.
  bool first_is_100 = k.bucket(100) < k.bucket(101);
  Covered r = cover(request.get(), k.kb);
  // Both score 1; the first met wins, and the other clashes with it.
  EXPECT_EQ(r.selected, (std::set<MvrEntityPtr>{first_is_100 ? 100u : 101u}));
  EXPECT_EQ(r.uncovered, first_is_100 ? "2" : "1");
}

TEST(CoveringOrder, EqualScoresGoToTheFirstInBucketOrder) {
  // Individuals 100 to 105 each cover one of the atoms 1 and 2; the first in
  // bucket order is chosen, then the first that covers the other atom.
  Kb k;
  // Even handles get atom 1 and odd handles atom 2, so parity tells which half of the request an
  // individual covers.
  for (MvrEntityPtr i = 100; i < 106; ++i) k.add(i, i % 2 ? "2" : "1");
  std::vector<MvrEntityPtr> by_bucket;
  for (uint32_t b = 0; b < k.kb->individuals->bucket_count; ++b)
    if (mvr::EntityTable::is_live(k.kb->individuals, b)) by_bucket.push_back(k.kb->individuals->keys[b]);
  MvrEntityPtr first = by_bucket[0], second = 0;
  // Once the first is chosen, individuals of its parity have nothing left to contribute. With
  // bucket order 102, 104, 101 the choice is 102 and then 101; 104 is passed over.
  for (MvrEntityPtr i : by_bucket)
    if (i % 2 != first % 2) {
      second = i;
      break;
    }
  SemDescPtr request = normalized("1 2");
  EXPECT_EQ(cover(request.get(), k.kb).selected, (std::set<MvrEntityPtr>{first, second}));
}

TEST(CoveringIndividuals, StoredDescriptionsAreNormalizedOnFirstUse) {
  Kb k;
  k.add(100, "1 all 5 (2 !2)");
  SemDescPtr request = normalized("1");
  EXPECT_EQ(cover(request.get(), k.kb).selected, (std::set<MvrEntityPtr>{100}));
  // The entry itself now holds the normal form: the filler 2 and !2 is unsatisfiable, so it became
  // bottom together with at most 0 successors on 5. Later coverings find it already normalized.
  EXPECT_EQ(describe(mvr_kb_find_individual(k.kb, 100)->description), "1 max 0 5 all 5 (99)");
}

TEST(CoveringTests, ContributionAsAbductionWouldDropTheConstituent) {
  // The candidate contributes when it would remove at least one constituent of the rest, at any
  // depth. A number must be at least as strict as the demanded one, so "min 2 5" does nothing for
  // "min 3 5", and a universal restriction counts if its filler contributes inside or the
  // candidate has at most 0 on that role.
  struct Case {
    const char *candidate, *rest;
    bool contributes;
  };
  for (const Case &c : {Case{"1", "", false}, Case{"1", "2 1", true}, Case{"!1", "1", false}, Case{"!1", "!1", true},
                        Case{"min 3 5", "min 3 5", true}, Case{"min 2 5", "min 3 5", false},
                        Case{"min 9 6", "min 3 5", false}, Case{"max 2 5", "max 2 5", true},
                        Case{"max 3 5", "max 2 5", false}, Case{"", "max 2 5", false},
                        Case{"all 5 (1)", "all 5 (2 1)", true}, Case{"all 6 (1)", "all 5 (1)", false},
                        Case{"all 5 (all 6 (min 1 7))", "all 5 (all 6 (min 1 7))", true},
                        Case{"all 5 (1)", "all 5 (2)", false}, Case{"max 0 5", "all 5 (2)", true},
                        Case{"max 0 6", "all 5 (2)", false}, Case{"max 1 5", "all 5 (2)", false},
                        Case{"all 6 (max 0 5)", "all 6 (all 5 (1))", true}}) {
    // Parsed without normalizing, so each pair reaches the function exactly as it is written in
    // the table.
    SemDescPtr candidate(parse_description(c.candidate)), rest(parse_description(c.rest));
    EXPECT_EQ(mvr_sem_desc_contributes_to(candidate.get(), rest.get()), c.contributes)
        << c.candidate << " | " << c.rest;
  }
}

TEST(CoveringTests, SelectionCheckTakesEveryChosenDescriptionFirst) {
  SemDescPtr a = normalized("1"), b = normalized("2 min 1 5 all 5 (3)"), bottom_form = normalized("1 !1");
  MvrEntityTable *selected = uhmap_alloc_MvrEntityTable();
  // No table and an empty table both mean that nothing is chosen yet, so there is nothing to clash
  // with.
  EXPECT_TRUE(mvr_sem_desc_compatible_with_selection(a.get(), nullptr, kBottom));
  EXPECT_TRUE(mvr_sem_desc_compatible_with_selection(a.get(), selected, kBottom));
  // The table borrows a and b, which stay owned by their smart pointers; the free at the end
  // releases the table alone.
  uhmap_set_MvrEntityTable(selected, 100, a.get(), nullptr);
  uhmap_set_MvrEntityTable(selected, 101, b.get(), nullptr);
  // The two clashing candidates hit different entries: !1 clashes with a alone, and !3 inside role
  // 5 clashes with b alone, whose "min 1 5" requires a successor that is 3. A check that looked at
  // just one chosen description would miss one of them.
  SemDescPtr fits = normalized("2 all 5 (!4)"), clashes_at_top = normalized("!1"), clashes_inside = normalized("all 5 (!3)");
  EXPECT_TRUE(mvr_sem_desc_compatible_with_selection(fits.get(), selected, kBottom));
  EXPECT_FALSE(mvr_sem_desc_compatible_with_selection(clashes_at_top.get(), selected, kBottom));
  EXPECT_FALSE(mvr_sem_desc_compatible_with_selection(clashes_inside.get(), selected, kBottom));
  // The chosen description is the first argument: a candidate in bottom form
  // is compatible with nothing that is not.
  EXPECT_FALSE(mvr_sem_desc_compatible_with_selection(bottom_form.get(), selected, kBottom));
  uhash_free_MvrEntityTable(selected);
}

// ---- Against the literal greedy loop, on random knowledge bases ----

// The loop exactly as stated: every pass visits every individual in bucket
// order, and every candidate that passes the filters costs one abduction.
struct ReferenceCover {
  std::set<MvrEntityPtr> selected;
  std::string uncovered;
  // Holds one entry more than there are choices: the first is the request's own maximum penalty.
  std::vector<double> scores;  // the rest's maximum penalty before and after each choice
};

// Plain greedy covering to compare against. The rest starts as a copy of the request; each pass
// abduces the rest from every candidate that passes the filters, takes the one leaving the lowest
// maximum penalty, and makes its hypothesis the new rest. It ends when a pass finds no candidate
// that lowers the penalty. As best carries over between passes, each choice must improve on the
// one before.
ReferenceCover reference_cover(const MvrSemDesc *q, MvrKb *kb) {
  const MvrEntityPtr bottom = kb->vocabulary.bottom;
  MvrEntityTable *selected = uhmap_alloc_MvrEntityTable();
  MvrEntityTable *chosen = uhset_alloc_MvrEntityTable();
  MvrSemDesc *rest = mvr_sem_desc_copy(q);
  double best = mvr_sem_desc_abduction_max_penalty(q);
  ReferenceCover out;
  out.scores.push_back(best);
  for (;;) {
    MvrEntityPtr pick = 0;
    const MvrSemDesc *pick_desc = nullptr;
    // Stands for the rest itself until a better candidate turns up. The comparison with rest below
    // relies on this: the rest must not be freed during the pass, since later candidates are still
    // abduced against it.
    MvrSemDesc *candidate_rest = rest;
    const MvrEntityTable *individuals = kb->individuals;
    for (uint32_t i = 0; i < individuals->bucket_count; ++i) {
      if (!mvr::EntityTable::is_live(individuals, i)) continue;
      auto *entry = static_cast<MvrIndividualEntry *>(individuals->values[i]);
      MvrEntityPtr h = individuals->keys[i];
      if (!(entry->type & 1) || uhash_get_MvrEntityTable(chosen, h) != MVR_NOT_FOUND) continue;
      MvrSemDesc *d = mvr_kb_normalized_individual(kb, h);
      // Compatibility is tested against the whole request q, not the shrinking rest, while
      // contribution is tested against the rest. The argument order matters too, because a
      // description in bottom form is treated differently as first and as second argument.
      if (!mvr_sem_desc_is_compatible(d, q, bottom) || !mvr_sem_desc_compatible_with_selection(d, selected, bottom) ||
          !mvr_sem_desc_contributes_to(d, rest))
        continue;
      MvrSemDesc *h_desc = mvr_sem_desc_abduce(d, rest).hypothesis;
      double b = mvr_sem_desc_abduction_max_penalty(h_desc);
      // Strictly lower, so on equal scores the earlier bucket keeps the choice: after one
      // candidate leaves 1, another that also leaves 1 is dropped.
      if (b < best) {
        pick = h;
        pick_desc = d;
        if (candidate_rest != rest) mvr_sem_desc_free(candidate_rest);
        candidate_rest = h_desc;
        best = b;
      } else {
        mvr_sem_desc_free(h_desc);
      }
    }
    // Without a pick, candidate_rest is still the rest itself, so there is no second description
    // to free before leaving.
    if (!pick_desc) break;
    uhset_insert_MvrEntityTable(chosen, pick, nullptr);
    // The table takes non-const pointers, hence the cast. The description stays the property of
    // the knowledge base.
    uhmap_set_MvrEntityTable(selected, pick, const_cast<MvrSemDesc *>(pick_desc), nullptr);
    // Safe to release now that the pass is over; the picked hypothesis is a separate description
    // and takes its place.
    mvr_sem_desc_free(rest);
    rest = candidate_rest;
    out.selected.insert(pick);
    out.scores.push_back(mvr_sem_desc_abduction_max_penalty(rest));
  }
  out.uncovered = describe(rest);
  mvr_sem_desc_free(rest);
  uhash_free_MvrEntityTable(chosen);
  uhash_free_MvrEntityTable(selected);
  return out;
}

// One generator with this shape makes both the individuals and the requests of a run, so they draw
// on the same few concepts and often overlap or clash.
mvr::test::RandomSemDescShape individual_shape() {
  mvr::test::RandomSemDescShape shape;
  shape.concepts = 10;
  shape.max_per_kind = 2;
  shape.bottom_percent = 1;
  return shape;
}

// Small bases meet every filter often; wide ones (larger requests, more
// individuals) run many passes, where candidates that were scored in an
// earlier pass are looked at again.
struct CoveringRun {
  const char *name;
  uint64_t seed;
  mvr::test::RandomSemDescShape shape;
  // max_individuals bounds the number of loads in a round and also scales the range of handles.
  // More than min_several rounds must choose two or more individuals, or the run proves too little
  // about repeated passes.
  uint32_t rounds, max_individuals, min_several;
};

mvr::test::RandomSemDescShape wide_shape() {
  mvr::test::RandomSemDescShape shape;
  shape.concepts = 24;
  shape.roles = 4;
  shape.max_per_kind = 4;
  shape.bottom_percent = 0;
  return shape;
}

// Compares covering with the literal loop on the same base, then checks the result directly
// against the rules for a choice, so that an error shared by both would still show.
TEST(CoveringProperties, SameChoicesAsTheLiteralLoopAndEveryChoiceFits) {
  const CoveringRun runs[] = {
      {"small", 29, individual_shape(), 300, 40, 30},
      {"wide", 37, wide_shape(), 200, 400, 60},
  };
  for (const CoveringRun &run : runs) {
    SCOPED_TRACE(run.name);
    mvr::test::RandomSemDesc random(run.seed, run.shape);
    const MvrEntityPtr bottom = random.shape().bottom;
    uint32_t chose_several = 0;
    for (uint32_t round = 0; round < run.rounds; ++round) {
      // The base must share the generator's bottom, because the random descriptions are normalized
      // with that one and not with kBottom.
      Kb k(bottom);
      uint32_t n = random.below(run.max_individuals);
      std::map<MvrEntityPtr, uint8_t> types;
      for (uint32_t i = 0; i < n; ++i) {
        // Handles can repeat, so n counts loads rather than individuals. The map then keeps the
        // type of the last load, which the checks below go by.
        MvrEntityPtr h = 5000 + random.below(25 * run.max_individuals);
        types[h] = static_cast<uint8_t>(1 + random.below(3));
        mvr_kb_load_individual(k.kb, h, random.next().release(), types[h]);
      }
      SemDescPtr request = random.next_normalized();
      ReferenceCover expected = reference_cover(request.get(), k.kb);
      Covered got = cover(request.get(), k.kb);
      ASSERT_EQ(got.selected, expected.selected) << "round " << round << ": " << describe(request.get());
      ASSERT_EQ(got.uncovered, expected.uncovered) << "round " << round;
      if (expected.selected.size() > 1) ++chose_several;

      for (size_t i = 1; i < expected.scores.size(); ++i) ASSERT_LT(expected.scores[i], expected.scores[i - 1]);
      // Covering stops only when no eligible individual left out would lower
      // the rest's maximum penalty by abducing it.
      SemDescPtr rest(parse_description(got.uncovered));
      // The covering helper has already freed its selection table, so it is rebuilt here from the
      // chosen handles, with descriptions borrowed from the knowledge base.
      MvrEntityTable *selected = uhmap_alloc_MvrEntityTable();
      for (MvrEntityPtr h : got.selected)
        uhmap_set_MvrEntityTable(selected, h, mvr_kb_normalized_individual(k.kb, h), nullptr);
      const double rest_penalty = mvr_sem_desc_abduction_max_penalty(rest.get());
      for (const auto &[h, type] : types) {
        const MvrSemDesc *d = mvr_kb_normalized_individual(k.kb, h);
        // The same filters as in the loop, except contribution. Leaving that one out also shows
        // that an individual rejected for not contributing could not have lowered the penalty.
        if (!(type & 1) || got.selected.count(h) || !mvr_sem_desc_is_compatible(d, request.get(), bottom) ||
            !mvr_sem_desc_compatible_with_selection(d, selected, bottom))
          continue;
        SemDescPtr h_rest(mvr_sem_desc_abduce(d, rest.get()).hypothesis);
        // Equality is allowed, because a choice has to lower the penalty strictly.
        ASSERT_GE(mvr_sem_desc_abduction_max_penalty(h_rest.get()), rest_penalty)
            << "round " << round << ": " << describe(d) << " would lower " << got.uncovered;
      }
      uhash_free_MvrEntityTable(selected);
      for (MvrEntityPtr h : got.selected) {
        const MvrSemDesc *d = mvr_kb_normalized_individual(k.kb, h);
        ASSERT_TRUE(types[h] & 1);
        ASSERT_TRUE(mvr_sem_desc_is_compatible(d, request.get(), bottom));
        // Goes over ordered pairs, so each two chosen individuals are tested in both argument
        // orders, though covering itself always puts the one chosen earlier first.
        for (MvrEntityPtr other : got.selected)
          if (other != h) ASSERT_TRUE(mvr_sem_desc_is_compatible(mvr_kb_normalized_individual(k.kb, other), d, bottom));
      }
    }
    EXPECT_GT(chose_several, run.min_several);
  }
}

TEST(CoveringProperties, ScoreWithoutHypothesisEqualsTheHypothesisMaximumPenalty) {
  mvr::test::RandomSemDesc random(31, individual_shape());
  SemDescPtr empty(mvr_sem_desc_alloc());
  for (int i = 0; i < 3000; ++i) {
    // The demand is always normalized, but every fifth supply is left as generated, and every
    // seventh is then replaced by the empty description.
    SemDescPtr supply = i % 5 ? random.next_normalized() : random.next(), demand = random.next_normalized();
    if (i % 7 == 0) supply = SemDescPtr(mvr_sem_desc_alloc());
    MvrAbductionResult r = mvr_sem_desc_abduce(supply.get(), demand.get());
    // The doubles are compared exactly, so the shortcut has to add up its fractions in an order
    // that rounds as the hypothesis does.
    ASSERT_EQ(mvr_sem_desc_abduced_max_penalty(supply.get(), demand.get()),
              mvr_sem_desc_abduction_max_penalty(r.hypothesis))
        << describe(supply.get()) << " | " << describe(demand.get());
    mvr_sem_desc_free(r.hypothesis);
  }
}

// The summaries covering reads instead of descriptions: compatibility from
// signatures is compatibility, contribution is never ruled out wrongly, and
// the bound on a candidate's reach is never below its reach.
TEST(CoveringProperties, SignaturesAgreeWithTheTestsTheyStandFor) {
  mvr::test::RandomSemDescShape shape = individual_shape();
  shape.bottom_percent = 5;
  mvr::test::RandomSemDesc random(41, shape);
  const MvrEntityPtr bottom = shape.bottom;
  for (int i = 0; i < 4000; ++i) {
    SemDescPtr a = i % 3 ? random.next_normalized() : random.next(), b = random.next_normalized();
    mvr::cover::Signature sa(a.get(), bottom), sb(b.get(), bottom);
    // Must agree in both directions: a wrong yes would admit a clashing individual, a wrong no
    // would lose an eligible one.
    ASSERT_EQ(mvr::cover::Signature::compatible(a.get(), sa, b.get(), sb, bottom),
              mvr_sem_desc_is_compatible(a.get(), b.get(), bottom))
        << describe(a.get()) << " | " << describe(b.get());
    // Checked one way only. The signatures may say yes where nothing is contributed, which costs
    // just a wasted look, but a wrong no would drop a useful candidate.
    if (mvr_sem_desc_contributes_to(a.get(), b.get())) ASSERT_TRUE(mvr::cover::Signature::may_contribute(sa, sb));
    // The reach is how far abducing b from a lowers b's maximum penalty. The bound may be larger,
    // but if it were smaller, a candidate skipped because of it could have been the best one.
    double reach = mvr_sem_desc_abduction_max_penalty(b.get()) - mvr_sem_desc_abduced_max_penalty(a.get(), b.get());
    ASSERT_GE(mvr::cover::ReachBound(b.get()).of(sa), reach) << describe(a.get()) << " | " << describe(b.get());
  }
}

// Under every failing allocation covering gives no result (both parts NULL)
// or the whole one, whether the individuals' normal forms were computed
// before or are computed under the failures.
TEST(CoveringMemory, GivesTheWholeResultOrNoneUnderEveryAllocationFailure) {
  for (bool normalized_first : {true, false}) {
    SCOPED_TRACE(normalized_first ? "individuals normalized first" : "individuals normalized in the sweep");
    // 100 and 102 clash on atom 3 and 103 has the excluded type, so the sweep also passes through
    // rejected candidates.
    auto load = [](Kb &k) {
      k.add(100, "1 3 all 5 (1)");
      k.add(101, "2 min 2 5");
      k.add(102, "!3 4 max 1 6");
      k.add(103, "4", 2);
      k.add(104, "2 4 all 5 (2)");
    };
    // The expected result is computed on a twin base. Computing it on k would normalize its
    // individuals beforehand, and the second round of the loop would no longer meet failures while
    // normal forms are being built.
    Kb k, other;
    load(k);
    load(other);
    SemDescPtr request = normalized("1 2 4 min 1 5 all 5 (1 2)");
    const Covered full = cover(request.get(), other.kb);
    ASSERT_GE(full.selected.size(), 2u);
    if (normalized_first)
      for (MvrEntityPtr i = 100; i < 105; ++i) mvr_kb_normalized_individual(k.kb, i);
    // All runs share k, so whatever a failed run leaves in the knowledge base is what the next run
    // starts from.
    int failures = mvr::test::for_each_allocation_failure([&](auto) {
      MvrCoverResult r = mvr_sem_desc_cover(request.get(), k.kb);
      EXPECT_EQ(r.selected == nullptr, r.uncovered == nullptr);
      if (r.selected) {
        std::set<MvrEntityPtr> selected;
        for (uint32_t i = 0; i < r.selected->bucket_count; ++i)
          if (mvr::EntityTable::is_live(r.selected, i)) selected.insert(r.selected->keys[i]);
        EXPECT_EQ(selected, full.selected);
        EXPECT_EQ(describe(r.uncovered), full.uncovered);
      }
      uhash_free_MvrEntityTable(r.selected);
      mvr_sem_desc_free(r.uncovered);
    });
    // Guards against a sweep that hardly met a failing allocation and so tested nothing.
    EXPECT_GT(failures, 3);
    // With allocation working again, the same base must still give the whole result, which shows
    // that the failures left its stored descriptions usable.
    Covered again = cover(request.get(), k.kb);
    EXPECT_EQ(again.selected, full.selected);
    EXPECT_EQ(again.uncovered, full.uncovered);
  }
}

}  // namespace
