// Exhausted memory: every description operation, with each of its
// allocations failing in turn, leaves a well-formed, usable description
// (possibly without what it was adding), leaks nothing (leak sanitizer) and
// never writes through a null pointer; normalization never answers wrongly.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "desc_fixtures.h"
#include "support/failing_alloc.h"

using namespace desc_test;
using mvr::DescKind;
using mvr::test::FailAllocation;

namespace {

// Concept handles and role handles come from separate ranges, so a role can never be mistaken for
// an atom. The handle 77 used further down lies outside both and is therefore new to each fixture.
constexpr MvrEntityPtr A = 1, B = 2, C = 3, D = 4;
constexpr MvrEntityPtr R = 101, S = 102, T = 103;

// Holds all five kinds but neither D nor T, so adding D or a restriction on T has to store
// something new, while a filler on R has to merge into one that is there. C is its single negated
// atom, so removing that one empties the whole kind.
SemDescPtr rich() {
  return desc({atom(A), atom(B), neg(C), gt(R, 2), lt(S, 3), uv(R, {atom(A), uv(S, {neg(B)})}), uv(S, {atom(C)})});
}
// Chosen to overlap with rich() in several ways: C is in both, at least 3 on R beats the stored 2,
// at most 1 on S beats the stored 3, the filler on R merges, and everything on T is new.
SemDescPtr other() {
  return desc({atom(C), atom(D), neg(A), neg(D), gt(R, 3), gt(T, 1), lt(S, 1), lt(T, 4), uv(R, {atom(B), uv(T, {atom(D)})}),
               uv(T, {neg(A)})});
}
SemDescPtr atom_only() { return desc({atom(A)}); }
SemDescPtr nothing() { return desc(); }

// Runs `op` on a fresh fixture with the k-th allocation failing, for every k
// until a run needs fewer allocations; returns how many runs had a failure.
int under_each_failure(const std::function<SemDescPtr()> &setup, const std::function<bool(MvrSemDesc *)> &op,
                       const std::string &what) {
  // One run with memory intact gives the result that the last, failure-free run must reproduce.
  SemDescPtr expected = setup();
  op(expected.get());
  for (int64_t k = 0;; ++k) {
    SemDescPtr d = setup();
    uint32_t count_before = mvr_sem_desc_count(d.get());
    bool result, fired;
    {
      // The failure window covers the operation alone. Building the fixture and all checks run
      // outside it, and fired has to be read before the guard goes out of scope.
      FailAllocation guard(k);
      result = op(d.get());
      fired = guard.fired();
    }
    std::string where = what + ", allocation " + std::to_string(k) + " failing";
    expect_well_formed(d.get());
    // No failure fired, so k equals the number of allocations the operation makes. With three
    // allocations, k = 0, 1 and 2 fire, and the run with k = 3 compares equal and returns 3.
    if (!fired) {
      EXPECT_TRUE(mvr_sem_desc_equals(d.get(), expected.get())) << where;
      return static_cast<int>(k);
    }
    // An operation that reports no change may not have grown the description. If it reports a
    // change, a partial result is accepted, bounded by the next check: the larger of the count
    // before and the count after full success.
    if (!result) EXPECT_LE(mvr_sem_desc_count(d.get()), count_before) << where;
    EXPECT_LE(mvr_sem_desc_count(d.get()), std::max(count_before, mvr_sem_desc_count(expected.get()))) << where;
    // Still usable: copy, edit, merge, normalize, free.
    SemDescPtr c = copy_of(d.get());
    if (!c) {
      ADD_FAILURE() << where << ": no copy with memory back";
      return -1;
    }
    // A copy starts with its marks clear and equality compares marks, so a marked description
    // (bits 0x60) is allowed to differ from its copy.
    EXPECT_TRUE(mvr_sem_desc_equals(c.get(), d.get()) || (d->header & 0x60)) << where;
    mvr_sem_desc_add(c.get(), expected.get());
    mvr_sem_desc_add_atom(d.get(), 77);
    EXPECT_TRUE(mvr_sem_desc_has_atom(d.get(), 77)) << where;
    mvr_sem_desc_normalize(c.get(), BOT);
    expect_normal_form(c.get(), BOT);
    // Stops at the first bad run, and -1 makes the caller's check fail. HasFailure covers the
    // whole test, so after one bad row the later rows also end at their first fired failure.
    if (::testing::Test::HasFailure()) return -1;
  }
}

struct Op {
  const char *what;
  std::function<SemDescPtr()> setup;
  std::function<bool(MvrSemDesc *)> op;
};

// Adapts operations that return nothing. The constant true skips the check for unchanged counts,
// which leaves the upper bound and the well-formedness check to judge them.
std::function<bool(MvrSemDesc *)> voided(std::function<void(MvrSemDesc *)> f) {
  return [f](MvrSemDesc *d) {
    f(d);
    return true;
  };
}

TEST(SemDescMemory, EveryEditSurvivesEachFailingAllocation) {
  // Arguments are made before any failure window opens.
  SemDescPtr filler = desc({atom(D), uv(T, {atom(A)})});
  // The table's lambdas hold plain pointers to filler and source, so both must outlive the loop
  // over ops.
  const MvrSemDesc *f = filler.get();
  SemDescPtr source = other();
  auto with_other = [o = source.get()](bool (*add)(MvrSemDesc *, const MvrSemDesc *)) {
    return [o, add](MvrSemDesc *d) { return add(d, o); };
  };
  const Op ops[] = {
      {"add_atom to nothing", nothing, [](MvrSemDesc *d) { return mvr_sem_desc_add_atom(d, D); }},
      {"add_atom", rich, [](MvrSemDesc *d) { return mvr_sem_desc_add_atom(d, D); }},
      {"add_neg", rich, [](MvrSemDesc *d) { return mvr_sem_desc_add_neg(d, D); }},
      {"add_gt new kind", atom_only, [](MvrSemDesc *d) { return mvr_sem_desc_add_gt(d, R, 1); }},
      {"add_lt", rich, [](MvrSemDesc *d) { return mvr_sem_desc_add_lt(d, T, 1); }},
      {"add_uv new role", rich, [f](MvrSemDesc *d) { return mvr_sem_desc_add_uv(d, T, f); }},
      {"add_uv merging", rich, [f](MvrSemDesc *d) { return mvr_sem_desc_add_uv(d, R, f); }},
      {"add_atoms into nothing", nothing, with_other(mvr_sem_desc_add_atoms)},
      {"add_atoms", rich, with_other(mvr_sem_desc_add_atoms)},
      {"add_negs", rich, with_other(mvr_sem_desc_add_negs)},
      {"add_gts into nothing", nothing, with_other(mvr_sem_desc_add_gts)},
      {"add_lts", rich, with_other(mvr_sem_desc_add_lts)},
      {"add_uvs into nothing", atom_only, with_other(mvr_sem_desc_add_uvs)},
      {"add_uvs", rich, with_other(mvr_sem_desc_add_uvs)},
      {"add into nothing", nothing, with_other(mvr_sem_desc_add)},
      {"add", rich, with_other(mvr_sem_desc_add)},
      {"set_gt", rich, [](MvrSemDesc *d) { return mvr_sem_desc_set_gt(d, T, 5); }},
      {"set_lt", atom_only, [](MvrSemDesc *d) { return mvr_sem_desc_set_lt(d, T, 0); }},
      {"set_uv replacing", rich, [f](MvrSemDesc *d) { return mvr_sem_desc_set_uv(d, R, f); }},
      {"set_uv new role", atom_only, [f](MvrSemDesc *d) { return mvr_sem_desc_set_uv(d, T, f); }},
      {"remove_atom", rich, [](MvrSemDesc *d) { return mvr_sem_desc_remove_atom(d, A); }},
      {"remove_neg dropping", rich, [](MvrSemDesc *d) { return mvr_sem_desc_remove_neg(d, C); }},
      {"remove_uv", rich, [](MvrSemDesc *d) { return mvr_sem_desc_remove_uv(d, R); }},
      {"remove_all_gts", rich, mvr_sem_desc_remove_all_gts},
      {"remove_all", rich, mvr_sem_desc_remove_all},
      {"shrink", rich, voided(mvr_sem_desc_shrink)},
      {"push_atom to nothing", nothing, voided([](MvrSemDesc *d) { mvr_sem_desc_push_atom(d, A); })},
      {"push_neg", rich, voided([](MvrSemDesc *d) { mvr_sem_desc_push_neg(d, A); })},
      {"push_gt", rich, voided([](MvrSemDesc *d) { mvr_sem_desc_push_gt(d, T, 1); })},
      {"push_lt", atom_only, voided([](MvrSemDesc *d) { mvr_sem_desc_push_lt(d, T, 1); })},
      {"push_uv copying", atom_only,
       voided([f](MvrSemDesc *d) { mvr_sem_desc_push_uv(d, T, const_cast<MvrSemDesc *>(f), true); })},
  };
  for (const Op &o : ops) {
    int failures = under_each_failure(o.setup, o.op, o.what);
    // Zero is a valid answer, since an operation may need no allocation at all; only the -1 of a
    // failed run is rejected.
    EXPECT_GE(failures, 0) << o.what;
  }
}

// A filler handed over that cannot be stored is freed, not lost.
TEST(SemDescMemory, AdoptedFillerIsNeverLost) {
  for (int64_t k = 0;; ++k) {
    SemDescPtr d = rich();
    SemDescPtr source = other();
    MvrSemDesc *adopted = mvr_sem_desc_copy(source.get());
    bool fired;
    {
      FailAllocation guard(k);
      mvr_sem_desc_push_uv(d.get(), T, adopted, false);
      fired = guard.fired();
    }
    expect_well_formed(d.get());
    // T has no filler in rich(), so finding this pointer proves that the push stored it. The
    // pointer is compared but not followed, because after a failed push the filler has already
    // been freed.
    EXPECT_EQ(mvr_sem_desc_get_uv_filler(d.get(), T) == adopted, !fired);
    if (!fired) break;
  }
}

TEST(SemDescMemory, CopyAndAllocReturnNullWithoutLeaking) {
  SemDescPtr d = rich();
  int failures = mvr::test::for_each_allocation_failure([&](auto fired) {
    SemDescPtr c = copy_of(d.get());
    // A copy is all or nothing: unlike the edits above, one failed allocation must give null and
    // not a partial description.
    EXPECT_EQ(c == nullptr, fired());
    if (c) EXPECT_TRUE(mvr_sem_desc_equals(c.get(), d.get()));
  });
  // The fixture has nested fillers, so a copy needs more than five allocations. The bound also
  // catches a hook that never fires, which would let the loop pass without testing anything.
  EXPECT_GT(failures, 5);
  mvr::test::FailAllAllocations all;
  EXPECT_EQ(mvr_sem_desc_alloc(), nullptr);
  EXPECT_EQ(mvr_sem_desc_copy(d.get()), nullptr);
  EXPECT_EQ(mvr_uv_role_copy({R, d.get()}).filler, nullptr);
}

// Normalization never reports a satisfiable answer for an unsatisfiable
// description, and marks only what it fully normalized.
TEST(SemDescMemory, NormalizationAnswersRightUnderFailure) {
  const std::function<SemDescPtr()> fixtures[] = {
      [] { return desc({atom(A), neg(A), uv(R, {atom(B)})}); },
      [] { return desc({gt(R, 3), lt(R, 2), atom(A)}); },
      [] { return desc({gt(S, 3), lt(R, 2)}); },  // no atoms: bottom needs new storage
      [] { return desc({gt(R, 1), uv(S, {atom(A), neg(A)}), uv(R, {gt(S, 1), uv(S, {atom(BOT)})})}); },
      [] { return desc({atom(C), uv(R, {atom(A), neg(A)}), uv(S, {atom(B), neg(B)}), uv(T, {atom(D)})}); },
      [] { return desc({atom(1), atom(2), atom(3), neg(4), neg(5), neg(6), gt(R, 1), gt(S, 1), lt(T, 1)}); },
  };
  for (size_t i = 0; i < std::size(fixtures); ++i) {
    SemDescPtr reference = fixtures[i]();
    bool expected = mvr_sem_desc_normalize(reference.get(), BOT);
    for (int64_t k = 0;; ++k) {
      SemDescPtr d = fixtures[i]();
      bool result, fired;
      {
        FailAllocation guard(k);
        result = mvr_sem_desc_normalize(d.get(), BOT);
        fired = guard.fired();
      }
      // The answer has to match the failure-free run even when storage ran out halfway. In the
      // fourth fixture, for example, the filler on R needs an S that must be bottom, and at least
      // 1 on R then makes the whole description unsatisfiable.
      EXPECT_EQ(result, expected) << "fixture " << i << ", allocation " << k;
      expect_well_formed(d.get());
      if (mvr_sem_desc_is_normalized(d.get())) expect_normal_form(d.get(), BOT, /*compacted=*/false);
      // Once memory is back, the same description normalizes completely.
      EXPECT_EQ(mvr_sem_desc_normalize(d.get(), BOT), expected);
      // The same content, though an at-most 0 stored late may come later.
      expect_normal_form(d.get(), BOT, /*compacted=*/false);
      // Subsumption both ways tests for the same meaning. Plain equality would be too strict here,
      // since it depends on element order.
      EXPECT_TRUE(mvr_sem_desc_subsumes(d.get(), reference.get(), BOT) &&
                  mvr_sem_desc_subsumes(reference.get(), d.get(), BOT))
          << "fixture " << i << ", allocation " << k;
      // Leaves the loop over k only, so the remaining fixtures are still tried.
      if (!fired || HasFailure()) break;
    }
  }
}

}  // namespace
