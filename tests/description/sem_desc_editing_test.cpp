// Removals, replacements, compaction and the plain pushes.
#include <gtest/gtest.h>

#include "desc_fixtures.h"

using namespace desc_test;
using mvr::DescKind;

namespace {


TEST(SemDescRemoval, LastElementDropsTheComponent) {
  SemDescPtr d = desc({atom(A), uv(R, {atom(B)})});
  EXPECT_TRUE(mvr_sem_desc_remove_atom(d.get(), A));
  EXPECT_EQ(mvr_sem_desc_get_atoms(d.get()), nullptr);
  // 0x10 is the universal bit alone. Components are packed without gaps, so dropping the atoms
  // moves the universals down to slot 0, and a component pointer taken before the removal would be
  // stale.
  EXPECT_EQ(d->header, 0x10);
  EXPECT_EQ(mvr_sem_desc_get_uvs(d.get()), &d->components[0].universals);
  EXPECT_TRUE(mvr_sem_desc_has_atom(mvr_sem_desc_get_uv_filler(d.get(), R), B));
  EXPECT_TRUE(mvr_sem_desc_remove_uv(d.get(), R));
  EXPECT_EQ(d->header, 0);
  // The component array exists only while some presence bit is set, so the last removal must
  // release it and leave null.
  EXPECT_EQ(d->components, nullptr);
}

// Each removal by value, on a description with both marks set: the first
// matching element goes, both marks are cleared; a miss changes nothing.
TEST(SemDescRemoval, ByValueRemovesTheFirstMatch) {
  struct Case {
    const char *what;
    bool (*remove)(MvrSemDesc *, MvrEntityPtr);
    MvrEntityPtr value;
    bool removed;
    // Null in the rows where nothing is removed, so it may be called only when removed is true.
    SemDescPtr (*expected)();
  };
  // A occurs twice among the atoms and R twice among the at-least records, so a removal that took
  // the last match or all matches would show. In the at-most records R comes second, so a removal
  // that always took position 0 would show too.
  auto fixture = [] {
    return desc({atom(A), atom(B), atom(A), neg(C), gt(R, 1), gt(S, 2), gt(R, 3), lt(S, 4), lt(R, 5),
                 uv(R, {atom(A)}), uv(S, {atom(B)})});
  };
  const Case cases[] = {
      {"atom", mvr_sem_desc_remove_atom, A, true,
       [] {
         return desc({atom(B), atom(A), neg(C), gt(R, 1), gt(S, 2), gt(R, 3), lt(S, 4), lt(R, 5),
                      uv(R, {atom(A)}), uv(S, {atom(B)})});
       }},
      {"neg", mvr_sem_desc_remove_neg, C, true,
       [] {
         return desc({atom(A), atom(B), atom(A), gt(R, 1), gt(S, 2), gt(R, 3), lt(S, 4), lt(R, 5),
                      uv(R, {atom(A)}), uv(S, {atom(B)})});
       }},
      {"gt", mvr_sem_desc_remove_gt, R, true,
       [] {
         // Only the record (R, 1) goes. (S, 2) and (R, 3) keep their order, since equality is
         // checked against this exact sequence.
         return desc({atom(A), atom(B), atom(A), neg(C), gt(S, 2), gt(R, 3), lt(S, 4), lt(R, 5),
                      uv(R, {atom(A)}), uv(S, {atom(B)})});
       }},
      {"lt", mvr_sem_desc_remove_lt, R, true,
       [] {
         return desc({atom(A), atom(B), atom(A), neg(C), gt(R, 1), gt(S, 2), gt(R, 3), lt(S, 4),
                      uv(R, {atom(A)}), uv(S, {atom(B)})});
       }},
      {"uv", mvr_sem_desc_remove_uv, R, true,
       [] {
         return desc({atom(A), atom(B), atom(A), neg(C), gt(R, 1), gt(S, 2), gt(R, 3), lt(S, 4), lt(R, 5),
                      uv(S, {atom(B)})});
       }},
      {"missing atom", mvr_sem_desc_remove_atom, C, false, nullptr},
      {"missing neg", mvr_sem_desc_remove_neg, A, false, nullptr},
      {"gt of a role without one", mvr_sem_desc_remove_gt, 7, false, nullptr},
      {"uv of a role without one", mvr_sem_desc_remove_uv, 7, false, nullptr},
  };
  for (const Case &c : cases) {
    SemDescPtr d = fixture();
    mvr_sem_desc_set_marks(d.get(), true);
    EXPECT_EQ(c.remove(d.get(), c.value), c.removed) << c.what;
    if (c.removed) {
      // The expected description is built without marks and equality compares headers, so this
      // also proves that both marks were cleared.
      EXPECT_TRUE(mvr_sem_desc_equals(d.get(), c.expected().get())) << c.what;
    } else {
      SemDescPtr unchanged = fixture();
      // A miss must leave the marks alone, so the reference needs them set as well.
      mvr_sem_desc_set_marks(unchanged.get(), true);
      EXPECT_TRUE(mvr_sem_desc_equals(d.get(), unchanged.get())) << c.what;
    }
  }
}

TEST(SemDescRemoval, FromAnAbsentKindChangesNothing) {
  SemDescPtr d = desc({atom(A)});
  mvr_sem_desc_set_marks(d.get(), true);
  EXPECT_FALSE(mvr_sem_desc_remove_neg(d.get(), A));
  EXPECT_FALSE(mvr_sem_desc_remove_lt(d.get(), R));
  EXPECT_FALSE(mvr_sem_desc_remove_all_uvs(d.get()));
  // Removal by position returns nothing. On an absent kind the position is ignored, be it 0 or 3,
  // and the final header 0x61, atoms plus both marks, shows that no mark was lost.
  mvr_sem_desc_remove_gt_at(d.get(), 0);
  mvr_sem_desc_remove_uv_at(d.get(), 3);
  EXPECT_EQ(d->header, 0x61);
}

TEST(SemDescRemoval, SecondRecordOfARoleShowsAfterTheFirstGoes) {
  SemDescPtr d = desc({gt(R, 2), gt(R, 5)});
  EXPECT_TRUE(mvr_sem_desc_remove_gt(d.get(), R));
  // The getter reads the first record of the role: 2 before the removal, 5 after it. Removing one
  // record therefore does not mean that the role is free of at-least restrictions.
  EXPECT_EQ(mvr_sem_desc_get_gt_card(d.get(), R), 5u);
}

TEST(SemDescRemoval, ByPosition) {
  SemDescPtr d = desc({atom(A), atom(B), neg(C), gt(R, 1), gt(S, 2), lt(R, 3), uv(R, {atom(A)}), uv(S, {atom(B)})});
  mvr_sem_desc_set_marks(d.get(), true);
  mvr_sem_desc_remove_atom_at(d.get(), 1);
  EXPECT_EQ(marks(d.get()), 0);
  // The only negated atom and the only at-most go with their components, while the at-least and
  // universal vectors keep their second record, which moves to position 0.
  mvr_sem_desc_remove_neg_at(d.get(), 0);
  mvr_sem_desc_remove_gt_at(d.get(), 0);
  mvr_sem_desc_remove_lt_at(d.get(), 0);
  mvr_sem_desc_remove_uv_at(d.get(), 0);
  SemDescPtr expected = desc({atom(A), gt(S, 2), uv(S, {atom(B)})});
  EXPECT_TRUE(mvr_sem_desc_equals(d.get(), expected.get()));
  mvr_sem_desc_remove_uv_at(d.get(), 0);
  // 0x05 is atoms (0x01) and at-least (0x04): removing the last universal by position drops the
  // component just as removal by value does.
  EXPECT_EQ(d->header, 0x05);
  expect_well_formed(d.get());
}

TEST(SemDescRemoval, WholeKindsAndEverything) {
  SemDescPtr d = desc({atom(A), neg(B), gt(R, 1), lt(R, 2), uv(R, {atom(A), uv(S, {atom(B)})}), uv(S, {atom(C)})});
  EXPECT_TRUE(mvr_sem_desc_remove_all_negs(d.get()));
  // 0x1D is all five kinds (0x1F) without the negs bit 0x02; taking the universals (0x10) away
  // next gives 0x0D.
  EXPECT_EQ(d->header, 0x1D);
  EXPECT_TRUE(mvr_sem_desc_remove_all_uvs(d.get()));  // fillers freed (checked by the leak sanitizer)
  EXPECT_EQ(d->header, 0x0D);
  EXPECT_TRUE(mvr_sem_desc_remove_all(d.get()));
  EXPECT_EQ(d->header, 0);
  EXPECT_EQ(d->components, nullptr);
  EXPECT_FALSE(mvr_sem_desc_remove_all(d.get()));
  // Nothing present: even the marks stay.
  mvr_sem_desc_set_normalized(d.get(), true);
  EXPECT_FALSE(mvr_sem_desc_remove_all(d.get()));
  EXPECT_EQ(d->header, 0x40);
  // A present empty component counts as present.
  SemDescPtr e = desc({empty(DescKind::lts)});
  EXPECT_TRUE(mvr_sem_desc_remove_all_lts(e.get()));
  EXPECT_EQ(e->header, 0);
}

TEST(SemDescReplace, NumbersMoveEitherWay) {
  struct Case {
    bool at_least;
    uint32_t stored, set;
    bool changed;
    uint32_t after;
    bool present_after;
  };
  // Each kind has a value that restricts nothing, and setting it removes the record: 0 for
  // at-least, MVR_UNBOUNDED for at-most. At-most 0 is a real restriction and stays stored. The
  // getters return that same neutral value for a role without a record, which is why after equals
  // set even when the record is gone.
  const Case cases[] = {
      {true, 3, 3, false, 3, true},  {true, 3, 1, true, 1, true},   {true, 3, 7, true, 7, true},
      {true, 3, 0, true, 0, false},  {false, 3, 3, false, 3, true}, {false, 3, 9, true, 9, true},
      {false, 3, 0, true, 0, true},  {false, 3, MVR_UNBOUNDED, true, MVR_UNBOUNDED, false},
  };
  for (const Case &c : cases) {
    SemDescPtr d = desc({atom(A), c.at_least ? gt(R, c.stored) : lt(R, c.stored)});
    mvr_sem_desc_set_marks(d.get(), true);
    auto set = c.at_least ? mvr_sem_desc_set_gt : mvr_sem_desc_set_lt;
    auto card = c.at_least ? mvr_sem_desc_get_gt_card : mvr_sem_desc_get_lt_card;
    EXPECT_EQ(set(d.get(), R, c.set), c.changed) << c.stored << " to " << c.set;
    EXPECT_EQ(card(d.get(), R), c.after);
    // The atom always counts as one, so 2 means that the number is still stored.
    EXPECT_EQ(mvr_sem_desc_count(d.get()), c.present_after ? 2u : 1u);
    // Three outcomes: setting the stored value again keeps both marks (0x60), a changed number
    // clears only the normalized mark and leaves unfolded (0x20), and removing the record clears
    // both.
    uint8_t expected_marks = !c.changed ? 0x60 : c.present_after ? 0x20 : 0x00;
    EXPECT_EQ(marks(d.get()), expected_marks) << c.stored << " to " << c.set;
  }
  SemDescPtr d = desc();
  // On a role without a record, at-most 0 is appended as a new restriction, while at-least 0 below
  // has nothing to store or remove and reports no change.
  EXPECT_TRUE(mvr_sem_desc_set_lt(d.get(), S, 0));
  EXPECT_EQ(numbers(mvr_sem_desc_get_lts(d.get())), (std::vector<Number>{{S, 0}}));
  EXPECT_FALSE(mvr_sem_desc_set_gt(d.get(), S, 0));
}

TEST(SemDescReplace, FillerIsReplacedByACopy) {
  SemDescPtr d = desc({uv(R, {atom(A), atom(B)})});
  SemDescPtr f = desc({atom(C)});
  mvr_sem_desc_set_marks(d.get(), true);
  EXPECT_TRUE(mvr_sem_desc_set_uv(d.get(), R, f.get()));
  EXPECT_EQ(marks(d.get()), 0);
  EXPECT_TRUE(mvr_sem_desc_equals(mvr_sem_desc_get_uv_filler(d.get(), R), f.get()));
  // The description owns its filler and f stays with the caller, so the two must be distinct
  // objects or both owners would free the same one.
  EXPECT_NE(mvr_sem_desc_get_uv_filler(d.get(), R), f.get());
  // An equal filler still counts as a replacement.
  mvr_sem_desc_set_marks(d.get(), true);
  EXPECT_TRUE(mvr_sem_desc_set_uv(d.get(), R, f.get()));
  EXPECT_EQ(marks(d.get()), 0);
  // A new role is appended; an empty filler removes the restriction.
  EXPECT_TRUE(mvr_sem_desc_set_uv(d.get(), S, f.get()));
  EXPECT_EQ(mvr_sem_desc_get_uvs(d.get())->count, 2u);
  // The filler has a component but no element. Emptiness is judged by content and not by the
  // header, so this removes the record on R, and a second call finds nothing to remove and returns
  // false.
  SemDescPtr nothing = desc({empty(DescKind::atoms)});
  EXPECT_TRUE(mvr_sem_desc_set_uv(d.get(), R, nothing.get()));
  EXPECT_EQ(mvr_sem_desc_get_uv_filler(d.get(), R), nullptr);
  EXPECT_FALSE(mvr_sem_desc_set_uv(d.get(), R, nothing.get()));
  EXPECT_EQ(mvr_sem_desc_get_uvs(d.get())->count, 1u);
}

TEST(SemDescShrink, CapacityBecomesTheSmallestPowerOfTwo) {
  SemDescPtr d = desc({atom(1), atom(2), atom(3), atom(4), atom(5), empty(DescKind::uvs)});
  // These pointers are used again after the shrink. That works because shrinking replaces the
  // storage inside each vector and leaves the component array where it is.
  MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d.get());
  MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d.get());
  // Reserving returns 0 on success. The spare room gives the shrink something to release: five
  // atoms go from at least 32 to 8, and the empty universal vector goes to 0 with null storage.
  ASSERT_EQ(vector_reserve_capacity_MvrEntityPtr(atoms, 32), 0);
  ASSERT_EQ(vector_reserve_capacity_MvrUniversalRole(uvs, 4), 0);
  mvr_sem_desc_set_marks(d.get(), true);
  mvr_sem_desc_shrink(d.get());
  EXPECT_EQ(atoms->capacity, 8u);
  EXPECT_EQ(handles(atoms), (std::vector<MvrEntityPtr>{1, 2, 3, 4, 5}));
  EXPECT_EQ(uvs->capacity, 0u);
  EXPECT_EQ(uvs->storage, nullptr);
  // 0x71 is atoms (0x01), the empty but still present universal component (0x10) and both marks
  // (0x60).
  EXPECT_EQ(d->header, 0x71) << "content and marks kept";
  SemDescPtr filler = desc({atom(A)});
  // The universal component is already present, so the push inserts no slot and uvs stays valid.
  // It also shows that a vector shrunk to null storage can grow again, here to capacity 2 for one
  // record.
  mvr_sem_desc_push_uv(d.get(), R, filler.get(), true);
  EXPECT_EQ(uvs->count, 1u);
  EXPECT_EQ(uvs->capacity, 2u);
}

TEST(SemDescPushes, AppendWithoutTesting) {
  SemDescPtr d = desc();
  mvr_sem_desc_push_atom(d.get(), A);
  mvr_sem_desc_push_atom(d.get(), A);
  // Neither order of strength is merged: at-least 3 then 1 and at-most 1 then 4 both stay as two
  // records, though the weaker one adds nothing. Callers who want one record per role must not
  // rely on the pushes for it.
  mvr_sem_desc_push_gt(d.get(), R, 3);
  mvr_sem_desc_push_gt(d.get(), R, 1);
  mvr_sem_desc_push_lt(d.get(), R, 1);
  mvr_sem_desc_push_lt(d.get(), R, 4);
  EXPECT_EQ(handles(mvr_sem_desc_get_atoms(d.get())), (std::vector<MvrEntityPtr>{A, A}));
  EXPECT_EQ(numbers(mvr_sem_desc_get_gts(d.get())), (std::vector<Number>{{R, 3}, {R, 1}}));
  EXPECT_EQ(numbers(mvr_sem_desc_get_lts(d.get())), (std::vector<Number>{{R, 1}, {R, 4}}));
}

TEST(SemDescPushes, RefusedInputsCreateNothing) {
  SemDescPtr d = desc();
  mvr_sem_desc_set_marks(d.get(), true);
  SemDescPtr empty_filler = desc({empty(DescKind::negs)});
  // At-least 0 and at-most MVR_UNBOUNDED restrict nothing, so they are refused before a component
  // is created.
  mvr_sem_desc_push_gt(d.get(), R, 0);
  mvr_sem_desc_push_lt(d.get(), R, MVR_UNBOUNDED);
  mvr_sem_desc_push_uv(d.get(), R, empty_filler.get(), false);  // not adopted: still ours
  mvr_sem_desc_push_uv(d.get(), R, empty_filler.get(), true);
  // 0x60 is both marks and no component: a refused push is not an edit and must not clear the
  // marks.
  EXPECT_EQ(d->header, 0x60);
}

TEST(SemDescPushes, MarkRules) {
  struct Case {
    const char *what;
    Part push;
    uint8_t marks_after;
  };
  // Atoms and universals clear both marks, while negated atoms and numbers clear only the
  // normalized one and leave unfolded (0x20).
  const Case cases[] = {
      {"atom", atom(A), 0x00},         {"neg", neg(A), 0x20},           {"gt", gt(R, 1), 0x20},
      {"lt", lt(R, 1), 0x20},          {"uv", uv(R, {atom(A)}), 0x00},
  };
  for (const Case &c : cases) {
    SemDescPtr d = desc();
    mvr_sem_desc_set_marks(d.get(), true);
    c.push(d.get());
    EXPECT_EQ(marks(d.get()), c.marks_after) << c.what;
    EXPECT_EQ(mvr_sem_desc_count(d.get()), 1u) << c.what;
  }
}

TEST(SemDescPushes, UniversalAdoptsOrCopies) {
  SemDescPtr d = desc();
  // Held by a raw pointer because the push below takes it over. An owning pointer here would free
  // the filler a second time when d is freed.
  MvrSemDesc *adopted = mvr_sem_desc_alloc();
  mvr_sem_desc_add_atom(adopted, A);
  mvr_sem_desc_push_uv(d.get(), R, adopted, false);
  EXPECT_EQ(mvr_sem_desc_get_uv_filler(d.get(), R), adopted);  // freed with d
  SemDescPtr kept = desc({atom(B)});
  // With true the push stores a copy and kept still owns its own description. The role R now has
  // two records, and since the getter returns the first, the second is read from the vector by
  // position.
  mvr_sem_desc_push_uv(d.get(), R, kept.get(), true);
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d.get());
  ASSERT_EQ(uvs->count, 2u);
  EXPECT_NE(uvs->storage[1].filler, kept.get());
  EXPECT_TRUE(mvr_sem_desc_equals(uvs->storage[1].filler, kept.get()));
}

}  // namespace
