// Additions and replacements whose source is the target itself, one of its
// fillers, or a description that holds the target: each must give what the
// same call gives with a copy of the source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/desc_text.h"
#include "support/random_sem_desc.h"

namespace {

using mvr::test::describe;
using mvr::test::parse_description;
using mvr::test::SemDescPtr;

// The filler reached from d by following the first universal record of each
// role of `path` in turn.
MvrSemDesc *at(MvrSemDesc *d, const std::vector<MvrEntityPtr> &path) {
  // The result points into d and is owned by its holder, so it must not be freed. An empty path
  // gives d itself. Each role must have a record at its level, since the getter returns null for a
  // role without one and the next step would start from that null.
  for (MvrEntityPtr role : path) d = mvr_sem_desc_get_uv_filler(d, role);
  return d;
}

using Edit = bool (*)(MvrSemDesc *target, const MvrSemDesc *source);

// These wrappers fix the role, so that additions and replacements of universals fit the
// two-argument Edit type and share one table with the merges.
bool add_uv_on_5(MvrSemDesc *t, const MvrSemDesc *s) { return mvr_sem_desc_add_uv(t, 5, s); }
bool add_uv_on_6(MvrSemDesc *t, const MvrSemDesc *s) { return mvr_sem_desc_add_uv(t, 6, s); }
bool set_uv_on_5(MvrSemDesc *t, const MvrSemDesc *s) { return mvr_sem_desc_set_uv(t, 5, s); }

TEST(SemDescAliasing, SourceInsideTargetOrTargetInsideSource) {
  struct Case {
    const char *what;
    const char *root;
    std::vector<MvrEntityPtr> target, source;  // paths from the root
    Edit edit;
  };
  // The same role on both levels puts the source inside the very record that an edit on role 5 can
  // change while it is still reading.
  const char *nested = "all 5 (all 5 (1 2))";
  const char *wide = "1 !2 min 1 5 max 3 6 all 5 (3 all 5 (4) all 6 (1)) all 6 (all 5 (2 max 1 7))";
  const Case cases[] = {
      {"merge of the target's own filler", nested, {}, {5}, mvr_sem_desc_add},
      {"merge of a filler two levels down", nested, {}, {5, 5}, mvr_sem_desc_add},
      {"merge into a filler of its holder", nested, {5}, {}, mvr_sem_desc_add},
      {"merge into a deep filler of its holder", wide, {5, 5}, {}, mvr_sem_desc_add},
      {"merge of itself", wide, {}, {}, mvr_sem_desc_add},
      {"merge of a filler on another role", wide, {}, {6}, mvr_sem_desc_add},
      {"merge of a wide filler", wide, {}, {5}, mvr_sem_desc_add},
      {"universal addition of itself", nested, {}, {}, add_uv_on_5},
      {"universal addition of itself without universals", "1 !2 min 1 5", {}, {}, add_uv_on_5},
      {"universal addition of a filler into its own level", "all 6 (1 max 2 7)", {6}, {6}, add_uv_on_5},
      {"universal addition of itself, wide", wide, {}, {}, add_uv_on_5},
      {"universal addition of itself on a new role", wide, {5}, {5}, add_uv_on_6},
      {"universal addition of its own filler", wide, {}, {5}, add_uv_on_6},
      {"universal addition into a filler of its holder", wide, {6}, {}, add_uv_on_5},
      {"bulk universals of a filler", nested, {}, {5}, mvr_sem_desc_add_uvs},
      {"bulk universals into a filler of its holder", wide, {5}, {}, mvr_sem_desc_add_uvs},
      {"bulk universals into an empty component of its holder", wide, {6, 5}, {}, mvr_sem_desc_add_uvs},
      {"bulk atoms of a filler", wide, {}, {5}, mvr_sem_desc_add_atoms},
      {"bulk at-most of itself", wide, {}, {}, mvr_sem_desc_add_lts},
      {"replacement by itself", wide, {}, {}, set_uv_on_5},
      {"replacement by the filler it replaces", wide, {}, {5}, set_uv_on_5},
  };
  for (const Case &c : cases) {
    SemDescPtr aliased(parse_description(c.root)), separate(parse_description(c.root));
    // The reference source is copied before the edit below touches its tree, so it keeps the old
    // content whatever the edit does.
    SemDescPtr source(mvr_sem_desc_copy(at(separate.get(), c.source)));
    bool expected = c.edit(at(separate.get(), c.target), source.get());
    // Both paths are resolved in the same tree before the edit starts, so source and target
    // overlap or one holds the other. The return value must agree with the reference as well as
    // the content.
    EXPECT_EQ(c.edit(at(aliased.get(), c.target), at(aliased.get(), c.source)), expected) << c.what;
    EXPECT_EQ(describe(aliased.get()), describe(separate.get())) << c.what;
    // Equality also compares headers: no stray empty component.
    EXPECT_TRUE(mvr_sem_desc_equals(aliased.get(), separate.get())) << c.what;
  }
}

// Random descriptions merged with their own fillers at every position.
TEST(SemDescAliasing, RandomMergesWithOwnFillers) {
  mvr::test::RandomSemDescShape shape;
  shape.roles = 2;
  shape.max_depth = 3;
  mvr::test::RandomSemDesc random(17, shape);
  for (int i = 0; i < 300; ++i) {
    SemDescPtr d = random.next();
    std::vector<std::vector<MvrEntityPtr>> paths = {{}};
    // The list grows while it is walked, so the size is read again each time and entries are
    // reached by index. It ends when no filler has universals left. For all 5 (all 5 (1 2)) it
    // collects {}, {5} and {5, 5}.
    for (size_t k = 0; k < paths.size(); ++k) {
      const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(at(d.get(), paths[k]));
      for (uint32_t j = 0; uvs && j < uvs->count; ++j) {
        // The path is copied before it is extended, because push_back on the list may move its
        // entries.
        std::vector<MvrEntityPtr> p = paths[k];
        p.push_back(uvs->storage[j].role);
        paths.push_back(p);
      }
    }
    // Every ordered pair is tried, a path with itself included, so three paths give nine merges.
    // Each pair starts from fresh copies of d, which keeps one merge from feeding the next.
    for (const auto &target : paths)
      for (const auto &source : paths) {
        SemDescPtr aliased(mvr_sem_desc_copy(d.get())), separate(mvr_sem_desc_copy(d.get()));
        SemDescPtr copy(mvr_sem_desc_copy(at(separate.get(), source)));
        mvr_sem_desc_add(at(separate.get(), target), copy.get());
        mvr_sem_desc_add(at(aliased.get(), target), at(aliased.get(), source));
        // The message shows d, the only one of the three trees that no merge has changed.
        ASSERT_EQ(describe(aliased.get()), describe(separate.get())) << describe(d.get());
      }
  }
}

}  // namespace
