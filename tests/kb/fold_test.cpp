// Folding descriptions back onto the names of the terminology.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kb/load_fixture.h"
#include "support/desc_text.h"
#include "support/failing_alloc.h"
#include "support/random_sem_desc.h"

namespace mvr::test {
namespace {

// 10 implies 11 (and 12), 11 implies 12; 13 is defined; 15 and 16 imply
// each other.
TestProvider &terminology() {
  static TestProvider source({"concept 10 : 11 min 2 5 !20", "concept 11 : 12", "concept 12",
                              "concept 13 defined : 14 all 5 (11)", "concept 14", "concept 15 : 16",
                              "concept 16 : 15"});
  return source;
}

TEST(Fold, KeepsOnlyWhatTheNamesDoNotImply) {
  struct Case {
    const char *input;
    const char *folded;
  };
  const Case cases[] = {
      {"10 11", "10"},
      {"11 10", "10"},
      {"11 12", "11"},
      {"10 min 2 5 !20", "10"},
      {"10 min 3 5 !20 !21", "10 !21 min 3 5"},
      {"13 14 all 5 (11)", "13"},
      {"16 15", "16"},
      {"99 10 11", "99 10"},
      {"all 6 (10 11 all 7 (11 12))", "all 6 (10 all 7 (11))"},
      {"", ""},
  };
  LoadedKb k(terminology());
  for (const Case &c : cases) {
    SemDescPtr d(parse_description(c.input));
    mvr_kb_sem_desc_fold(k.kb, d.get());
    EXPECT_EQ(describe(d.get()), c.folded) << c.input;
  }
}

TEST(Fold, RefoldingAFoldedDescriptionChangesNothing) {
  LoadedKb k(terminology());
  SemDescPtr d(parse_description("11 10 max 4 6 all 6 (12 11 13 14)"));
  mvr_kb_sem_desc_fold(k.kb, d.get());
  std::string once = describe(d.get());
  EXPECT_EQ(once, "10 max 4 6 all 6 (11 13)");
  mvr_kb_sem_desc_fold(k.kb, d.get());
  EXPECT_EQ(describe(d.get()), once);
}

// The filler names 10, a name of its own level, and 11, which 10 implies:
// folding drops 11 from the filler, and the filler is still unfolded to hold
// it again in the normal form.
TEST(Fold, FoldedDescriptionNormalizesLikeTheOriginal) {
  LoadedKb k(terminology());
  SemDescPtr d(parse_description("10 all 6 (10 11)"));
  SemDescPtr folded(mvr_sem_desc_copy(d.get()));
  mvr_kb_sem_desc_fold(k.kb, folded.get());
  EXPECT_EQ(describe(folded.get()), "10 all 6 (10)");
  EXPECT_TRUE(mvr_kb_sem_desc_normalize(k.kb, d.get()));
  EXPECT_TRUE(mvr_kb_sem_desc_normalize(k.kb, folded.get()));
  EXPECT_EQ(describe(folded.get()), describe(d.get()));
}

// Random acyclic terminologies: concept c's description names only concepts
// above c (and a few handles that are no concepts), at every depth, and
// about a third of the concepts are defined. Descriptions are written as
// texts for the test provider.
class RandomTerminology {
 public:
  static constexpr MvrEntityPtr kConcepts = 12;  // concepts 1 .. kConcepts
  static constexpr MvrEntityPtr kBottom = 1000;

  explicit RandomTerminology(uint64_t seed) : rng_(seed) {}

  std::vector<std::string> lines() {
    std::vector<std::string> out = {"vocabulary 999 " + std::to_string(kBottom)};
    for (MvrEntityPtr c = 1; c <= kConcepts; ++c)
      out.push_back("concept " + std::to_string(c) + (below(3) == 0 ? " defined" : "") + " : " + text(c, 0));
    return out;
  }

  // A description naming concepts above `floor` (any concept for 0).
  std::string text(MvrEntityPtr floor, int depth) {
    std::string t;
    auto word = [&](const std::string &w) { t += (t.empty() ? "" : " ") + w; };
    auto name = [&] {
      return floor < kConcepts && below(5) ? floor + 1 + below(static_cast<uint32_t>(kConcepts - floor))
                                           : 50 + below(3);
    };
    std::vector<MvrEntityPtr> atoms;
    for (uint32_t i = below(3); i > 0; --i) {
      MvrEntityPtr a = name();
      if (std::find(atoms.begin(), atoms.end(), a) == atoms.end()) atoms.push_back(a);
    }
    for (MvrEntityPtr a : atoms) word(std::to_string(a));
    if (below(4) == 0) word("!" + std::to_string(50 + below(4)));
    if (below(3) == 0) word("min " + std::to_string(1 + below(2)) + " " + std::to_string(5 + below(2)));
    if (below(4) == 0) word("max " + std::to_string(below(3)) + " " + std::to_string(5 + below(2)));
    if (depth < 2)
      for (uint32_t i = below(3), role = 5; i > 0; --i, ++role) word("all " + std::to_string(role) + " (" + text(floor, depth + 1) + ")");
    return t;
  }

 private:
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  std::mt19937_64 rng_;
};

// The description's normal form against the knowledge base, from a copy.
SemDescPtr normal_form(MvrKb *kb, const MvrSemDesc *d) {
  SemDescPtr n(mvr_sem_desc_copy(d));
  mvr_kb_sem_desc_normalize(kb, n.get());
  return n;
}

// Folding rewrites a description in terms of its names without changing what
// it means: its normal form and that of the original subsume each other.
TEST(FoldProperties, FoldingKeepsTheNormalFormOverAcyclicTerminologies) {
  int folded_differently = 0;
  for (uint64_t seed = 1; seed <= 60; ++seed) {
    RandomTerminology random(seed);
    TestProvider source(random.lines());
    LoadedKb k(source);
    for (int i = 0; i < 40; ++i) {
      std::string text = random.text(0, 0);
      SemDescPtr d(parse_description(text));
      SemDescPtr before = normal_form(k.kb, d.get());
      SemDescPtr folded(mvr_sem_desc_copy(d.get()));
      mvr_kb_sem_desc_fold(k.kb, folded.get());
      SemDescPtr after = normal_form(k.kb, folded.get());
      const MvrEntityPtr bottom = RandomTerminology::kBottom;
      ASSERT_TRUE(mvr_sem_desc_subsumes(before.get(), after.get(), bottom) &&
                  mvr_sem_desc_subsumes(after.get(), before.get(), bottom))
          << "seed " << seed << ": " << text << " folds to " << describe(folded.get()) << "\n  normal form "
          << describe(before.get()) << "\n  after folding " << describe(after.get());
      folded_differently += describe(folded.get()) != describe(d.get());
    }
  }
  EXPECT_GT(folded_differently, 500);
}

TEST(Fold, ExhaustedMemoryLeavesAValidDescription) {
  LoadedKb k(terminology());
  SemDescPtr input(parse_description("11 10 min 3 5 all 6 (12 11 all 7 (16 15))"));
  int injected = for_each_allocation_failure([&](auto) {
    SemDescPtr d(mvr_sem_desc_copy(input.get()));
    if (d) mvr_kb_sem_desc_fold(k.kb, d.get());
  });
  EXPECT_GT(injected, 10);
}

}  // namespace
}  // namespace mvr::test
