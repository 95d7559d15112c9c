// Owning descriptions and views: who frees what, moves, spans of components.
// The sanitizer build turns any leak or double free here into a failure.
#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "cpp_fixtures.h"

// Role records are C structs; gtest compares them through this.
bool operator==(MvrCardinalityRole a, MvrCardinalityRole b) { return mvr_cardinality_role_equals(a, b); }

namespace {

using cpp_test::BOT;
using cpp_test::items;
using cpp_test::parsed;
using cpp_test::text;
using marvolt::cardinality_role;
using marvolt::desc_view;
using marvolt::description;
using marvolt::entity;

// Moves, copies, edits and releases small descriptions, then compares raw pointers to tell a
// transfer from a copy and rendered text to check the contents. A description owns its MvrSemDesc
// and frees it once, while a desc_view only points at one, so a view is good no longer than its
// owner lives. The tests share no state.
static_assert(!std::is_copy_constructible_v<description> && !std::is_copy_assignable_v<description>);
// A vector that reallocates move-only elements keeps its strong exception guarantee only when
// their move cannot throw.
static_assert(std::is_nothrow_move_constructible_v<description> && std::is_nothrow_move_assignable_v<description>);
static_assert(std::is_trivially_copyable_v<desc_view>);

TEST(CppDescriptionOwnership, MoveConstructionTransfersTheDescription) {
  description a = parsed("1 2");
  const MvrSemDesc *raw = a.get();
  description b(std::move(a));
  EXPECT_EQ(b.get(), raw);
  EXPECT_FALSE(a);
  EXPECT_EQ(a.get(), nullptr);
  EXPECT_EQ(a.count(), 0u);  // the null-tolerant queries still answer
  EXPECT_EQ(text(b), "1 2");
}

TEST(CppDescriptionOwnership, MoveAssignmentFreesWhatTheTargetHeld) {
  description a = parsed("1 all 5 (3)"), b = parsed("2");
  const MvrSemDesc *raw = b.get();
  a = std::move(b);  // a's old description and its filler must go
  EXPECT_EQ(a.get(), raw);
  EXPECT_FALSE(b);
  b = std::move(a);  // into a moved-from object
  EXPECT_EQ(b.get(), raw);
  description &same = b;
  // Going through a reference avoids the warning compilers give for b = std::move(b). An
  // assignment that freed its target before reading the source would lose the description here.
  b = std::move(same);  // self-move keeps it
  EXPECT_EQ(b.get(), raw);
  EXPECT_EQ(text(b), "2");
}

TEST(CppDescriptionOwnership, ReleaseHandsTheDescriptionToTheCaller) {
  description d = parsed("1");
  // After release the wrapper no longer frees anything, so raw has to go to mvr_sem_desc_free
  // exactly once.
  MvrSemDesc *raw = d.release();
  EXPECT_FALSE(d);
  EXPECT_TRUE(mvr_sem_desc_has_atom(raw, 1));
  mvr_sem_desc_free(raw);
}

TEST(CppDescriptionOwnership, DescriptionsMoveThroughAGrowingVector) {
  std::vector<description> all;
  for (entity h = 0; h < 100; ++h) {
    description d;
    d.add_atom(h);
    all.push_back(std::move(d));
  }
  for (entity h = 0; h < 100; ++h) EXPECT_EQ(items(all[h].atoms()), std::vector<entity>{h});
  // Erasing the front move-assigns elements 50 to 99 down onto 0 to 49, so each target must free
  // its old description before taking the next one.
  all.erase(all.begin(), all.begin() + 50);
  EXPECT_EQ(all.front().atoms()[0], 50u);
}

TEST(CppDescriptionOwnership, CopyIsDeepAndStartsWithoutMarks) {
  description d = parsed("1 all 5 (3 all 6 (4))");
  description c = d.copy();
  EXPECT_NE(c.get(), d.get());
  // Comparing the fillers shows that the copy reaches nested descriptions; a shallow one would
  // share the filler and free it twice.
  EXPECT_NE(c.uv_filler(5).get(), d.uv_filler(5).get());
  EXPECT_TRUE(c == d);
  d.normalize(BOT);
  EXPECT_TRUE(d.is_normalized());
  EXPECT_FALSE(c.is_normalized());
  EXPECT_FALSE(c == d);  // the marks take part in equality
  // Frees d's whole tree, so reading c afterwards shows that it kept no pointer into it.
  d = description();
  EXPECT_EQ(text(c), "1 all 5 (3 all 6 (4))");
}

TEST(CppDescriptionOwnership, AddingAFillerCopiesIt) {
  description d;
  {
    // The filler dies at the end of this block, before d is read, so a borrowed filler would show
    // up as a use after free.
    description filler = parsed("3");
    EXPECT_TRUE(d.add_uv(5, filler));
  }
  EXPECT_EQ(text(d), "all 5 (3)");
}

TEST(CppDescriptionErrors, NullFromTheEngineThrowsBadAlloc) {
  EXPECT_THROW(description::adopt(nullptr), std::bad_alloc);
  EXPECT_THROW(marvolt::abduction::adopt(MvrAbductionResult{nullptr, 0.0}), std::bad_alloc);
}

TEST(CppDescriptionViews, SpansShowEachComponentInStoredOrder) {
  // In the text the count comes before the role, in cardinality_role the role comes first: "min 2
  // 10" reads back as {10, 2}. Atoms 3 and 1 stay in written order, not sorted.
  description d = parsed("3 1 !2 min 2 10 max 4 11 all 12 (5 !6)");
  EXPECT_EQ(items(d.atoms()), (std::vector<entity>{3, 1}));
  EXPECT_EQ(items(d.negs()), std::vector<entity>{2});
  EXPECT_EQ(items(d.gts()), (std::vector<cardinality_role>{{10, 2}}));
  EXPECT_EQ(items(d.lts()), (std::vector<cardinality_role>{{11, 4}}));
  ASSERT_EQ(d.uvs().size(), 1u);
  EXPECT_EQ(d.uvs()[0].role, 12u);
  desc_view filler(d.uvs()[0].filler);
  EXPECT_EQ(filler.get(), d.uv_filler(12).get());
  EXPECT_EQ(items(filler.atoms()), std::vector<entity>{5});
  EXPECT_EQ(items(filler.negs()), std::vector<entity>{6});
  EXPECT_FALSE(d.uv_filler(99));
  EXPECT_EQ(d.gt_card(10), 2u);
  // Role 10 has a minimum but no maximum, and the missing maximum reads as MVR_UNBOUNDED, not as
  // 0.
  EXPECT_EQ(d.lt_card(10), MVR_UNBOUNDED);
}

TEST(CppDescriptionViews, AbsentAndEmptyComponentsGiveEmptySpans) {
  description d = parsed("1");
  EXPECT_TRUE(d.negs().empty());
  EXPECT_TRUE(d.gts().empty());
  EXPECT_TRUE(d.uvs().empty());
  d.remove_atom(1);  // drops the component
  EXPECT_TRUE(d.atoms().empty());
  EXPECT_TRUE(d.empty());
}

TEST(CppDescriptionViews, AViewBorrowsAndFollowsItsOwner) {
  description d = parsed("1");
  desc_view v = d;
  EXPECT_EQ(v.get(), d.get());
  EXPECT_TRUE(v == d);
  // The view holds a pointer and not a snapshot, so an atom added through d shows in v without
  // taking the view again.
  d.add_atom(2);
  EXPECT_EQ(v.count(), 2u);
  EXPECT_EQ(items(v.atoms()), (std::vector<entity>{1, 2}));
  description c = v.copy();  // a view copies into a new owner
  EXPECT_NE(c.get(), d.get());
  EXPECT_TRUE(c == v);
}

TEST(CppDescriptionViews, NullViewsCompareAndCount) {
  desc_view none;
  EXPECT_FALSE(none);
  EXPECT_TRUE(none == desc_view());
  // The temporary description lives to the end of the full expression, long enough for the
  // comparison.
  EXPECT_FALSE(none == parsed("1"));
  EXPECT_EQ(none.count(), 0u);
  EXPECT_TRUE(none.empty());
}

TEST(CppDescriptionEdits, NormalizeTurnsAClashIntoTheBottomForm) {
  // The atom 1 and its negation clash, so normalize returns false and BOT replaces the atoms
  // instead of joining them.
  description d = parsed("1 !1 min 1 10");
  EXPECT_FALSE(d.normalize(BOT));
  EXPECT_TRUE(d.is_bottom(BOT));
  EXPECT_FALSE(d.is_satisfiable(BOT));
  EXPECT_EQ(items(d.atoms()), std::vector<entity>{BOT});
}

}  // namespace
