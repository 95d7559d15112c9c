// Fuzz target: sequences of edits on a few descriptions, with normalization,
// subsumption, compatibility and abduction, checking their invariants.
//
// Edits may take their target and their source anywhere in the pool, fillers
// included, so a source is often the target itself, one of its fillers or a
// description holding it: every edit is replayed on separate copies and must
// give the same result. An edit made through a filler leaves the marks of the
// descriptions above it as they were, so the marks along its path are
// cleared after it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"

namespace {

using fuzz::describe;
using fuzz::Input;

constexpr MvrEntityPtr kBottom = 9;  // also drawn as an atom now and then
constexpr int kSlots = 4;
const fuzz::Vocabulary kVocabulary{1, 9, 100, 3};

// A node of the pool: a root and the roles followed from it.
struct Node {
  int slot = 0;
  std::vector<MvrEntityPtr> path;
};

MvrSemDesc *resolve(MvrSemDesc *root, const std::vector<MvrEntityPtr> &path) {
  for (MvrEntityPtr role : path) root = mvr_sem_desc_get_uv_filler(root, role);
  return root;
}

Node pick(Input &in, MvrSemDesc *const *pool) {
  Node n{static_cast<int>(in.below(kSlots)), {}};
  MvrSemDesc *d = pool[n.slot];
  while (in.below(3) == 0) {
    const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
    if (!uvs || uvs->count == 0) break;
    MvrUniversalRole r = uvs->storage[in.below(uvs->count > 256 ? 256 : uvs->count)];
    n.path.push_back(r.role);
    d = mvr_sem_desc_get_uv_filler(d, r.role);
  }
  return n;
}

// Clears the marks of every description above the node, which an edit made
// through the node itself does not reach.
void clear_marks_above(MvrSemDesc *root, const std::vector<MvrEntityPtr> &path) {
  for (MvrEntityPtr role : path) {
    mvr_sem_desc_set_marks(root, false);
    root = mvr_sem_desc_get_uv_filler(root, role);
  }
}

// One edit: applies it to target with source (either may be null when the
// edit does not use it). Returns false when the edit cannot apply.
bool edit(int op, MvrSemDesc *target, const MvrSemDesc *source, MvrEntityPtr h, MvrEntityPtr role,
          uint32_t n) {
  switch (op) {
    case 0: mvr_sem_desc_add_atom(target, h); break;
    case 1: mvr_sem_desc_add_neg(target, h); break;
    case 2: mvr_sem_desc_add_gt(target, role, n); break;
    case 3: mvr_sem_desc_add_lt(target, role, n); break;
    case 4: mvr_sem_desc_add_uv(target, role, source); break;
    case 5: mvr_sem_desc_add(target, source); break;
    case 6: mvr_sem_desc_add_atoms(target, source); break;
    case 7: mvr_sem_desc_add_negs(target, source); break;
    case 8: mvr_sem_desc_add_gts(target, source); break;
    case 9: mvr_sem_desc_add_lts(target, source); break;
    case 10: mvr_sem_desc_add_uvs(target, source); break;
    case 11: mvr_sem_desc_set_gt(target, role, n); break;
    case 12: mvr_sem_desc_set_lt(target, role, n); break;
    case 13: mvr_sem_desc_set_uv(target, role, source); break;
    case 14:
      switch (h % 5) {
        case 0: mvr_sem_desc_remove_atom(target, h); break;
        case 1: mvr_sem_desc_remove_neg(target, h); break;
        case 2: mvr_sem_desc_remove_gt(target, role); break;
        case 3: mvr_sem_desc_remove_lt(target, role); break;
        default: mvr_sem_desc_remove_uv(target, role);
      }
      break;
    case 15: {
      // By position, within the kind's count.
      uint32_t kind = h % 5;
      uint32_t count = 0;
      switch (kind) {
        case 0: count = mvr_sem_desc_get_atoms(target) ? mvr_sem_desc_get_atoms(target)->count : 0; break;
        case 1: count = mvr_sem_desc_get_negs(target) ? mvr_sem_desc_get_negs(target)->count : 0; break;
        case 2: count = mvr_sem_desc_get_gts(target) ? mvr_sem_desc_get_gts(target)->count : 0; break;
        case 3: count = mvr_sem_desc_get_lts(target) ? mvr_sem_desc_get_lts(target)->count : 0; break;
        default: count = mvr_sem_desc_get_uvs(target) ? mvr_sem_desc_get_uvs(target)->count : 0;
      }
      if (count == 0) return false;
      uint32_t i = n % count;
      switch (kind) {
        case 0: mvr_sem_desc_remove_atom_at(target, i); break;
        case 1: mvr_sem_desc_remove_neg_at(target, i); break;
        case 2: mvr_sem_desc_remove_gt_at(target, i); break;
        case 3: mvr_sem_desc_remove_lt_at(target, i); break;
        default: mvr_sem_desc_remove_uv_at(target, i);
      }
      break;
    }
    case 16:
      switch (h % 6) {
        case 0: mvr_sem_desc_remove_all_atoms(target); break;
        case 1: mvr_sem_desc_remove_all_negs(target); break;
        case 2: mvr_sem_desc_remove_all_gts(target); break;
        case 3: mvr_sem_desc_remove_all_lts(target); break;
        case 4: mvr_sem_desc_remove_all_uvs(target); break;
        default: mvr_sem_desc_remove_all(target);
      }
      break;
    default: mvr_sem_desc_shrink(target);
  }
  return true;
}
constexpr int kEdits = 18;
constexpr uint64_t kMaxSize = 4096;

struct Normalized {
  MvrSemDesc *d;
  bool satisfiable;
};

// A normalized copy, checked.
Normalized normalized_copy(const MvrSemDesc *d) {
  MvrSemDesc *c = mvr_sem_desc_copy(d);
  bool satisfiable = mvr_sem_desc_normalize(c, kBottom);
  fuzz::check_normal_form(c, kBottom, satisfiable);
  return {c, satisfiable};
}

// Normalization: its forms, idempotence, and a copy normalizing alike.
void check_normalization(MvrSemDesc *d) {
  bool satisfiable = mvr_sem_desc_normalize(d, kBottom);
  fuzz::check_normal_form(d, kBottom, satisfiable);
  MvrSemDesc *before = mvr_sem_desc_copy(d);
  FUZZ_CHECK(mvr_sem_desc_normalize(d, kBottom) == satisfiable, describe(d));
  FUZZ_CHECK(describe(d) == describe(before), describe(d));
  FUZZ_CHECK(mvr_sem_desc_normalize(before, kBottom) == satisfiable, describe(d));
  FUZZ_CHECK(describe(d) == describe(before), describe(d) + " | " + describe(before));
  mvr_sem_desc_free(before);
}

// The inferences on two normal forms a (supply) and b (demand).
void check_inferences(const MvrSemDesc *a, const MvrSemDesc *b) {
  Normalized s = normalized_copy(a), dm = normalized_copy(b);
  const std::string pair = describe(s.d) + " | " + describe(dm.d);
  FUZZ_CHECK(mvr_sem_desc_subsumes(s.d, s.d, kBottom), pair);

  // The conjunction is subsumed by both sides. The additions leave out a
  // restriction with an empty filler (which edits can leave behind), and
  // structural subsumption asks for one on its role: such a side is skipped.
  MvrSemDesc *both = mvr_sem_desc_copy(s.d);
  mvr_sem_desc_add(both, dm.d);
  bool both_satisfiable = mvr_sem_desc_normalize(both, kBottom);
  fuzz::check_normal_form(both, kBottom, both_satisfiable);
  if (!fuzz::has_empty_filler(s.d))
    FUZZ_CHECK(mvr_sem_desc_subsumes(s.d, both, kBottom), pair + " -> " + describe(both));
  if (!fuzz::has_empty_filler(dm.d))
    FUZZ_CHECK(mvr_sem_desc_subsumes(dm.d, both, kBottom), pair + " -> " + describe(both));

  // Compatibility of two satisfiable normal forms is the satisfiability of
  // their conjunction.
  if (s.satisfiable && dm.satisfiable)
    FUZZ_CHECK(mvr_sem_desc_is_compatible(s.d, dm.d, kBottom) == both_satisfiable, pair + " -> " + describe(both));
  mvr_sem_desc_free(both);

  // Abduction: S and H are subsumed by D; H is empty, and the penalty 0,
  // exactly when S is subsumed by D already (S satisfiable: in the bottom
  // form its atom counts as an ordinary one).
  MvrAbductionResult r = mvr_sem_desc_abduce(s.d, dm.d);
  FUZZ_CHECK(r.hypothesis != nullptr, pair);
  fuzz::check_layout(r.hypothesis);
  FUZZ_CHECK(!mvr_sem_desc_is_normalized(r.hypothesis) && !mvr_sem_desc_is_unfolded(r.hypothesis), pair);
  FUZZ_CHECK(r.penalty >= 0.0, pair);
  const std::string with_h = pair + " -> " + describe(r.hypothesis);
  MvrSemDesc *supplied = mvr_sem_desc_copy(s.d);
  mvr_sem_desc_add(supplied, r.hypothesis);
  mvr_sem_desc_normalize(supplied, kBottom);
  if (!fuzz::has_empty_filler(dm.d))
    FUZZ_CHECK(mvr_sem_desc_subsumes(dm.d, supplied, kBottom), with_h + " => " + describe(supplied));
  mvr_sem_desc_free(supplied);
  // A restriction with an empty filler (edits can leave one) asks nothing of
  // abduction, yet structural subsumption asks the supply for a restriction
  // on its role: such demands are left out here.
  if (s.satisfiable && !fuzz::has_empty_filler(dm.d)) {
    bool subsumed = mvr_sem_desc_subsumes(dm.d, s.d, kBottom);
    FUZZ_CHECK(mvr_sem_desc_is_empty(r.hypothesis) == subsumed, with_h);
    FUZZ_CHECK((r.penalty == 0.0) == subsumed, with_h);
  }
  mvr_sem_desc_free(r.hypothesis);

  // An empty supply gives the demand itself, at the maximum penalty.
  MvrSemDesc *empty = mvr_sem_desc_alloc();
  MvrAbductionResult all = mvr_sem_desc_abduce(empty, dm.d);
  FUZZ_CHECK(describe(all.hypothesis) == describe(dm.d), pair);
  FUZZ_CHECK(all.penalty == mvr_sem_desc_abduction_max_penalty(dm.d), pair);
  mvr_sem_desc_free(all.hypothesis);
  mvr_sem_desc_free(empty);
  mvr_sem_desc_free(s.d);
  mvr_sem_desc_free(dm.d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in(data, size);
  MvrSemDesc *pool[kSlots];
  for (MvrSemDesc *&d : pool) d = fuzz::read_description(in, kVocabulary);
  for (int step = 0; step < 48 && !in.empty(); ++step) {
    int op = static_cast<int>(in.below(kEdits + 3));
    if (op == kEdits) {
      Node n = pick(in, pool);
      clear_marks_above(pool[n.slot], n.path);
      check_normalization(resolve(pool[n.slot], n.path));
      continue;
    }
    if (op == kEdits + 1) {
      Node a = pick(in, pool), b = pick(in, pool);
      check_inferences(resolve(pool[a.slot], a.path), resolve(pool[b.slot], b.path));
      continue;
    }
    if (op == kEdits + 2) {
      // A slot starts afresh from a copy of any node (or a new description).
      int slot = static_cast<int>(in.below(kSlots));
      Node n = pick(in, pool);
      MvrSemDesc *fresh = in.flag() ? mvr_sem_desc_copy(resolve(pool[n.slot], n.path))
                                    : fuzz::read_description(in, kVocabulary);
      mvr_sem_desc_free(pool[slot]);
      pool[slot] = fresh;
      continue;
    }
    Node target = pick(in, pool), source = pick(in, pool);
    MvrEntityPtr h = kVocabulary.atom(in);
    MvrEntityPtr role = kVocabulary.role(in);
    uint32_t n = in.cardinality();
    // An edit can add its source to the target's root, and the source may be
    // that root: each such step doubles it, so 48 of them could build 2^48
    // constituents. An edit that could take the root past kMaxSize is left out.
    const uint64_t root_size = fuzz::total_size(pool[target.slot]);
    const uint64_t source_size = fuzz::total_size(resolve(pool[source.slot], source.path));
    FUZZ_TRACE("edit %d: root of %llu constituents, source of %llu", op,
               static_cast<unsigned long long>(root_size), static_cast<unsigned long long>(source_size));
    if (root_size + source_size > kMaxSize) continue;

    // The same edit on a copy of the target's root with a separate copy of
    // the source: what the aliased edit must give.
    MvrSemDesc *expected = mvr_sem_desc_copy(pool[target.slot]);
    MvrSemDesc *expected_target = resolve(expected, target.path);
    MvrSemDesc *source_copy = mvr_sem_desc_copy(resolve(pool[source.slot], source.path));
    bool applied = edit(op, expected_target, source_copy, h, role, n);
    mvr_sem_desc_free(source_copy);
    if (applied) {
      MvrSemDesc *t = resolve(pool[target.slot], target.path);
      const std::string before = describe(t) + " <- " + describe(resolve(pool[source.slot], source.path));
      edit(op, t, resolve(pool[source.slot], source.path), h, role, n);
      clear_marks_above(pool[target.slot], target.path);
      clear_marks_above(expected, target.path);
      fuzz::check_layout(pool[target.slot]);
      FUZZ_CHECK(describe(pool[target.slot]) == describe(expected),
                 "edit " + std::to_string(op) + ": " + before + "\n  gave " + describe(pool[target.slot]) +
                     "\n  expected " + describe(expected));
    }
    mvr_sem_desc_free(expected);
  }
  for (MvrSemDesc *d : pool) {
    check_normalization(d);
    mvr_sem_desc_free(d);
  }
  return 0;
}
