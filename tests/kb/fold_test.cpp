// Folding descriptions back onto the names of the terminology.
#include <gtest/gtest.h>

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
