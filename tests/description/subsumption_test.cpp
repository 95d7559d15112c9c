// Structural subsumption of descriptions and of single restrictions.
#include <gtest/gtest.h>

#include "containers/alloc.h"
#include "desc_fixtures.h"
#include "support/failing_alloc.h"

using namespace desc_test;

namespace {


SemDescPtr normalized(SemDescPtr d) {
  mvr_sem_desc_normalize(d.get(), BOT);
  return d;
}

TEST(Subsumption, Descriptions) {
  struct Case {
    const char *what;
    SemDescPtr subsumer, subsumee;
    bool subsumes;
  };
  Case cases[] = {
      {"top subsumes top", desc(), desc(), true},
      {"top subsumes anything", desc(), desc({atom(A), neg(B), gt(R, 1), uv(S, {atom(C)})}), true},
      {"bottom is subsumed by anything", desc({atom(A), atom(B), neg(C), gt(R, 4), lt(S, 1), uv(R, {atom(A)})}),
       desc({atom(BOT)}), true},
      {"bottom subsumes only bottom", desc({atom(BOT)}), desc({atom(A)}), false},
      {"bottom subsumes bottom", desc({atom(BOT)}), desc({atom(BOT)}), true},
      {"atoms subset", desc({atom(B)}), desc({atom(A), atom(B)}), true},
      {"atom missing", desc({atom(C)}), desc({atom(A), atom(B)}), false},
      {"more atoms than the subsumee", desc({atom(A), atom(B)}), desc({atom(A)}), false},
      {"negated atoms subset", desc({neg(A)}), desc({neg(B), neg(A)}), true},
      {"negated atom is no atom", desc({neg(A)}), desc({atom(A)}), false},
      {"at-least weaker", desc({gt(R, 3)}), desc({gt(R, 5)}), true},
      {"at-least stronger", desc({gt(R, 6)}), desc({gt(R, 5)}), false},
      {"at-least without one on the role", desc({gt(R, 3)}), desc({gt(S, 5)}), false},
      {"at-most without one on the role", desc({lt(R, 3)}), desc({lt(S, 1)}), false},
      {"at-most tighter", desc({lt(R, 3)}), desc({lt(R, 2)}), true},
      {"at-most looser", desc({lt(R, 1)}), desc({lt(R, 2)}), false},
      {"at-most 0 by an unsatisfiable filler", desc({lt(R, 0)}), desc({uv(R, {atom(A), neg(A)})}), true},
      {"universal filler more general", desc({uv(R, {atom(A)})}), desc({uv(R, {atom(A), atom(B)})}), true},
      {"universal filler more specific", desc({uv(R, {atom(A), atom(B)})}), desc({uv(R, {atom(A)})}), false},
      {"universal on another role", desc({uv(R, {atom(A)})}), desc({uv(S, {atom(A)})}), false},
      // <= 0 R leaves no R-successor, so every forall R.F holds.
      {"universal against at-most 0 only", desc({uv(R, {atom(A)})}), desc({lt(R, 0)}), true},
      {"universal against at-most 1", desc({uv(R, {atom(A)})}), desc({lt(R, 1)}), false},
      {"two universals, one met by at-most 0", desc({uv(R, {atom(A)}), uv(S, {atom(B)})}),
       desc({lt(R, 0), uv(S, {atom(B), atom(C)})}), true},
      {"at-most 0 on another role", desc({uv(R, {atom(A)}), uv(S, {atom(B)})}), desc({lt(S, 0), uv(R, {atom(B)})}),
       false},
      {"universal against an unsatisfiable filler on the role", desc({uv(R, {atom(A)})}),
       desc({uv(R, {atom(B), neg(B)})}), true},
      {"nested at-most 0", desc({uv(R, {uv(S, {atom(A)})})}), desc({uv(R, {lt(S, 0)})}), true},
      {"universal nested", desc({uv(R, {uv(S, {neg(A)})})}), desc({atom(C), uv(R, {atom(B), uv(S, {neg(A), neg(B)})})}),
       true},
      {"universal nested fails deep", desc({uv(R, {uv(S, {neg(C)})})}), desc({uv(R, {uv(S, {neg(A)})})}), false},
  };
  for (Case &c : cases) {
    SemDescPtr subsumer = normalized(std::move(c.subsumer));
    SemDescPtr subsumee = normalized(std::move(c.subsumee));
    uint64_t calls = mvr::mem_alloc_calls();
    EXPECT_EQ(mvr_sem_desc_subsumes(subsumer.get(), subsumee.get(), BOT), c.subsumes) << c.what;
    EXPECT_EQ(mvr::mem_alloc_calls(), calls) << "subsumption allocates nothing";
  }
}

// The count tests come first: with two atoms against one the answer is false
// even where membership alone would say true (duplicates made by pushes).
TEST(Subsumption, CountShortcutPrecedesMembership) {
  SemDescPtr subsumer = desc({atom(A), atom(A)});
  SemDescPtr subsumee = desc({atom(A)});
  EXPECT_FALSE(mvr_sem_desc_subsumes(subsumer.get(), subsumee.get(), BOT));
  SemDescPtr gts = desc({gt(R, 1), gt(R, 1)});
  SemDescPtr one_gt = desc({gt(R, 2)});
  EXPECT_FALSE(mvr_sem_desc_subsumes(gts.get(), one_gt.get(), BOT));
}

// A wide description, past the size where subsumption looks components up
// through a table: kWide atoms, negated atoms, (>= 2 R), (<= 5 R) and
// forall R.{i} on roles of their own, with one of them changed.
constexpr MvrEntityPtr kWide = 600, kNegs = 10000, kGts = 20000, kLts = 30000, kUvs = 40000, kMid = kWide / 2;
struct WideShape {
  MvrEntityPtr replaced = 0;         // this atom, negation or role gets a fresh handle instead
  uint32_t at_least = 2, at_most = 5;  // on the middle at-least and at-most roles
  bool none_for_forall = false;      // (<= 0 R) in place of the middle forall R
  bool weak_first = false;           // a first (>= 1 R) on the middle at-least role
  bool filler_extra = false;         // the middle forall's filler holds one more atom
  bool reversed = false;
};

SemDescPtr wide(const WideShape &s) {
  SemDescPtr d(mvr_sem_desc_alloc());
  auto key = [&](MvrEntityPtr k) { return k == s.replaced ? k + 500000 : k; };
  if (s.weak_first) mvr_sem_desc_push_gt(d.get(), kGts + kMid, 1);
  for (MvrEntityPtr n = 1; n <= kWide; ++n) {
    MvrEntityPtr i = s.reversed ? kWide + 1 - n : n;
    mvr_sem_desc_push_atom(d.get(), key(i));
    mvr_sem_desc_push_neg(d.get(), key(kNegs + i));
    mvr_sem_desc_push_gt(d.get(), key(kGts + i), i == kMid ? s.at_least : 2);
    mvr_sem_desc_push_lt(d.get(), key(kLts + i), i == kMid ? s.at_most : 5);
    if (i == kMid && s.none_for_forall) {
      mvr_sem_desc_push_lt(d.get(), kUvs + i, 0);
      continue;
    }
    MvrSemDesc *f = mvr_sem_desc_alloc();
    mvr_sem_desc_push_atom(f, i);
    if (i == kMid && s.filler_extra) mvr_sem_desc_push_atom(f, i + 1);
    mvr_sem_desc_push_uv(d.get(), key(kUvs + i), f, false);
  }
  return d;
}

// The answers of the narrow descriptions above, on wide ones: a lookup that
// misses at the end or in the middle, the first record of a repeated role,
// (<= 0 R) standing for forall R, fillers compared; and the same answer when
// the tables cannot be built for want of memory.
TEST(Subsumption, WideDescriptionsAnswerAsNarrowOnes) {
  struct Case {
    const char *what;
    WideShape subsumer, subsumee;
    bool subsumes;
  };
  const Case cases[] = {
      {"same constituents in another order", {.reversed = true}, {}, true},
      {"last atom missing", {}, {.replaced = kWide}, false},
      {"first negation missing", {}, {.replaced = kNegs + 1}, false},
      {"an at-least role missing", {}, {.replaced = kGts + kMid}, false},
      {"an at-most role missing", {}, {.replaced = kLts + 7}, false},
      {"a forall role missing", {}, {.replaced = kUvs + kWide}, false},
      {"at-least above the subsumee's", {.at_least = 3}, {}, false},
      {"at-least below the subsumee's", {}, {.at_least = 3}, true},
      {"at-most below the subsumee's", {.at_most = 4}, {}, false},
      {"at-most above the subsumee's", {}, {.at_most = 4}, true},
      {"at-most 0 meets the forall", {}, {.none_for_forall = true}, true},
      {"the first of two at-least records counts", {}, {.at_least = 9, .weak_first = true}, false},
      {"filler more specific in the subsumee", {}, {.filler_extra = true}, true},
      {"filler more specific in the subsumer", {.filler_extra = true}, {}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SemDescPtr subsumer = wide(c.subsumer), subsumee = wide(c.subsumee);
    uint64_t calls = mvr::mem_alloc_calls();
    EXPECT_EQ(mvr_sem_desc_subsumes(subsumer.get(), subsumee.get(), BOT), c.subsumes);
    EXPECT_GT(mvr::mem_alloc_calls(), calls) << "wide components are looked up through tables";
    mvr::test::for_each_allocation_failure([&](auto) {
      EXPECT_EQ(mvr_sem_desc_subsumes(subsumer.get(), subsumee.get(), BOT), c.subsumes);
    });
  }
}

TEST(Subsumption, SingleNumberRestrictions) {
  EXPECT_TRUE(mvr_gt_role_subsumes({R, 3}, {R, 5}));
  EXPECT_TRUE(mvr_gt_role_subsumes({R, 3}, {R, 3}));
  EXPECT_FALSE(mvr_gt_role_subsumes({R, 6}, {R, 5}));
  EXPECT_FALSE(mvr_gt_role_subsumes({R, 3}, {S, 5}));
  EXPECT_TRUE(mvr_lt_role_subsumes({R, 3}, {R, 2}));
  EXPECT_FALSE(mvr_lt_role_subsumes({R, 3}, {R, 4}));
  EXPECT_FALSE(mvr_lt_role_subsumes({R, 3}, {S, 2}));

  SemDescPtr d = desc({gt(R, 5), lt(R, 2)});
  EXPECT_TRUE(mvr_gt_role_subsumes_sem_desc({R, 5}, d.get()));
  EXPECT_FALSE(mvr_gt_role_subsumes_sem_desc({R, 6}, d.get()));
  EXPECT_FALSE(mvr_gt_role_subsumes_sem_desc({S, 1}, d.get()));
  EXPECT_TRUE(mvr_gt_role_subsumes_sem_desc({S, 0}, d.get()));
  EXPECT_TRUE(mvr_lt_role_subsumes_sem_desc({R, 2}, d.get()));
  EXPECT_FALSE(mvr_lt_role_subsumes_sem_desc({R, 1}, d.get()));
  // Without an at-most on the role only the unbounded number is matched.
  EXPECT_FALSE(mvr_lt_role_subsumes_sem_desc({S, MVR_UNBOUNDED - 1}, d.get()));
  EXPECT_TRUE(mvr_lt_role_subsumes_sem_desc({S, MVR_UNBOUNDED}, d.get()));
}

TEST(Subsumption, SingleUniversalRestrictions) {
  SemDescPtr general = desc({atom(A)});
  SemDescPtr specific = desc({atom(A), atom(B)});
  SemDescPtr nothing = desc();
  EXPECT_TRUE(mvr_uv_role_subsumes({R, general.get()}, {R, specific.get()}, BOT));
  EXPECT_FALSE(mvr_uv_role_subsumes({R, specific.get()}, {R, general.get()}, BOT));
  EXPECT_FALSE(mvr_uv_role_subsumes({R, general.get()}, {S, specific.get()}, BOT));

  SemDescPtr d = desc({lt(S, 0), uv(R, {atom(A), atom(C)})});
  EXPECT_TRUE(mvr_uv_role_subsumes_sem_desc({R, general.get()}, d.get(), BOT));
  EXPECT_FALSE(mvr_uv_role_subsumes_sem_desc({R, specific.get()}, d.get(), BOT));
  EXPECT_TRUE(mvr_uv_role_subsumes_sem_desc({S, nothing.get()}, d.get(), BOT));
  // d has no S-successors (<= 0 S): every filler on S holds.
  EXPECT_TRUE(mvr_uv_role_subsumes_sem_desc({S, general.get()}, d.get(), BOT));
  SemDescPtr loose = desc({lt(S, 1)});
  EXPECT_FALSE(mvr_uv_role_subsumes_sem_desc({S, general.get()}, loose.get(), BOT));
}

}  // namespace
