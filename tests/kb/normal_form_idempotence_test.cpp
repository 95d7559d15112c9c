// Normal forms are a fixpoint: normalizing a normal form again against the
// same knowledge base gives it back unchanged, whatever the terminology tells
// about top (a description of top applies at every level, fillers included,
// and must not be nested once more on every pass).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "description/sem_desc.h"
#include "kb/load_fixture.h"
#include "reasoner/reasoner_fixture.h"
#include "support/desc_text.h"
#include "support/random_sem_desc.h"

namespace mvr::test {
namespace {

// A copy of d (marks clear, as a caller would hand it in) normalized against
// the knowledge base.
SemDescPtr renormalized(MvrKb *kb, const MvrSemDesc *d) {
  SemDescPtr again(mvr_sem_desc_copy(d));
  mvr_kb_sem_desc_normalize(kb, again.get());
  return again;
}

// Equal in content: the same constituents in the same order at every depth.
// Marks are left out (a copy has none).
bool same_content(const MvrSemDesc *a, const MvrSemDesc *b) { return describe(a) == describe(b); }

// The three ways a normal form comes out of the knowledge base, each checked
// for being a fixpoint and for subsuming its re-normalization both ways.
void expect_fixpoint(MvrKb *kb, const MvrSemDesc *nf, const std::string &what) {
  ASSERT_NE(nf, nullptr) << what;
  SemDescPtr again = renormalized(kb, nf);
  EXPECT_EQ(describe(again.get()), describe(nf)) << what;
  const MvrEntityPtr bottom = kb->vocabulary.bottom;
  EXPECT_TRUE(mvr_sem_desc_subsumes(nf, again.get(), bottom)) << what;
  EXPECT_TRUE(mvr_sem_desc_subsumes(again.get(), nf, bottom)) << what;
  // A third pass changes nothing either (a pass that only converges later
  // would show here).
  SemDescPtr third = renormalized(kb, again.get());
  EXPECT_TRUE(same_content(third.get(), again.get())) << what;
}

struct TopCase {
  const char *what;
  std::vector<std::string> lines;
};

// Top's description in the shapes that reach into fillers, and the ones that
// do not; 20 is a primitive concept with a filler of its own, 21 a defined
// one, 7 an individual, and the caller description names both.
TEST(NormalFormIdempotence, NormalFormsOfConceptsIndividualsAndDescriptionsAreFixpoints) {
  const std::vector<std::string> body = {
      "concept 10",          "concept 11",
      "concept 20 : 10 all 5 (11)", "concept 21 defined : 20 all 6 (all 5 (10))",
      "concept 22 : all 5 (10)",    "individual 7 : 20 all 5 (11 all 5 (10)) min 1 5",
  };
  const TopCase cases[] = {
      {"no description of top", {}},
      {"a range: top below all 5 (10)", {"concept 1 : all 5 (10)"}},
      {"two levels: top below all 5 (all 6 (11))", {"concept 1 : all 5 (all 6 (11))"}},
      {"a range whose filler names a concept with a filler", {"concept 1 : all 5 (20)"}},
      {"a range on a role used inside itself", {"concept 1 : all 5 (10 all 6 (11)) all 6 (10)"}},
      {"an existence: top below min 1 5", {"concept 1 : min 1 5"}},
      {"an atom: top below 10", {"concept 1 : 10"}},
      {"an atom and a range", {"concept 1 : 11 all 5 (10)"}},
  };
  for (const TopCase &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines = c.lines;
    lines.insert(lines.end(), body.begin(), body.end());
    TestProvider source(lines);
    LoadedKb k(source);
    for (MvrEntityPtr concept_ptr : {1, 10, 20, 21, 22})
      expect_fixpoint(k.kb, mvr_kb_normalized_concept(k.kb, concept_ptr), "concept " + std::to_string(concept_ptr));
    expect_fixpoint(k.kb, mvr_kb_normalized_individual(k.kb, 7), "individual 7");
    SemDescPtr caller(parse_description("21 all 5 (20 all 6 (10)) all 6 (22)"));
    mvr_kb_sem_desc_normalize(k.kb, caller.get());
    expect_fixpoint(k.kb, caller.get(), "caller description");
  }
}

// The reasoner's answers agree with each other once a normal form is handed
// back in: Parent = Person with a child, every child a Person (a range), and
// alice a Person with a child. An individual described by alice's normal form
// (as a host that stores and reloads normal forms has it) is a Parent too, and
// the two individuals subsume each other.
TEST(NormalFormIdempotence, ReloadedNormalFormsKeepTheReasonersAnswers) {
  const MvrEntityPtr person = 10, parent = 11, alice = 7, again = 8;
  TestProvider source({"concept 1 : all 5 (10)", "concept 10", "concept 11 defined : 10 min 1 5",
                       "individual 7 : 10 min 1 5"});
  ReasonerPtr r = reasoner_of(source);
  ASSERT_TRUE(r);
  MvrKb *kb = mvr_reasoner_get_kb(r.get());
  ASSERT_TRUE(mvr_reasoner_individual_is_instance(r.get(), alice, parent));
  mvr_kb_load_individual(kb, again, mvr_sem_desc_copy(mvr_kb_normalized_individual(kb, alice)), 1);
  EXPECT_EQ(describe(mvr_kb_normalized_individual(kb, again)), describe(mvr_kb_normalized_individual(kb, alice)));
  EXPECT_TRUE(mvr_reasoner_individual_is_instance(r.get(), again, parent));
  EXPECT_TRUE(mvr_reasoner_individual_is_instance(r.get(), again, person));
  EXPECT_TRUE(mvr_reasoner_individual_subsumes(r.get(), alice, again));
  EXPECT_TRUE(mvr_reasoner_individual_subsumes(r.get(), again, alice));
  // Parent's normal form as a caller description, normalized again, names
  // the same concept as Parent for the reasoner.
  SemDescPtr parent_again = renormalized(kb, mvr_kb_normalized_concept(kb, parent));
  const MvrSemDesc *parent_form = mvr_kb_normalized_concept(kb, parent);
  EXPECT_TRUE(mvr_reasoner_sem_desc_subsumes(r.get(), parent_again.get(), parent_form));
  EXPECT_TRUE(mvr_reasoner_sem_desc_subsumes(r.get(), parent_form, parent_again.get()));
  EXPECT_TRUE(mvr_reasoner_sem_desc_subsumes(r.get(), parent_again.get(), mvr_kb_normalized_individual(kb, again)));
}

// Random terminologies with top's description present: ranges nested up to
// three deep whose fillers name concepts (also concepts with fillers of their
// own), existence and number restrictions, atoms and negated atoms of top.
// Concept descriptions name only earlier concepts: on a cycle of
// descriptions a concept is unfolded inside its own unfolding, and which part
// of it the inner name expands to depends on where the unfolding started, with
// or without a description of top.
class RandomTerminology {
 public:
  explicit RandomTerminology(uint64_t seed) : rng_(seed) {}

  std::vector<std::string> lines() {
    std::vector<std::string> out;
    // Top names only concepts whose descriptions name nothing.
    out.push_back("concept 1 : " + top_text());
    for (MvrEntityPtr c = kFirst; c < kFirst + kLeaves; ++c)
      out.push_back("concept " + std::to_string(c) + (below(3) == 0 ? " : " + text(2, 0) : ""));
    for (MvrEntityPtr c = kFirst + kLeaves; c < kFirst + kConcepts; ++c)
      out.push_back("concept " + std::to_string(c) + (below(3) == 0 ? " defined" : "") + " : " +
                    text(3, static_cast<uint32_t>(c - kFirst)));
    for (MvrEntityPtr i = kFirstIndividual; i < kFirstIndividual + kIndividuals; ++i)
      out.push_back("individual " + std::to_string(i) + " : " + text(3, kConcepts));
    return out;
  }

  std::string caller_text() { return text(3, kConcepts); }

  static constexpr MvrEntityPtr kFirst = 10, kFirstIndividual = 100;
  static constexpr uint32_t kLeaves = 4, kConcepts = 14, kIndividuals = 4;

 private:
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  std::string role() { return std::to_string(5 + below(3)); }
  std::string leaf() { return std::to_string(kFirst + below(kLeaves)); }
  std::string name(uint32_t names) { return std::to_string(kFirst + below(names)); }

  // A description on concepts before `names` (none when 0; leaves only when
  // negated, so that a negation never names a defined concept).
  std::string text(uint32_t depth, uint32_t names) {
    std::string t;
    for (uint32_t i = names ? below(3) : 0; i > 0; --i) t += " " + name(names);
    if (below(4) == 0) t += " !" + leaf();
    if (below(3) == 0) t += " min " + std::to_string(below(3)) + " " + role();
    if (below(4) == 0) t += " max " + std::to_string(below(3)) + " " + role();
    for (uint32_t i = depth ? below(3) : 0; i > 0; --i) t += " all " + role() + " (" + text(depth - 1, names) + ")";
    return t;
  }

  std::string top_text() {
    std::string t;
    if (below(3) == 0) t += " " + leaf();
    if (below(3) == 0) t += " min 1 " + role();
    // At least one range, nested at times, naming leaves and restrictions.
    for (uint32_t i = 1 + below(2); i > 0; --i) t += " all " + role() + " (" + range(below(3)) + ")";
    return t;
  }

  std::string range(uint32_t depth) {
    std::string t = " " + leaf();
    if (below(3) == 0) t += " " + leaf();
    if (below(4) == 0) t += " max 2 " + role();
    if (depth) t += " all " + role() + " (" + range(depth - 1) + ")";
    return t;
  }

  std::mt19937_64 rng_;
};

TEST(NormalFormIdempotence, HoldsOnRandomTerminologiesWithADescriptionOfTop) {
  int with_top = 0;
  for (uint64_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomTerminology gen(seed);
    std::vector<std::string> lines = gen.lines();
    TestProvider source(lines);
    LoadedKb k(source);
    if (k.kb->flags & kKbTopDescription) ++with_top;
    // Concepts in an order of their own, so that some normal forms are
    // computed inside others and some on their own first.
    std::vector<MvrEntityPtr> concepts = {1};
    for (MvrEntityPtr c = RandomTerminology::kFirst; c < RandomTerminology::kFirst + RandomTerminology::kConcepts; ++c)
      concepts.push_back(c);
    std::shuffle(concepts.begin() + 1, concepts.end(), std::mt19937_64(seed));
    for (MvrEntityPtr c : concepts)
      expect_fixpoint(k.kb, mvr_kb_normalized_concept(k.kb, c), "concept " + std::to_string(c));
    for (MvrEntityPtr i = RandomTerminology::kFirstIndividual;
         i < RandomTerminology::kFirstIndividual + RandomTerminology::kIndividuals; ++i)
      expect_fixpoint(k.kb, mvr_kb_normalized_individual(k.kb, i), "individual " + std::to_string(i));
    for (int n = 0; n < 4; ++n) {
      SemDescPtr caller(parse_description(gen.caller_text()));
      mvr_kb_sem_desc_normalize(k.kb, caller.get());
      expect_fixpoint(k.kb, caller.get(), "caller description " + describe(caller.get()));
    }
    if (HasFailure()) {
      for (const std::string &line : lines) ADD_FAILURE() << line;
      break;
    }
  }
  EXPECT_GT(with_top, 100);
}

}  // namespace
}  // namespace mvr::test
