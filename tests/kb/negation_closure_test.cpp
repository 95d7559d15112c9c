// Normal forms hold the negations their levels imply: X implies ¬P when X and
// P cannot meet, for every name the terminology negates.
#include <gtest/gtest.h>

#include <string>

#include "kb/load_fixture.h"
#include "support/desc_text.h"

namespace mvr::test {
namespace {

// Each case: a terminology in which concept 10 lies below 20, which holds
// the negation of 30; `equivalent` when both are defined and mean the same.
struct Case {
  const char *what;
  std::initializer_list<std::string_view> lines;
  bool equivalent;  // 20 also below 10
};

TEST(NegationClosure, ALevelThatCannotMeetANameImpliesItsNegation) {
  const Case cases[] = {
      {"P below A, X below not A", {"concept 30 : 31", "concept 31", "concept 10 : !31", "concept 20 defined : !30"}, false},
      {"numbers that cross", {"concept 30 : min 2 5", "concept 10 : max 1 5", "concept 20 defined : !30"}, false},
      {"a name of P's group negated", {"concept 30 equiv 32", "concept 32 equiv 30", "concept 10 : !32",
                                        "concept 20 defined : !30"}, false},
      {"inside a filler", {"concept 30 : 31", "concept 31", "concept 10 : all 5 (!31)",
                           "concept 20 defined : all 5 (!30)"}, false},
      {"fillers that clash under an existence", {"concept 30 : min 1 6 all 6 (31)", "concept 31",
                                                 "concept 10 : all 6 (!31)", "concept 20 defined : !30"}, false},
      {"an unsatisfiable P's negation holds everywhere", {"concept 30 : 31 !31", "concept 31", "concept 10 defined : 33",
                                                          "concept 33", "concept 20 defined : 33 !30"}, true},
      {"a range that cannot meet P", {"concept 1 : all 5 (40)", "concept 40 : !41", "concept 41",
                                      "concept 30 : 41", "concept 10 defined", "concept 20 defined : all 5 (!30)"}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TestProvider source(c.lines);
    LoadedKb k(source);
    const MvrSemDesc *x = mvr_kb_normalized_concept(k.kb, 10);
    const MvrSemDesc *d = mvr_kb_normalized_concept(k.kb, 20);
    EXPECT_TRUE(mvr_sem_desc_subsumes(d, x, 2)) << describe(d) << " against " << describe(x);
    EXPECT_EQ(mvr_sem_desc_subsumes(x, d, 2), c.equivalent) << describe(x) << " against " << describe(d);
  }
}

// The negation goes only where it is implied, and a caller's description
// gets it as a stored one does.
TEST(NegationClosure, AddsNothingWhereTheNameCanMeetTheLevel) {
  TestProvider source({"concept 30 : 31", "concept 31", "concept 10 : !31", "concept 11 : 32", "concept 32",
                       "concept 20 defined : !30"});
  LoadedKb k(source);
  EXPECT_EQ(describe(mvr_kb_normalized_concept(k.kb, 11)), "32 11");
  EXPECT_EQ(describe(mvr_kb_normalized_concept(k.kb, 10)), "10 !31 !30");
  MvrSemDesc *caller = parse_description("all 5 (!31)");
  EXPECT_TRUE(mvr_kb_sem_desc_normalize(k.kb, caller));
  EXPECT_EQ(describe(caller), "all 5 (!31 !30)");
  mvr_sem_desc_free(caller);
}

}  // namespace
}  // namespace mvr::test
