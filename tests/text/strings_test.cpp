/*
 * Tests the counted strings and the string provider through the public interface, and the size
 * calculation behind repetition directly. The string tests check text, length and terminator and
 * release the results that own memory. Tests of exhausted memory hold a guard that makes the
 * engine's allocations fail until the scope ends. The provider tests pass a context in which
 * callbacks record their arguments, which separates what a callback supplied from the bracketed
 * fallback and shows whether the caller's own pointers reached it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "marvolt.h"
#include "support/failing_alloc.h"
#include "text/string_size.h"

namespace {

// Uses the stored length, so that characters after an embedded NUL take part in the comparison
// instead of being cut off.
std::string text_of(MvrString s) { return std::string(s.cstr, s.length); }

TEST(String, InitBorrowsTheText) {
  const char *empty = "";
  MvrString e = mvr_string_init(empty);
  // Comparing addresses rather than characters shows that nothing was copied; a borrowed string is
  // therefore not released here.
  EXPECT_EQ(e.cstr, empty);
  EXPECT_EQ(e.length, 0u);
  const char *abc = "abc";
  MvrString s = mvr_string_init(abc);
  EXPECT_EQ(s.cstr, abc);
  EXPECT_EQ(s.length, 3u);
}

TEST(String, DupOwnsATextTheHostMayFree) {
  const char *source = "hello";
  MvrString s = mvr_string_dup(source);
  ASSERT_NE(s.cstr, nullptr);
  EXPECT_NE(s.cstr, source);
  EXPECT_EQ(text_of(s), "hello");
  EXPECT_EQ(s.cstr[5], '\0');
  // Uses std::free instead of mvr_string_deinit, because the test is about a host releasing the
  // text by itself.
  std::free(const_cast<char *>(s.cstr));
}

TEST(String, CopyKeepsCharactersAfterAnEmbeddedNul) {
  MvrString source = {"ab\0cd", 5};
  MvrString copy = mvr_string_copy(source);
  ASSERT_NE(copy.cstr, nullptr);
  EXPECT_EQ(copy.length, 5u);
  // Six bytes cover the five characters and the terminator after them, which the length of 5
  // leaves out.
  EXPECT_EQ(std::memcmp(copy.cstr, "ab\0cd", 6), 0);
  mvr_string_deinit(copy);
}

struct RepeatCase {
  const char *text;
  uint32_t count;
  const char *expected;
};

TEST(String, RepeatingWritesTheTextCountTimes) {
  const RepeatCase cases[] = {
      {"ab", 3, "ababab"}, {"ab", 0, ""}, {"", 1000, ""}, {"x", 1, "x"}, {"xyz", 2, "xyzxyz"},
  };
  for (const RepeatCase &c : cases) {
    // A count of 0 and an empty text must still give a non-null, terminated text that is released
    // like the others.
    MvrString s = mvr_string_repeating(c.text, c.count);
    ASSERT_NE(s.cstr, nullptr) << c.text << " x" << c.count;
    EXPECT_EQ(text_of(s), c.expected) << c.text << " x" << c.count;
    EXPECT_EQ(s.length, std::strlen(c.expected));
    EXPECT_EQ(s.cstr[s.length], '\0');
    mvr_string_deinit(s);
  }
}

// The repeated length is checked before anything is allocated; a length that
// does not fit gives an owned empty string rather than a wrapped-around size.
TEST(String, RepeatedSizeRejectsOverflow) {
  // Sizes include the terminator: 2 x 3 + 1 = 7. The row with 2^32 just fits, at 2^64 - 2^32 + 1,
  // while 2^33 x 2^31 is 2^64 and does not. UINT64_MAX x 1 fits as a product and fails only
  // through the added terminator.
  struct Case {
    uint64_t piece;
    uint32_t count;
    bool fits;
    uint64_t size;
  } cases[] = {
      {2, 3, true, 7},
      {0, UINT32_MAX, true, 1},
      {7, 0, true, 1},
      {uint64_t{1} << 32, UINT32_MAX, true, UINT64_MAX - (uint64_t{1} << 32) + 2},
      {uint64_t{1} << 33, uint32_t{1} << 31, false, 0},
      {UINT64_MAX, 1, false, 0},
      {UINT64_MAX / 2 + 1, 2, false, 0},
  };
  for (const Case &c : cases) {
    size_t size = 0;
    EXPECT_EQ(mvr::repeated_text_size(c.piece, c.count, &size), c.fits) << c.piece << " x" << c.count;
    if (c.fits) EXPECT_EQ(size, c.size);
  }
}

TEST(String, WithFormatFormatsLikePrintf) {
  MvrString s = mvr_string_with_format("%d.%d.%d", 1, 2, 3);
  EXPECT_EQ(text_of(s), "1.2.3");
  EXPECT_EQ(s.length, 5u);
  mvr_string_deinit(s);

  MvrString wide = mvr_string_with_format("%s-%llu", "id", 18446744073709551615ull);
  EXPECT_EQ(text_of(wide), "id-18446744073709551615");
  mvr_string_deinit(wide);
}

// In the C locale a wide character outside ASCII cannot be converted, so the
// measuring pass fails; the result is an owned empty text, not garbage.
TEST(String, WithFormatErrorGivesOwnedEmptyString) {
  MvrString s = mvr_string_with_format("%ls", L"\u00e9t\u00e9");
  ASSERT_NE(s.cstr, nullptr);
  EXPECT_EQ(s.length, 0u);
  EXPECT_EQ(s.cstr[0], '\0');
  mvr_string_deinit(s);
}

TEST(String, OwnedConstructorsGiveNoStringWhenMemoryRunsOut) {
  mvr::test::FailAllAllocations no_memory;
  // Repeating 0 times belongs here too, as even an empty result needs one byte for its terminator.
  const MvrString results[] = {
      mvr_string_dup("abc"),
      mvr_string_copy(mvr_string_init("abc")),
      mvr_string_repeating("ab", 3),
      mvr_string_repeating("ab", 0),
      mvr_string_with_format("%d", 12),
  };
  for (const MvrString &s : results) {
    EXPECT_EQ(s.cstr, nullptr);
    EXPECT_EQ(s.length, 0u);
    mvr_string_deinit(s);
  }
}

TEST(String, CmpOrdersBytewiseThenShorterFirst) {
  struct Case {
    MvrString a, b;
    int sign;
  } cases[] = {
      {{"ab", 2}, {"abc", 3}, -1},
      {{"abc", 3}, {"ab", 2}, 1},
      {{"abc", 3}, {"abc", 3}, 0},
      {{"abc", 3}, {"abd", 3}, -1},
      {{"b", 1}, {"abc", 3}, 1},
      {{"\x80", 1}, {"a", 1}, 1},  // bytes compare as unsigned
      {{"", 0}, {"", 0}, 0},
      {{"", 0}, {"a", 1}, -1},
      {{"a\0b", 3}, {"a\0c", 3}, -1},  // embedded NULs are ordinary bytes
  };
  for (const Case &c : cases) {
    int32_t order = mvr_string_cmp(c.a, c.b);
    // memcmp fixes only the sign of its result, not the value, so the order is reduced to -1, 0 or
    // 1 first.
    int sign = (order > 0) - (order < 0);
    EXPECT_EQ(sign, c.sign) << text_of(c.a) << " vs " << text_of(c.b);
    EXPECT_EQ(mvr_string_compare(c.a, c.b), c.sign < 0) << text_of(c.a) << " vs " << text_of(c.b);
  }
  // Where one text is a prefix of the other, the exact values -1 and 1 are required, not just the
  // sign.
  EXPECT_EQ(mvr_string_cmp({"ab", 2}, {"abc", 3}), -1);
  EXPECT_EQ(mvr_string_cmp({"abc", 3}, {"ab", 2}), 1);
}

TEST(String, EqualsComparesLengthFirst) {
  // Different lengths answer false without reading the text.
  EXPECT_FALSE(mvr_string_equals({nullptr, 2}, {"abc", 3}));
  EXPECT_FALSE(mvr_string_equals({"ab", 2}, {"abc", 3}));
  EXPECT_TRUE(mvr_string_equals({"abc", 3}, mvr_string_init("abc")));
  EXPECT_FALSE(mvr_string_equals({"abc", 3}, {"abd", 3}));
  // With both lengths 0 the answer comes before either pointer is read, so a null text is allowed.
  EXPECT_TRUE(mvr_string_equals({"", 0}, {nullptr, 0}));
  // The text comparison stops at a NUL both share.
  EXPECT_TRUE(mvr_string_equals({"a\0b", 3}, {"a\0c", 3}));
}

// A host context that records what the provider passes to its callbacks.
struct Names {
  int freed = 0;
  // Keeps the addresses received, not the values behind them, so a test can compare them with its
  // own variables or with null.
  bool *seen_owned = nullptr;
  uint64_t *seen_length = nullptr;
  MvrEntityPtr seen_entity = 0;
};

// Knows only entity 7, whose text is a literal and so not owned. For another entity it records the
// call and returns null without writing the out arguments; for 7 it accepts null out arguments.
const char *full_name(void *context, MvrEntityPtr entity, bool *owned, uint64_t *length) {
  auto *names = static_cast<Names *>(context);
  names->seen_entity = entity;
  names->seen_owned = owned;
  names->seen_length = length;
  if (entity != 7) return nullptr;
  if (owned) *owned = false;
  if (length) *length = 5;
  return "seven";
}

// Returns text and leaves the out arguments alone.
const char *short_name(void *, MvrEntityPtr entity, bool *, uint64_t *) {
  return entity == 7 ? "7" : nullptr;
}

void count_free(void *context) { ++static_cast<Names *>(context)->freed; }

TEST(StringProvider, FallbackIsTheBracketedHandle) {
  struct Case {
    MvrEntityPtr entity;
    const char *text;
  } cases[] = {{42, "[42]"}, {0, "[0]"}, {UINT64_MAX, "[18446744073709551615]"}};
  for (const Case &c : cases) {
    // Both start at values the fallback must change, so the checks below prove that they were
    // written.
    bool owned = false;
    uint64_t length = 99;
    const char *text = mvr_string_provider_get_string(nullptr, c.entity, &owned, &length);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.text);
    EXPECT_TRUE(owned);
    EXPECT_EQ(length, std::strlen(c.text));
    std::free(const_cast<char *>(text));

    // With null out arguments the caller is not told about ownership, but the fallback is
    // allocated all the same and must be freed.
    const char *short_text = mvr_string_provider_get_short_string(nullptr, c.entity, nullptr, nullptr);
    EXPECT_STREQ(short_text, c.text);
    std::free(const_cast<char *>(short_text));
  }
}

TEST(StringProvider, CallbackTextAndOutArgumentsPassThrough) {
  Names names;
  MvrStringProvider *p = mvr_string_provider_alloc(&names, full_name, short_name, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(mvr_string_provider_get_context(p), &names);

  bool owned = true;
  uint64_t length = 0;
  EXPECT_STREQ(mvr_string_provider_get_string(p, 7, &owned, &length), "seven");
  EXPECT_EQ(names.seen_entity, 7u);
  EXPECT_EQ(names.seen_owned, &owned);
  EXPECT_EQ(names.seen_length, &length);
  EXPECT_FALSE(owned);
  EXPECT_EQ(length, 5u);

  mvr_string_provider_get_string(p, 7, nullptr, nullptr);
  EXPECT_EQ(names.seen_owned, nullptr);
  EXPECT_EQ(names.seen_length, nullptr);

  // A callback that returns text without setting the out arguments: they stay.
  owned = true;
  length = 1234;
  EXPECT_STREQ(mvr_string_provider_get_short_string(p, 7, &owned, &length), "7");
  EXPECT_TRUE(owned);
  EXPECT_EQ(length, 1234u);
  mvr_string_provider_free(p);
}

TEST(StringProvider, CallbackWithoutANameFallsBack) {
  Names names;
  MvrStringProvider *p = mvr_string_provider_alloc(&names, full_name, short_name, nullptr);
  bool owned = false;
  uint64_t length = 0;
  // full_name returns null for 8 and sets nothing, so the true and the 3 checked below come from
  // the fallback.
  const char *text = mvr_string_provider_get_string(p, 8, &owned, &length);
  EXPECT_STREQ(text, "[8]");
  EXPECT_TRUE(owned);
  EXPECT_EQ(length, 3u);
  std::free(const_cast<char *>(text));
  text = mvr_string_provider_get_short_string(p, 9, &owned, &length);
  EXPECT_STREQ(text, "[9]");
  std::free(const_cast<char *>(text));
  mvr_string_provider_free(p);
}

TEST(StringProvider, FallbackWithoutMemoryIsNullAndNotOwned) {
  // Starts at true on purpose: if failure left it so, a caller would believe it had a text to
  // free.
  bool owned = true;
  uint64_t length = 7;
  mvr::test::FailAllAllocations no_memory;
  EXPECT_EQ(mvr_string_provider_get_string(nullptr, 42, &owned, &length), nullptr);
  EXPECT_FALSE(owned);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(mvr_string_provider_alloc(nullptr, full_name, short_name, nullptr), nullptr);
}

TEST(StringProvider, FreeCallsFreeContextOnceWhenSet) {
  Names names;
  mvr_string_provider_free(mvr_string_provider_alloc(&names, full_name, short_name, count_free));
  EXPECT_EQ(names.freed, 1);
  mvr_string_provider_free(mvr_string_provider_alloc(&names, full_name, short_name, nullptr));
  // Still 1, because the second provider was given no free_context and leaves the context alone.
  EXPECT_EQ(names.freed, 1);
  mvr_string_provider_free(nullptr);
}

}  // namespace
