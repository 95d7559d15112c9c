// Normal form: the three clashes, the at-most 0 for unsatisfiable fillers,
// compaction, and the normalized mark.
#include <gtest/gtest.h>

#include "desc_fixtures.h"

using namespace desc_test;
using mvr::DescKind;

namespace {


// Bottom form is exact: header 0x41 is the atom component (0x01) plus the normalized mark (0x40),
// so a leftover component or an unfolded mark (0x20) fails the test, and so does a second atom or
// a capacity above 1. The order of the && terms matters: handles() gives an empty list for an
// absent component, so the capacity is read only when the component exists.
bool is_bottom_form(const MvrSemDesc *d) {
  return d->header == 0x41 && handles(mvr_sem_desc_get_atoms(d)) == std::vector<MvrEntityPtr>{BOT} &&
         mvr_sem_desc_get_atoms(d)->capacity == 1;
}

TEST(NormalForm, Clashes) {
  struct Case {
    const char *what;
    SemDescPtr d;
    bool satisfiable;
  };
  // Several clashes sit next to a near miss: at least 3 with at most 2 on R clashes, 2 with 2 does
  // not. The case two levels down depends on fillers being normalized first: the bottom filler
  // forbids S, at least 2 on S then clashes, so the filler of R becomes bottom and at least 1 on R
  // clashes in turn.
  Case cases[] = {
      {"atom and its negation", desc({atom(A), neg(A)}), false},
      {"bottom among the atoms, not first", desc({atom(A), atom(BOT)}), false},
      {"different negated atom", desc({atom(A), neg(B)}), true},
      {"negated bottom", desc({atom(A), neg(BOT)}), true},
      {"at-least above at-most", desc({gt(R, 3), lt(R, 2)}), false},
      {"at-least equal to at-most", desc({gt(R, 2), lt(R, 2)}), true},
      {"at-least without at-most on its role", desc({gt(R, 5), lt(S, 0)}), true},
      {"at-least and unsatisfiable filler", desc({gt(R, 1), uv(R, {atom(A), neg(A)})}), false},
      {"at-least on another role", desc({gt(S, 1), uv(R, {atom(A), neg(A)})}), true},
      {"clash two levels down", desc({gt(R, 1), uv(R, {gt(S, 2), uv(S, {atom(BOT)})})}), false},
      {"empty description", desc(), true},
      {"only present empty components", desc({empty(DescKind::atoms), empty(DescKind::lts)}), true},
  };
  for (Case &c : cases) {
    EXPECT_EQ(mvr_sem_desc_normalize(c.d.get(), BOT), c.satisfiable) << c.what;
    EXPECT_TRUE(mvr_sem_desc_is_normalized(c.d.get())) << c.what;
    EXPECT_EQ(mvr_sem_desc_is_satisfiable(c.d.get(), BOT), c.satisfiable) << c.what;
    if (!c.satisfiable) {
      EXPECT_TRUE(is_bottom_form(c.d.get())) << c.what;
    }
    expect_well_formed(c.d.get());
  }
}

TEST(NormalForm, SatisfiableContentIsKept) {
  SemDescPtr d = desc({atom(A), neg(B), gt(R, 2), lt(R, 2)});
  mvr_sem_desc_set_unfolded(d.get(), true);
  SemDescPtr before = copy_of(d.get());
  EXPECT_TRUE(mvr_sem_desc_normalize(d.get(), BOT));
  // 0x6F is the four components atoms, negs, gts and lts (0x0F), the unfolded mark (0x20) and the
  // normalized mark (0x40).
  EXPECT_EQ(d->header, 0x6F) << "unfolded mark left as it was";
  // The copy was made with clear marks and equality compares headers, so both marks must go before
  // the contents can compare equal.
  mvr_sem_desc_set_marks(d.get(), false);
  EXPECT_TRUE(mvr_sem_desc_equals(d.get(), before.get()));
}

TEST(NormalForm, EmptyDescriptionGetsOnlyTheMark) {
  SemDescPtr d = desc();
  EXPECT_TRUE(mvr_sem_desc_normalize(d.get(), BOT));
  EXPECT_EQ(d->header, 0x40);
}

TEST(NormalForm, UnsatisfiableFillerForbidsTheRole) {
  SemDescPtr d = desc({uv(R, {atom(A), neg(A)})});
  EXPECT_TRUE(mvr_sem_desc_normalize(d.get(), BOT));
  EXPECT_EQ(numbers(mvr_sem_desc_get_lts(d.get())), (std::vector<Number>{{R, 0}}));
  EXPECT_TRUE(is_bottom_form(mvr_sem_desc_get_uv_filler(d.get(), R)));
  // 0x58 is the new at-most component (0x08), the universal component (0x10) and the normalized
  // mark (0x40): the universal record stays beside the at-most 0 derived from it.
  EXPECT_EQ(d->header, 0x58);
}

TEST(NormalForm, UnsatisfiableFillerLowersAnExistingAtMost) {
  SemDescPtr d = desc({lt(R, 2), uv(R, {atom(BOT)})});
  EXPECT_TRUE(mvr_sem_desc_normalize(d.get(), BOT));
  // A single record is expected: the 2 is lowered to 0 in place, with no second at-most appended
  // for R.
  EXPECT_EQ(numbers(mvr_sem_desc_get_lts(d.get())), (std::vector<Number>{{R, 0}}));
}

// The first at-most 0 creates the at-most component, which moves the
// universal component up one slot; the second record must still be visited.
TEST(NormalForm, TwoUnsatisfiableFillersBothSeenAfterTheSlotMoves) {
  // Components are packed in the order of their header bits. Universals start in slot 1, after the
  // atoms, and land in slot 2 once the at-most component is inserted, so a vector pointer taken
  // before the insertion no longer refers to them.
  SemDescPtr d = desc({atom(C), uv(R, {atom(A), neg(A)}), uv(S, {atom(B), neg(B)})});
  EXPECT_TRUE(mvr_sem_desc_normalize(d.get(), BOT));
  EXPECT_EQ(numbers(mvr_sem_desc_get_lts(d.get())), (std::vector<Number>{{R, 0}, {S, 0}}));
  EXPECT_TRUE(is_bottom_form(mvr_sem_desc_get_uv_filler(d.get(), R)));
  EXPECT_TRUE(is_bottom_form(mvr_sem_desc_get_uv_filler(d.get(), S)));
}

TEST(NormalForm, NestedClashMakesTheFillerBottom) {
  SemDescPtr d = desc({uv(R, {gt(S, 1), uv(S, {atom(A), neg(A)})})});
  EXPECT_TRUE(mvr_sem_desc_normalize(d.get(), BOT));
  EXPECT_TRUE(is_bottom_form(mvr_sem_desc_get_uv_filler(d.get(), R)));
  // The clash stops at the filler: the outer description has no at-least on R, so it stays
  // satisfiable and only gains the at-most 0.
  EXPECT_EQ(mvr_sem_desc_get_lt_card(d.get(), R), 0u);
}

TEST(NormalForm, SatisfiableFillersAreNormalizedInPlace) {
  SemDescPtr d = desc({uv(R, {atom(A), uv(S, {neg(B)})})});
  EXPECT_TRUE(mvr_sem_desc_normalize(d.get(), BOT));
  MvrSemDesc *f = mvr_sem_desc_get_uv_filler(d.get(), R);
  EXPECT_TRUE(mvr_sem_desc_is_normalized(f));
  EXPECT_TRUE(mvr_sem_desc_is_normalized(mvr_sem_desc_get_uv_filler(f, S)));
  EXPECT_EQ(mvr_sem_desc_get_lts(d.get()), nullptr);
}

TEST(NormalForm, CompactsEveryComponent) {
  SemDescPtr d = desc({atom(1), atom(2), atom(3), empty(DescKind::negs), gt(R, 1), gt(S, 1), gt(7, 1)});
  EXPECT_TRUE(mvr_sem_desc_normalize(d.get(), BOT));
  EXPECT_EQ(mvr_sem_desc_get_atoms(d.get())->capacity, 4u);
  // The component stays present, so the getter is not null; only its storage is given up. Three
  // elements, as in the other two vectors, need capacity 4.
  EXPECT_EQ(mvr_sem_desc_get_negs(d.get())->capacity, 0u);
  EXPECT_EQ(mvr_sem_desc_get_gts(d.get())->capacity, 4u);
}

TEST(NormalForm, MarkShortcutAndItsReset) {
  SemDescPtr d = desc({atom(A)});
  EXPECT_TRUE(mvr_sem_desc_normalize(d.get(), BOT));
  // Marked: the content is not looked at, not even compacted.
  mvr_sem_desc_push_neg(d.get(), A);
  // The push cleared the mark, so it is set by hand over a content that clashes. The true result
  // below can then come only from the mark, and capacity 16 for one atom shows that compaction was
  // skipped too.
  mvr_sem_desc_set_normalized(d.get(), true);
  ASSERT_EQ(vector_reserve_capacity_MvrEntityPtr(mvr_sem_desc_get_atoms(d.get()), 16), 0);
  EXPECT_TRUE(mvr_sem_desc_normalize(d.get(), BOT));
  EXPECT_EQ(mvr_sem_desc_get_atoms(d.get())->capacity, 16u);
  // An edit clears the mark and the next call does the full work.
  mvr_sem_desc_remove_neg(d.get(), A);
  // This call sets the mark again, so that add_neg below has one to clear.
  mvr_sem_desc_normalize(d.get(), BOT);
  EXPECT_TRUE(mvr_sem_desc_add_neg(d.get(), A));
  EXPECT_FALSE(mvr_sem_desc_normalize(d.get(), BOT));
  EXPECT_TRUE(is_bottom_form(d.get()));
  // The bottom form answers from its mark, and its copy comes out the same.
  EXPECT_FALSE(mvr_sem_desc_normalize(d.get(), BOT));
  SemDescPtr c = copy_of(d.get());
  EXPECT_FALSE(mvr_sem_desc_normalize(c.get(), BOT));
  EXPECT_TRUE(mvr_sem_desc_equals(c.get(), d.get()));
}

TEST(NormalForm, SatisfiabilityTestDoesNotNormalize) {
  SemDescPtr d = desc({atom(A), neg(A)});
  // Without normalization the clash between A and its negation goes unnoticed and the answer is
  // true. Header 0x03, atoms and negs without marks, shows that the call changed nothing.
  EXPECT_TRUE(mvr_sem_desc_is_satisfiable(d.get(), BOT));
  EXPECT_EQ(d->header, 0x03);
  EXPECT_FALSE(mvr_sem_desc_is_satisfiable(desc({atom(BOT), atom(A)}).get(), BOT));
}

}  // namespace
