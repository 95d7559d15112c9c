// The description record: layout and slot rule, lifecycle, queries, equality
// and the testing additions with their mark rules.
#include <gtest/gtest.h>

#include "desc_fixtures.h"

using namespace desc_test;
using mvr::DescKind;

namespace {


// The header is zero because neither a kind nor a mark is set, and no component array exists yet.
// Number lookups on an absent role give the restriction that says nothing: at least 0, and at most
// MVR_UNBOUNDED.
TEST(SemDescModel, NewDescriptionIsEmptyTop) {
  SemDescPtr d = desc();
  EXPECT_EQ(d->header, 0);
  EXPECT_EQ(d->components, nullptr);
  EXPECT_EQ(mvr_sem_desc_count(d.get()), 0u);
  EXPECT_TRUE(mvr_sem_desc_is_empty(d.get()));
  EXPECT_EQ(mvr_sem_desc_get_atoms(d.get()), nullptr);
  EXPECT_EQ(mvr_sem_desc_get_negs(d.get()), nullptr);
  EXPECT_EQ(mvr_sem_desc_get_gts(d.get()), nullptr);
  EXPECT_EQ(mvr_sem_desc_get_lts(d.get()), nullptr);
  EXPECT_EQ(mvr_sem_desc_get_uvs(d.get()), nullptr);
  EXPECT_EQ(mvr_sem_desc_get_gt_card(d.get(), R), 0u);
  EXPECT_EQ(mvr_sem_desc_get_lt_card(d.get(), R), MVR_UNBOUNDED);
  EXPECT_EQ(mvr_sem_desc_get_uv_filler(d.get(), R), nullptr);
  EXPECT_FALSE(mvr_sem_desc_has_atom(d.get(), A));
  // Asking with handle 0 guards against an absent first atom being read as zero and taken for a
  // match.
  EXPECT_FALSE(mvr_sem_desc_is_bottom(d.get(), 0));
  EXPECT_FALSE(mvr_sem_desc_is_bottom(d.get(), BOT));
}

// Null counts as an empty description for count and is_empty, yet equality keeps the two apart:
// null equals null but not an existing empty description.
TEST(SemDescModel, NullArgumentsWhereAllowed) {
  mvr_sem_desc_free(nullptr);
  EXPECT_EQ(mvr_sem_desc_count(nullptr), 0u);
  EXPECT_TRUE(mvr_sem_desc_is_empty(nullptr));
  EXPECT_TRUE(mvr_sem_desc_equals(nullptr, nullptr));
  SemDescPtr d = desc();
  EXPECT_FALSE(mvr_sem_desc_equals(d.get(), nullptr));
  EXPECT_FALSE(mvr_sem_desc_equals(nullptr, d.get()));
  // A role record without a filler is copied as it stands, and the result keeps a null filler
  // instead of gaining an empty one.
  MvrUniversalRole r = mvr_uv_role_copy(MvrUniversalRole{R, nullptr});
  EXPECT_EQ(r.role, R);
  EXPECT_EQ(r.filler, nullptr);
}

// Components are packed in kind order; creating or dropping one moves the
// higher kinds, and every getter still finds its own component.
TEST(SemDescModel, SlotRuleFollowsPresenceBits) {
  SemDescPtr d = desc({atom(A), uv(R, {atom(B)})});
  // Atoms are bit 0 and universals bit 4, so 0x01 + 0x10 = 0x11. A component's slot is the number
  // of lower kinds present, which puts the universals in slot 1 here.
  EXPECT_EQ(d->header, 0x11);
  EXPECT_EQ(mvr_sem_desc_get_uvs(d.get()), &d->components[1].universals);

  EXPECT_TRUE(mvr_sem_desc_add_lt(d.get(), S, 2));
  // At-most restrictions are bit 3, so 0x11 becomes 0x19. They take slot 1 and push the universals
  // to slot 2, which is why component pointers must be fetched again after a kind is created.
  EXPECT_EQ(d->header, 0x19);
  EXPECT_EQ(mvr_sem_desc_get_atoms(d.get()), &d->components[0].handles);
  EXPECT_EQ(mvr_sem_desc_get_lts(d.get()), &d->components[1].cardinalities);
  EXPECT_EQ(mvr_sem_desc_get_uvs(d.get()), &d->components[2].universals);
  EXPECT_EQ(mvr_sem_desc_get_lt_card(d.get(), S), 2u);
  // Moving the component must carry its filler along intact; a wrong move would show up here as a
  // lost or wrong filler.
  EXPECT_TRUE(mvr_sem_desc_has_atom(mvr_sem_desc_get_uv_filler(d.get(), R), B));

  EXPECT_TRUE(mvr_sem_desc_add_neg(d.get(), C));
  EXPECT_TRUE(mvr_sem_desc_add_gt(d.get(), S, 1));
  // With all five bits set, slot and kind number coincide, and the universals end up in slot 4.
  EXPECT_EQ(d->header, 0x1F);
  EXPECT_EQ(mvr_sem_desc_get_negs(d.get()), &d->components[1].handles);
  EXPECT_EQ(mvr_sem_desc_get_gts(d.get()), &d->components[2].cardinalities);
  EXPECT_EQ(mvr_sem_desc_get_uvs(d.get()), &d->components[4].universals);
  EXPECT_EQ(mvr_sem_desc_count(d.get()), 5u);
  expect_well_formed(d.get());
}

TEST(SemDescModel, CountTakesAUniversalRestrictionAsOne) {
  SemDescPtr d = desc({uv(R, {atom(A), atom(B), neg(C), gt(S, 2)})});
  EXPECT_EQ(mvr_sem_desc_count(d.get()), 1u);
}

// The check is no test for satisfiability: with bottom in second place it answers false. A present
// but empty atom component must also give false, without looking at a first element that does not
// exist.
TEST(SemDescModel, IsBottomLooksAtTheFirstAtomOnly) {
  EXPECT_TRUE(mvr_sem_desc_is_bottom(desc({atom(BOT), atom(A)}).get(), BOT));
  EXPECT_FALSE(mvr_sem_desc_is_bottom(desc({atom(A), atom(BOT)}).get(), BOT));
  EXPECT_FALSE(mvr_sem_desc_is_bottom(desc({empty(DescKind::atoms)}).get(), BOT));
  EXPECT_FALSE(mvr_sem_desc_is_bottom(desc({neg(BOT)}).get(), BOT));
}

TEST(SemDescModel, LookupsTakeTheFirstRecordOfARole) {
  // Repeated roles are kept as given by the fixture. The lookups return the first record and not
  // the strongest, so at least 5 on R and at most 1 on S stay hidden behind 2 and 4.
  SemDescPtr d = desc({gt(R, 2), gt(R, 5), lt(S, 4), lt(S, 1), uv(R, {atom(A)}), uv(R, {atom(B)})});
  EXPECT_EQ(mvr_sem_desc_get_gt_card(d.get(), R), 2u);
  EXPECT_EQ(mvr_sem_desc_get_lt_card(d.get(), S), 4u);
  EXPECT_TRUE(mvr_sem_desc_has_atom(mvr_sem_desc_get_uv_filler(d.get(), R), A));
  EXPECT_EQ(mvr_sem_desc_get_gt_card(d.get(), S), 0u);
  EXPECT_EQ(mvr_sem_desc_get_lt_card(d.get(), R), MVR_UNBOUNDED);
}

TEST(SemDescModel, CopyIsDeepAndKeepsPresentEmptyComponents) {
  SemDescPtr d = desc({atom(A), empty(DescKind::negs), gt(R, 2), empty(DescKind::lts),
                       uv(R, {atom(B), uv(S, {neg(C)})})});
  SemDescPtr c = copy_of(d.get());
  EXPECT_EQ(c->header, d->header);
  // Presence is part of the content: dropping the empty component would change the header, and
  // with it both the slots and equality.
  EXPECT_NE(mvr_sem_desc_get_negs(c.get()), nullptr);
  EXPECT_EQ(mvr_sem_desc_get_negs(c.get())->count, 0u);
  EXPECT_TRUE(mvr_sem_desc_equals(c.get(), d.get()));
  MvrSemDesc *filler = mvr_sem_desc_get_uv_filler(c.get(), R);
  // The fillers are compared by address at both depths, since a copy that shared the inner one
  // would still pass the equality check above.
  EXPECT_NE(filler, mvr_sem_desc_get_uv_filler(d.get(), R));
  EXPECT_NE(mvr_sem_desc_get_uv_filler(filler, S), mvr_sem_desc_get_uv_filler(mvr_sem_desc_get_uv_filler(d.get(), R), S));
  // Freeing the original leaves the copy intact.
  d.reset();
  EXPECT_TRUE(mvr_sem_desc_has_neg(mvr_sem_desc_get_uv_filler(filler, S), C));
  expect_well_formed(c.get());
}

TEST(SemDescModel, CopyStartsWithBothMarksClear) {
  SemDescPtr d = desc({atom(A), uv(R, {atom(B)})});
  // Marks are set on the outer description and on its filler, because clearing the outer ones
  // alone would leave a nested copy claiming work that was never done on it. The outer header goes
  // from 0x71 back to 0x11.
  mvr_sem_desc_set_marks(d.get(), true);
  mvr_sem_desc_set_marks(mvr_sem_desc_get_uv_filler(d.get(), R), true);
  SemDescPtr c = copy_of(d.get());
  EXPECT_EQ(c->header, 0x11);
  EXPECT_EQ(marks(mvr_sem_desc_get_uv_filler(c.get(), R)), 0);
  // Same elements, but the original still carries its marks, and equality counts those.
  EXPECT_FALSE(mvr_sem_desc_equals(c.get(), d.get()));
}

TEST(SemDescModel, EqualityIsStructuralAndOrderSensitive) {
  struct Case {
    const char *what;
    SemDescPtr a, b;
    bool equal;
  };
  // A present empty component against an absent one is unequal because the presence bits differ,
  // 0x01 against 0x00, although both descriptions count zero elements.
  Case cases[] = {
      {"same content", desc({atom(A), neg(B), gt(R, 1), lt(S, 2), uv(R, {atom(C)})}),
       desc({atom(A), neg(B), gt(R, 1), lt(S, 2), uv(R, {atom(C)})}), true},
      {"atom order", desc({atom(A), atom(B)}), desc({atom(B), atom(A)}), false},
      {"atom against neg", desc({atom(A)}), desc({neg(A)}), false},
      {"gt against lt", desc({gt(R, 1)}), desc({lt(R, 1)}), false},
      {"cardinality", desc({gt(R, 1)}), desc({gt(R, 2)}), false},
      {"role", desc({lt(R, 1)}), desc({lt(S, 1)}), false},
      {"filler", desc({uv(R, {atom(A)})}), desc({uv(R, {atom(B)})}), false},
      {"nested filler", desc({uv(R, {uv(S, {atom(A)})})}), desc({uv(R, {uv(S, {atom(A)})})}), true},
      {"present empty against absent", desc({empty(DescKind::atoms)}), desc(), false},
      {"both present empty", desc({empty(DescKind::uvs)}), desc({empty(DescKind::uvs)}), true},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(mvr_sem_desc_equals(c.a.get(), c.b.get()), c.equal) << c.what;
    // Each pair is compared in both directions, so a comparison that walks only the left side's
    // components would be caught.
    EXPECT_EQ(mvr_sem_desc_equals(c.b.get(), c.a.get()), c.equal) << c.what;
  }
}

TEST(SemDescModel, EqualityComparesMarks) {
  SemDescPtr d = desc({atom(A)});
  SemDescPtr before = copy_of(d.get());
  EXPECT_TRUE(mvr_sem_desc_equals(d.get(), before.get()));
  // Normalizing sets the normalized mark, which alone is enough to make the two unequal.
  // Afterwards that mark is cleared and the unfolded one set, so each mark is shown to matter by
  // itself.
  mvr_sem_desc_normalize(d.get(), BOT);
  EXPECT_FALSE(mvr_sem_desc_equals(d.get(), before.get()));
  mvr_sem_desc_set_normalized(d.get(), false);
  mvr_sem_desc_set_unfolded(d.get(), true);
  EXPECT_FALSE(mvr_sem_desc_equals(d.get(), before.get()));
}

TEST(SemDescModel, RoleRecordEquality) {
  EXPECT_TRUE(mvr_cardinality_role_equals({R, 2}, {R, 2}));
  EXPECT_FALSE(mvr_cardinality_role_equals({R, 2}, {R, 3}));
  EXPECT_FALSE(mvr_cardinality_role_equals({R, 2}, {S, 2}));
  SemDescPtr f = desc({atom(A)});
  SemDescPtr g = desc({atom(A)});
  SemDescPtr h = desc({atom(B)});
  // The fillers are separate objects with the same content, so role records must compare them by
  // content and not by address.
  EXPECT_TRUE(mvr_uv_role_equals({R, f.get()}, {R, g.get()}));
  EXPECT_FALSE(mvr_uv_role_equals({R, f.get()}, {R, h.get()}));
  EXPECT_FALSE(mvr_uv_role_equals({R, f.get()}, {S, g.get()}));
  MvrUniversalRole copied = mvr_uv_role_copy({R, f.get()});
  EXPECT_NE(copied.filler, f.get());
  EXPECT_TRUE(mvr_uv_role_equals(copied, {R, f.get()}));
  // The record is a plain value that frees nothing by itself, so whoever copied it has to free the
  // filler.
  mvr_sem_desc_free(copied.filler);
}

TEST(SemDescModel, MarkAccessors) {
  SemDescPtr d = desc({atom(A)});
  mvr_sem_desc_set_unfolded(d.get(), true);
  EXPECT_TRUE(mvr_sem_desc_is_unfolded(d.get()));
  EXPECT_FALSE(mvr_sem_desc_is_normalized(d.get()));
  // Atoms give 0x01 and the unfolded mark 0x20. The normalized mark adds 0x40, which makes 0x61
  // when both are set.
  EXPECT_EQ(d->header, 0x21);
  mvr_sem_desc_set_marks(d.get(), true);
  EXPECT_EQ(d->header, 0x61);
  mvr_sem_desc_set_normalized(d.get(), false);
  EXPECT_EQ(d->header, 0x21);
  mvr_sem_desc_set_marks(d.get(), false);
  EXPECT_EQ(d->header, 0x01);
}

TEST(SemDescModel, EnsureAndDropComponent) {
  SemDescPtr d = desc({atom(A), uv(R, {atom(B)})});
  mvr_sem_desc_set_marks(d.get(), true);
  MvrSemDescComponent *lts = mvr_sem_desc_ensure_component(d.get(), DescKind::lts);
  ASSERT_NE(lts, nullptr);
  // The new component goes between atoms in slot 0 and universals, which move up to slot 1 + 1.
  // The header becomes 0x11 + 0x08 + 0x60 = 0x79.
  EXPECT_EQ(lts, &d->components[1]);
  EXPECT_EQ(lts->cardinalities.count, 0u);
  EXPECT_EQ(d->header, 0x79) << "creating an empty component keeps the marks";
  EXPECT_EQ(mvr_sem_desc_ensure_component(d.get(), DescKind::lts), lts);
  // Dropping atoms shifts the rest down by one: at-most restrictions move to slot 0 and universals
  // to slot 1. The pointer lts no longer refers to the at-most component from here on.
  mvr_sem_desc_drop_component(d.get(), DescKind::atoms);
  EXPECT_EQ(d->header, 0x18) << "dropping clears both marks";
  EXPECT_EQ(mvr_sem_desc_get_uvs(d.get()), &d->components[1].universals);
  mvr_sem_desc_drop_component(d.get(), DescKind::atoms);  // absent: nothing
  EXPECT_EQ(d->header, 0x18);
  expect_well_formed(d.get());
}

// ---- single additions ----

TEST(SemDescAdditions, AtomsAndNegsIgnoreDuplicatesKeepingMarks) {
  SemDescPtr d = desc();
  EXPECT_TRUE(mvr_sem_desc_add_atom(d.get(), A));
  // The marks are set by hand so that the next calls show which of them each addition clears: a
  // duplicate none, a negated atom the normalized one, a new atom both.
  mvr_sem_desc_set_marks(d.get(), true);
  EXPECT_FALSE(mvr_sem_desc_add_atom(d.get(), A));
  EXPECT_EQ(marks(d.get()), 0x60);
  EXPECT_TRUE(mvr_sem_desc_add_neg(d.get(), A));
  EXPECT_EQ(marks(d.get()), 0x20) << "a negated atom keeps the unfolded mark";
  EXPECT_FALSE(mvr_sem_desc_add_neg(d.get(), A));
  EXPECT_TRUE(mvr_sem_desc_add_atom(d.get(), B));
  EXPECT_EQ(marks(d.get()), 0);
  EXPECT_EQ(handles(mvr_sem_desc_get_atoms(d.get())), (std::vector<MvrEntityPtr>{A, B}));
}

TEST(SemDescAdditions, NumberRestrictionsKeepTheStrongerNumber) {
  struct Case {
    bool at_least;
    uint32_t stored, added;
    bool changed;
    uint32_t after;
  };
  // At-least keeps the larger number and at-most the smaller, and an equal number is no change. So
  // 3 then 4 becomes 4 for at-least but stays 3 for at-most.
  const Case cases[] = {
      {true, 3, 2, false, 3},  {true, 3, 3, false, 3},  {true, 3, 4, true, 4},
      {false, 3, 4, false, 3}, {false, 3, 3, false, 3}, {false, 3, 0, true, 0},
      {true, 1, MVR_UNBOUNDED, true, MVR_UNBOUNDED},  // unsigned comparison
  };
  for (const Case &c : cases) {
    SemDescPtr d = desc({atom(A)});
    auto add = c.at_least ? mvr_sem_desc_add_gt : mvr_sem_desc_add_lt;
    auto card = c.at_least ? mvr_sem_desc_get_gt_card : mvr_sem_desc_get_lt_card;
    ASSERT_TRUE(add(d.get(), R, c.stored));
    mvr_sem_desc_set_marks(d.get(), true);
    EXPECT_EQ(add(d.get(), R, c.added), c.changed) << c.stored << " then " << c.added;
    EXPECT_EQ(card(d.get(), R), c.after);
    EXPECT_EQ(marks(d.get()), c.changed ? 0x20 : 0x60) << "only the normalized mark goes";
    // The number is replaced within the existing record; a second record for the role would leave
    // the old value in front, where lookups find it.
    EXPECT_EQ((c.at_least ? mvr_sem_desc_get_gts : mvr_sem_desc_get_lts)(d.get())->count, 1u);
  }
}

TEST(SemDescAdditions, TrivialRestrictionsAreRefusedWithoutComponent) {
  SemDescPtr d = desc({atom(A)});
  mvr_sem_desc_set_marks(d.get(), true);
  SemDescPtr empty_filler = desc();
  EXPECT_FALSE(mvr_sem_desc_add_gt(d.get(), R, 0));
  EXPECT_FALSE(mvr_sem_desc_add_lt(d.get(), R, MVR_UNBOUNDED));
  EXPECT_FALSE(mvr_sem_desc_add_uv(d.get(), R, empty_filler.get()));
  EXPECT_FALSE(mvr_sem_desc_add_uv(d.get(), R, nullptr));
  // The filler has a component but no elements, so it restricts nothing and is refused like a
  // fully empty one.
  SemDescPtr only_empty_parts = desc({empty(DescKind::atoms)});
  EXPECT_FALSE(mvr_sem_desc_add_uv(d.get(), R, only_empty_parts.get()));
  // Still 0x61, atoms plus both marks: a refused addition must not leave an empty component behind
  // or clear a mark.
  EXPECT_EQ(d->header, 0x61);
}

TEST(SemDescAdditions, UniversalStoresACopyAndNeverAdoptsTheFiller) {
  SemDescPtr d = desc();
  SemDescPtr f = desc({atom(A)});
  EXPECT_TRUE(mvr_sem_desc_add_uv(d.get(), R, f.get()));
  MvrSemDesc *held = mvr_sem_desc_get_uv_filler(d.get(), R);
  EXPECT_NE(held, f.get());
  EXPECT_TRUE(mvr_sem_desc_equals(held, f.get()));
  f.reset();
  EXPECT_TRUE(mvr_sem_desc_has_atom(mvr_sem_desc_get_uv_filler(d.get(), R), A));
}

TEST(SemDescAdditions, UniversalOnAKnownRoleMergesIntoItsFiller) {
  SemDescPtr d = desc({uv(R, {atom(A), uv(S, {atom(B)})})});
  mvr_sem_desc_set_marks(d.get(), true);
  SemDescPtr f = desc({atom(A), uv(S, {atom(C)})});
  // The only new item is C, two levels down under S. The change must be reported up through both
  // merges, or the outer description would keep marks that no longer hold.
  EXPECT_TRUE(mvr_sem_desc_add_uv(d.get(), R, f.get()));
  EXPECT_EQ(marks(d.get()), 0);
  EXPECT_EQ(mvr_sem_desc_get_uvs(d.get())->count, 1u);
  MvrSemDesc *filler = mvr_sem_desc_get_uv_filler(d.get(), R);
  EXPECT_EQ(handles(mvr_sem_desc_get_atoms(filler)), (std::vector<MvrEntityPtr>{A}));
  EXPECT_EQ(handles(mvr_sem_desc_get_atoms(mvr_sem_desc_get_uv_filler(filler, S))),
            (std::vector<MvrEntityPtr>{B, C}));
  // Merging what is already there changes nothing, marks included.
  mvr_sem_desc_set_marks(d.get(), true);
  EXPECT_FALSE(mvr_sem_desc_add_uv(d.get(), R, f.get()));
  EXPECT_EQ(marks(d.get()), 0x60);
}

// ---- bulk additions and merge ----

TEST(SemDescAdditions, BulkIntoAnEmptyComponentAppendsEverythingAsItIs) {
  SemDescPtr o = desc({atom(A), atom(A), atom(B), gt(R, 1), gt(R, 3)});
  // The target component exists but is empty, and it takes the same path as the missing at-least
  // component further down. Neither duplicates nor repeated roles are filtered on this path.
  SemDescPtr d = desc({empty(DescKind::atoms)});
  mvr_sem_desc_set_marks(d.get(), true);
  EXPECT_TRUE(mvr_sem_desc_add_atoms(d.get(), o.get()));
  EXPECT_EQ(handles(mvr_sem_desc_get_atoms(d.get())), (std::vector<MvrEntityPtr>{A, A, B}));
  EXPECT_EQ(marks(d.get()), 0);
  EXPECT_TRUE(mvr_sem_desc_add_gts(d.get(), o.get()));
  EXPECT_EQ(numbers(mvr_sem_desc_get_gts(d.get())), (std::vector<Number>{{R, 1}, {R, 3}}));
}

TEST(SemDescAdditions, BulkIntoANonEmptyComponentAddsOneByOne) {
  SemDescPtr o = desc({atom(B), atom(C), neg(A), gt(R, 1), gt(S, 4), lt(R, 2), lt(S, 5)});
  SemDescPtr d = desc({atom(C), neg(A), gt(R, 2), lt(R, 3), lt(S, 1)});
  mvr_sem_desc_set_marks(d.get(), true);
  // Runs first, while both marks are still set, because it has to show that a bulk addition with
  // nothing new leaves them alone. The calls below clear marks.
  EXPECT_FALSE(mvr_sem_desc_add_negs(d.get(), o.get()));
  EXPECT_EQ(marks(d.get()), 0x60);
  EXPECT_TRUE(mvr_sem_desc_add_atoms(d.get(), o.get()));
  EXPECT_EQ(handles(mvr_sem_desc_get_atoms(d.get())), (std::vector<MvrEntityPtr>{C, B}));
  EXPECT_TRUE(mvr_sem_desc_add_gts(d.get(), o.get()));
  // At least 1 on R is weaker than the stored 2 and is ignored, while S is new and appended. In
  // the at-most list R drops from 3 to 2, and S keeps its stronger 1.
  EXPECT_EQ(numbers(mvr_sem_desc_get_gts(d.get())), (std::vector<Number>{{R, 2}, {S, 4}}));
  EXPECT_TRUE(mvr_sem_desc_add_lts(d.get(), o.get()));
  EXPECT_EQ(numbers(mvr_sem_desc_get_lts(d.get())), (std::vector<Number>{{R, 2}, {S, 1}}));
}

TEST(SemDescAdditions, BulkFromAMissingOrEmptyComponent) {
  SemDescPtr d = desc({atom(A)});
  mvr_sem_desc_set_marks(d.get(), true);
  SemDescPtr nothing = desc();
  EXPECT_FALSE(mvr_sem_desc_add_uvs(d.get(), nothing.get()));
  EXPECT_FALSE(mvr_sem_desc_add(d.get(), nothing.get()));
  EXPECT_EQ(d->header, 0x61);
  // A present empty source component is created in the target and counts as
  // a change.
  SemDescPtr empties = desc({empty(DescKind::negs), empty(DescKind::uvs)});
  EXPECT_TRUE(mvr_sem_desc_add_negs(d.get(), empties.get()));
  // From 0x61, the new component adds 0x02 and the normalized mark 0x40 goes, giving 0x23. The
  // universals then add 0x10 and clear the unfolded mark 0x20, giving 0x13, while the element
  // count stays at 1.
  EXPECT_EQ(d->header, 0x23);
  EXPECT_TRUE(mvr_sem_desc_add_uvs(d.get(), empties.get()));
  EXPECT_EQ(d->header, 0x13);
  EXPECT_EQ(mvr_sem_desc_count(d.get()), 1u);
}

TEST(SemDescAdditions, BulkUniversalsCopyIntoEmptyAndMergeOtherwise) {
  SemDescPtr o = desc({uv(R, {atom(A)}), uv(S, {atom(B)})});
  SemDescPtr d = desc();
  EXPECT_TRUE(mvr_sem_desc_add_uvs(d.get(), o.get()));
  EXPECT_TRUE(mvr_sem_desc_equals(d.get(), o.get()));
  EXPECT_NE(mvr_sem_desc_get_uv_filler(d.get(), R), mvr_sem_desc_get_uv_filler(o.get(), R));
  // The roles come in the opposite order, so a merge that paired records by position would mix up
  // the fillers. Only S gains something, and the count stays at two.
  SemDescPtr more = desc({uv(S, {atom(C)}), uv(R, {atom(A)})});
  EXPECT_TRUE(mvr_sem_desc_add_uvs(d.get(), more.get()));
  EXPECT_EQ(mvr_sem_desc_get_uvs(d.get())->count, 2u);
  EXPECT_EQ(handles(mvr_sem_desc_get_atoms(mvr_sem_desc_get_uv_filler(d.get(), S))),
            (std::vector<MvrEntityPtr>{B, C}));
}

TEST(SemDescAdditions, MergingACopyChangesNothing) {
  SemDescPtr o = desc({atom(A), atom(B), neg(C), gt(R, 2), lt(S, 3), uv(R, {atom(A), uv(S, {neg(B)})})});
  SemDescPtr d = copy_of(o.get());
  // With both marks set beforehand, any stray write in one of the five kinds or in a nested filler
  // would show as a cleared mark or a true result.
  mvr_sem_desc_set_marks(d.get(), true);
  EXPECT_FALSE(mvr_sem_desc_add(d.get(), o.get()));
  EXPECT_EQ(marks(d.get()), 0x60);
}

TEST(SemDescAdditions, MergeRunsAllFiveKinds) {
  SemDescPtr o = desc({atom(B), neg(C), gt(S, 2), lt(S, 3), uv(S, {atom(A)})});
  SemDescPtr d = desc({atom(A), uv(R, {atom(B)})});
  EXPECT_TRUE(mvr_sem_desc_add(d.get(), o.get()));
  // Equality depends on order, so this also fixes where new items go: after the existing ones of
  // their kind.
  SemDescPtr expected =
      desc({atom(A), atom(B), neg(C), gt(S, 2), lt(S, 3), uv(R, {atom(B)}), uv(S, {atom(A)})});
  EXPECT_TRUE(mvr_sem_desc_equals(d.get(), expected.get()));
  expect_well_formed(d.get());
}

}  // namespace
