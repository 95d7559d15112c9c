// Long random sequences of edits, run against a small independent model of
// what a description holds (kinds present, elements in order, marks). After
// every step every getter, the count, the header and equality with a copy are
// compared with the model. This is what catches slot-rule and mark mistakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "desc_fixtures.h"

using namespace desc_test;
using mvr::DescKind;

namespace {

// The values double as presence bit positions, as indexes into the function tables in step(), and
// as DescKind values through a cast, so their order must not change.
enum { kAtoms, kNegs, kGts, kLts, kUvs };

// A plain value type: copying a Model copies its nested fillers too, so model and description
// never share state.
struct Model {
  // Kept apart from the vectors because a kind can be present with no elements. The reverse must
  // not happen: a kind with elements is always present.
  bool present[5] = {};
  std::vector<MvrEntityPtr> atoms, negs;
  std::vector<Number> gts, lts;
  std::vector<std::pair<MvrEntityPtr, Model>> uvs;
  bool unfolded = false, normalized = false;

  // Builds the expected header from scratch. Atoms and universals with the unfolded mark, for
  // example, give 0x01 | 0x10 | 0x20 = 0x31.
  uint8_t header() const {
    uint8_t h = 0;
    for (int k = 0; k < 5; ++k)
      if (present[k]) h |= static_cast<uint8_t>(1u << k);
    return h | (unfolded ? 0x20 : 0) | (normalized ? 0x40 : 0);
  }
  size_t count() const { return atoms.size() + negs.size() + gts.size() + lts.size() + uvs.size(); }
  void clear_both() { unfolded = normalized = false; }
  void clear_normalized() { normalized = false; }
  Model copied() const {
    Model m = *this;
    m.clear_both();
    // Marks are cleared at every depth, as the real copy does.
    for (auto &u : m.uvs) u.second = u.second.copied();
    return m;
  }

  static int find(const std::vector<MvrEntityPtr> &v, MvrEntityPtr h) {
    auto it = std::find(v.begin(), v.end(), h);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
  }
  // Returns the first record of the role. That matters since pushes can leave several records for
  // one role, and lookups, additions and removals all work on the first.
  int find_number(const std::vector<Number> &v, MvrEntityPtr role) const {
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i].role == role) return static_cast<int>(i);
    return -1;
  }
  int find_uv(MvrEntityPtr role) const {
    for (size_t i = 0; i < uvs.size(); ++i)
      if (uvs[i].first == role) return static_cast<int>(i);
    return -1;
  }

  // ---- additions ----
  bool add_handle(int k, MvrEntityPtr h) {
    auto &v = k == kAtoms ? atoms : negs;
    present[k] = true;
    if (find(v, h) >= 0) return false;
    v.push_back(h);
    k == kAtoms ? clear_both() : clear_normalized();
    return true;
  }
  bool add_number(int k, MvrEntityPtr role, uint32_t n) {
    // A restriction that says nothing is refused before the kind is marked present, so no empty
    // component appears in the model.
    if (k == kGts ? n == 0 : n == MVR_UNBOUNDED) return false;
    auto &v = k == kGts ? gts : lts;
    present[k] = true;
    int i = find_number(v, role);
    if (i < 0) {
      v.push_back({role, n});
    } else {
      uint32_t m = v[i].n;
      // Only the first record's number is compared. With at least 3 stored, adding 2 returns here
      // with the marks untouched.
      if (k == kGts ? n <= m : n >= m) return false;
      v[i].n = n;
    }
    clear_normalized();
    return true;
  }
  bool add_uv(MvrEntityPtr role, const Model &f) {
    if (f.count() == 0) return false;
    present[kUvs] = true;
    int i = find_uv(role);
    if (i >= 0) {
      // The filler handles its own marks during the merge, and the holder's are cleared only if
      // something in the filler really changed.
      bool changed = uvs[i].second.merge(f);
      if (changed) clear_both();
      return changed;
    }
    // The stored filler is a copy without marks, whatever marks the argument carried.
    uvs.push_back({role, f.copied()});
    clear_both();
    return true;
  }
  bool add_kind(int k, const Model &o) {
    if (!o.present[k]) return false;
    present[k] = true;
    bool changed = false;
    if (k == kAtoms || k == kNegs) {
      auto &v = k == kAtoms ? atoms : negs;
      const auto &w = k == kAtoms ? o.atoms : o.negs;
      // An empty target takes the source list as it is, duplicates included, and reports a change
      // even if that list is empty as well.
      if (v.empty()) {
        v = w;
        k == kAtoms ? clear_both() : clear_normalized();
        return true;
      }
      for (MvrEntityPtr h : w) changed |= add_handle(k, h);
    } else if (k == kGts || k == kLts) {
      auto &v = k == kGts ? gts : lts;
      const auto &w = k == kGts ? o.gts : o.lts;
      if (v.empty()) {
        v = w;
        clear_normalized();
        return true;
      }
      for (const Number &r : w) changed |= add_number(k, r.role, r.n);
    } else {
      if (uvs.empty()) {
        for (const auto &u : o.uvs) uvs.push_back({u.first, u.second.copied()});
        clear_both();
        return true;
      }
      for (const auto &u : o.uvs) changed |= add_uv(u.first, u.second);
    }
    return changed;
  }
  bool merge(const Model &o) {
    bool changed = false;
    // The compound assignment always evaluates the call, so a change in one kind does not stop the
    // later kinds from being merged. Universals recurse back into this method through add_uv.
    for (int k = 0; k < 5; ++k) changed |= add_kind(k, o);
    return changed;
  }

  // ---- pushes ----
  void push_handle(int k, MvrEntityPtr h) {
    // A push appends without looking for duplicates or a stronger number, but clears the same
    // marks as the matching addition.
    present[k] = true;
    (k == kAtoms ? atoms : negs).push_back(h);
    k == kAtoms ? clear_both() : clear_normalized();
  }
  void push_number(int k, MvrEntityPtr role, uint32_t n) {
    if (k == kGts ? n == 0 : n == MVR_UNBOUNDED) return;
    present[k] = true;
    (k == kGts ? gts : lts).push_back({role, n});
    clear_normalized();
  }
  void push_uv(MvrEntityPtr role, const Model &f) {
    if (f.count() == 0) return;
    present[kUvs] = true;
    uvs.push_back({role, f.copied()});
    clear_both();
  }

  // ---- removals ----
  size_t size_of(int k) const {
    switch (k) {
      case kAtoms: return atoms.size();
      case kNegs: return negs.size();
      case kGts: return gts.size();
      case kLts: return lts.size();
      default: return uvs.size();
    }
  }
  // Removing the last element also removes the kind. Both marks go for every kind, unlike
  // additions, where negated atoms and numbers spare the unfolded mark.
  void erase_at(int k, size_t i) {
    switch (k) {
      case kAtoms: atoms.erase(atoms.begin() + i); break;
      case kNegs: negs.erase(negs.begin() + i); break;
      case kGts: gts.erase(gts.begin() + i); break;
      case kLts: lts.erase(lts.begin() + i); break;
      default: uvs.erase(uvs.begin() + i); break;
    }
    if (size_of(k) == 0) present[k] = false;
    clear_both();
  }
  bool remove_value(int k, MvrEntityPtr x) {
    if (!present[k]) return false;
    int i = k == kAtoms ? find(atoms, x)
            : k == kNegs ? find(negs, x)
            : k == kGts  ? find_number(gts, x)
            : k == kLts  ? find_number(lts, x)
                         : find_uv(x);
    if (i < 0) return false;
    erase_at(k, static_cast<size_t>(i));
    return true;
  }
  bool remove_kind(int k) {
    // What counts is presence, not size: removing a present but empty kind is a change, and it
    // clears the marks.
    if (!present[k]) return false;
    while (size_of(k)) erase_at(k, 0);
    // Needed for a kind that was empty from the start, where the loop never runs and erase_at had
    // no chance to clear the bit.
    present[k] = false;
    clear_both();
    return true;
  }
  bool remove_all() {
    bool changed = false;
    for (int k = 0; k < 5; ++k) changed |= remove_kind(k);
    return changed;
  }

  // ---- replacements ----
  bool set_number(int k, MvrEntityPtr role, uint32_t n) {
    // Setting a number that restricts nothing means removing the role's record, so this path
    // clears both marks while an ordinary replacement clears only the normalized one.
    if (k == kGts ? n == 0 : n == MVR_UNBOUNDED) return remove_value(k, role);
    auto &v = k == kGts ? gts : lts;
    present[k] = true;
    int i = find_number(v, role);
    if (i < 0) {
      v.push_back({role, n});
    } else {
      // Unlike an addition, a weaker number replaces a stronger one: at least 3 set to 1 becomes
      // 1. Only an equal number is left alone.
      if (v[i].n == n) return false;
      v[i].n = n;
    }
    clear_normalized();
    return true;
  }
  // Replacing a filler always counts as a change, even when the new one has the same content.
  bool set_uv(MvrEntityPtr role, const Model &f) {
    if (f.count() == 0) return remove_value(kUvs, role);
    present[kUvs] = true;
    int i = find_uv(role);
    if (i >= 0)
      uvs[i].second = f.copied();
    else
      uvs.push_back({role, f.copied()});
    clear_both();
    return true;
  }
};

// Small ranges on purpose: with five concepts and three roles, random edits often hit duplicates,
// known roles and last elements.
constexpr uint32_t kConcepts = 5, kRoles = 3;

void expect_matches(const MvrSemDesc *d, const Model &m, const std::string &where) {
  ASSERT_NE(d, nullptr) << where;
  // An assertion here leaves only this function, so a wrong header skips the remaining checks of
  // this description while the caller goes on to test HasFailure.
  ASSERT_EQ(d->header, m.header()) << where;
  EXPECT_EQ(mvr_sem_desc_count(d), m.count()) << where;
  EXPECT_EQ(mvr_sem_desc_is_empty(d), m.count() == 0) << where;
  EXPECT_EQ(mvr_sem_desc_get_atoms(d) != nullptr, m.present[kAtoms]) << where;
  EXPECT_EQ(mvr_sem_desc_get_negs(d) != nullptr, m.present[kNegs]) << where;
  EXPECT_EQ(mvr_sem_desc_get_gts(d) != nullptr, m.present[kGts]) << where;
  EXPECT_EQ(mvr_sem_desc_get_lts(d) != nullptr, m.present[kLts]) << where;
  EXPECT_EQ(mvr_sem_desc_get_uvs(d) != nullptr, m.present[kUvs]) << where;
  EXPECT_EQ(handles(mvr_sem_desc_get_atoms(d)), m.atoms) << where;
  EXPECT_EQ(handles(mvr_sem_desc_get_negs(d)), m.negs) << where;
  EXPECT_EQ(numbers(mvr_sem_desc_get_gts(d)), m.gts) << where;
  EXPECT_EQ(numbers(mvr_sem_desc_get_lts(d)), m.lts) << where;
  // Asks for every handle the driver can draw, so absent ones are checked as well as stored ones.
  for (MvrEntityPtr h = 1; h <= kConcepts; ++h) {
    EXPECT_EQ(mvr_sem_desc_has_atom(d, h), Model::find(m.atoms, h) >= 0) << where;
    EXPECT_EQ(mvr_sem_desc_has_neg(d, h), Model::find(m.negs, h) >= 0) << where;
  }
  for (MvrEntityPtr r = 101; r < 101 + kRoles; ++r) {
    int g = m.find_number(m.gts, r), l = m.find_number(m.lts, r), u = m.find_uv(r);
    EXPECT_EQ(mvr_sem_desc_get_gt_card(d, r), g < 0 ? 0u : m.gts[g].n) << where;
    EXPECT_EQ(mvr_sem_desc_get_lt_card(d, r), l < 0 ? MVR_UNBOUNDED : m.lts[l].n) << where;
    EXPECT_EQ(mvr_sem_desc_get_uv_filler(d, r) != nullptr, u >= 0) << where;
  }
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
  // Asserted and not merely expected, because the loop below indexes the real storage by the
  // model's size.
  ASSERT_EQ(uvs ? uvs->count : 0u, m.uvs.size()) << where;
  for (size_t i = 0; i < m.uvs.size(); ++i) {
    EXPECT_EQ(uvs->storage[i].role, m.uvs[i].first) << where;
    // Fillers are compared in full, marks included, and the growing text names the path to the one
    // that differs.
    expect_matches(uvs->storage[i].filler, m.uvs[i].second, where + " / filler " + std::to_string(i));
  }
}

// A small random description made with pushes (duplicates, several records
// per role) and now and then a present empty component, with its model.
struct Pair {
  SemDescPtr d;
  Model m;
};

class Driver {
 public:
  explicit Driver(uint64_t seed) : rng_(seed) {}

  // A plain remainder on the engine's output, whose sequence the standard fixes for each seed, so
  // a failing seed can be run again. The bound n must not be zero.
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  MvrEntityPtr concept_handle() { return 1 + below(kConcepts); }
  MvrEntityPtr role() { return 101 + below(kRoles); }
  // One draw in ten is MVR_UNBOUNDED and the others lie in 0 to 4, so both numbers that get
  // refused, 0 for at-least and unbounded for at-most, come up regularly.
  uint32_t number() { return below(10) == 0 ? MVR_UNBOUNDED : below(5); }

  Pair random_pair(int depth) {
    Pair p{desc(), Model{}};
    for (uint32_t i = below(5); i > 0; --i) {
      // At depth 0 the draw stops short of kUvs, which ends the recursion.
      int k = static_cast<int>(below(depth > 0 ? 5 : 4));
      switch (k) {
        case kAtoms:
        case kNegs: {
          MvrEntityPtr h = concept_handle();
          (k == kAtoms ? mvr_sem_desc_push_atom : mvr_sem_desc_push_neg)(p.d.get(), h);
          p.m.push_handle(k, h);
          break;
        }
        case kGts:
        case kLts: {
          MvrEntityPtr r = role();
          uint32_t n = number();
          (k == kGts ? mvr_sem_desc_push_gt : mvr_sem_desc_push_lt)(p.d.get(), r, n);
          p.m.push_number(k, r, n);
          break;
        }
        default: {
          MvrEntityPtr r = role();
          Pair f = random_pair(depth - 1);
          // Pushed as a copy, so the pair f keeps its own description and frees it at the end of
          // the block.
          mvr_sem_desc_push_uv(p.d.get(), r, f.d.get(), true);
          p.m.push_uv(r, f.m);
        }
      }
    }
    // One pair in four gets a component created directly, which gives a present but empty kind
    // unless that kind was already there.
    if (below(4) == 0) {
      int k = static_cast<int>(below(5));
      mvr_sem_desc_ensure_component(p.d.get(), static_cast<DescKind>(k));
      p.m.present[k] = true;
    }
    return p;
  }

  // One random edit applied to both; returns its name for failure messages.
  std::string step(SemDescPtr &d, Model &m) {
    uint32_t op = below(24);
    int k = static_cast<int>(below(5));
    // Operations that return nothing leave both at false, so the comparison at the end holds for
    // them without a special case.
    bool got = false, want = false;
    std::string name;
    switch (op) {
      case 0:
      case 1: {
        MvrEntityPtr h = concept_handle();
        // Odd kinds choose negated atoms and even ones atoms; the model call below must use the
        // same test to stay in step.
        got = (k % 2 ? mvr_sem_desc_add_neg : mvr_sem_desc_add_atom)(d.get(), h);
        want = m.add_handle(k % 2 ? kNegs : kAtoms, h);
        name = "add handle";
        break;
      }
      case 2:
      case 3: {
        MvrEntityPtr r = role();
        uint32_t n = number();
        got = (k % 2 ? mvr_sem_desc_add_lt : mvr_sem_desc_add_gt)(d.get(), r, n);
        want = m.add_number(k % 2 ? kLts : kGts, r, n);
        name = "add number";
        break;
      }
      case 4: {
        MvrEntityPtr r = role();
        Pair f = random_pair(1);
        got = mvr_sem_desc_add_uv(d.get(), r, f.d.get());
        want = m.add_uv(r, f.m);
        name = "add uv";
        break;
      }
      case 5:
      case 6: {
        Pair o = random_pair(2);
        // The table follows the order of the kind enum, so the same k picks the real function and
        // the model's branch.
        bool (*bulk[])(MvrSemDesc *, const MvrSemDesc *) = {mvr_sem_desc_add_atoms, mvr_sem_desc_add_negs,
                                                            mvr_sem_desc_add_gts, mvr_sem_desc_add_lts,
                                                            mvr_sem_desc_add_uvs};
        got = bulk[k](d.get(), o.d.get());
        want = m.add_kind(k, o.m);
        name = "bulk add kind " + std::to_string(k);
        break;
      }
      case 7: {
        Pair o = random_pair(2);
        got = mvr_sem_desc_add(d.get(), o.d.get());
        want = m.merge(o.m);
        name = "merge";
        break;
      }
      case 8:
      case 9: {
        bool (*remove[])(MvrSemDesc *, MvrEntityPtr) = {mvr_sem_desc_remove_atom, mvr_sem_desc_remove_neg,
                                                        mvr_sem_desc_remove_gt, mvr_sem_desc_remove_lt,
                                                        mvr_sem_desc_remove_uv};
        MvrEntityPtr x = k < kGts ? concept_handle() : role();
        got = remove[k](d.get(), x);
        want = m.remove_value(k, x);
        name = "remove value of kind " + std::to_string(k);
        break;
      }
      case 10:
      case 11: {
        // The positional removals need a valid index, and below(0) would divide by zero, so an
        // empty kind is skipped.
        if (m.size_of(k) == 0) return "skip";
        void (*remove_at[])(MvrSemDesc *, uint32_t) = {mvr_sem_desc_remove_atom_at, mvr_sem_desc_remove_neg_at,
                                                       mvr_sem_desc_remove_gt_at, mvr_sem_desc_remove_lt_at,
                                                       mvr_sem_desc_remove_uv_at};
        uint32_t i = below(static_cast<uint32_t>(m.size_of(k)));
        remove_at[k](d.get(), i);
        m.erase_at(k, i);
        name = "remove at of kind " + std::to_string(k);
        break;
      }
      case 12: {
        bool (*remove_kind[])(MvrSemDesc *) = {mvr_sem_desc_remove_all_atoms, mvr_sem_desc_remove_all_negs,
                                               mvr_sem_desc_remove_all_gts, mvr_sem_desc_remove_all_lts,
                                               mvr_sem_desc_remove_all_uvs};
        got = remove_kind[k](d.get());
        want = m.remove_kind(k);
        name = "remove kind " + std::to_string(k);
        break;
      }
      case 13:
        if (below(4)) return "skip";  // rare: it empties everything
        got = mvr_sem_desc_remove_all(d.get());
        want = m.remove_all();
        name = "remove all";
        break;
      case 14: {
        MvrEntityPtr r = role();
        uint32_t n = number();
        got = (k % 2 ? mvr_sem_desc_set_lt : mvr_sem_desc_set_gt)(d.get(), r, n);
        want = m.set_number(k % 2 ? kLts : kGts, r, n);
        name = "set number";
        break;
      }
      case 15: {
        MvrEntityPtr r = role();
        Pair f = random_pair(1);
        got = mvr_sem_desc_set_uv(d.get(), r, f.d.get());
        want = m.set_uv(r, f.m);
        name = "set uv";
        break;
      }
      case 16:
      case 17: {
        MvrEntityPtr r = role();
        if (k < kGts) {
          MvrEntityPtr h = concept_handle();
          (k == kAtoms ? mvr_sem_desc_push_atom : mvr_sem_desc_push_neg)(d.get(), h);
          m.push_handle(k, h);
        } else if (k < kUvs) {
          uint32_t n = number();
          (k == kGts ? mvr_sem_desc_push_gt : mvr_sem_desc_push_lt)(d.get(), r, n);
          m.push_number(k, r, n);
        } else {
          Pair f = random_pair(1);
          bool copy = below(2);
          // Without copying, the smart pointer gives up the filler so that the push can take it
          // over. The model stores a copy either way, which agrees because a freshly built pair
          // has no marks to lose.
          MvrSemDesc *filler = copy ? f.d.get() : f.d.release();
          mvr_sem_desc_push_uv(d.get(), r, filler, copy);
          // An empty filler is refused by the push, so ownership stays here. A stored filler now
          // belongs to d and must not be freed.
          if (!copy && mvr_sem_desc_is_empty(filler)) mvr_sem_desc_free(filler);  // refused: still ours
          m.push_uv(r, f.m);
        }
        name = "push of kind " + std::to_string(k);
        break;
      }
      case 18:
        // The copy replaces the original, so all later edits run on copied storage, and the marks
        // of both sides start clear.
        d = copy_of(d.get());
        m = m.copied();
        name = "copy";
        break;
      case 19:
        // The model has no matching step, because shrinking must not change anything the getters
        // show.
        mvr_sem_desc_shrink(d.get());
        name = "shrink";
        break;
      case 20: {
        bool on = below(2);
        uint32_t which = below(3);
        if (which == 0) mvr_sem_desc_set_marks(d.get(), on), m.unfolded = m.normalized = on;
        if (which == 1) mvr_sem_desc_set_normalized(d.get(), on), m.normalized = on;
        if (which == 2) mvr_sem_desc_set_unfolded(d.get(), on), m.unfolded = on;
        name = "set marks";
        break;
      }
      case 21: {
        // Empty a component through its getter, as a caller may.
        if (k == kUvs || !m.present[k]) return "skip";
        // Neither the presence bit nor the marks change, so the model clears its list and nothing
        // else. Universals are left out because zeroing their count would leave the owned fillers
        // with nobody to free them.
        MvrSemDescComponent *c = mvr::component(d.get(), static_cast<DescKind>(k));
        c->handles.count = 0;  // count sits at the same place in every vector record
        if (k == kAtoms) m.atoms.clear();
        if (k == kNegs) m.negs.clear();
        if (k == kGts) m.gts.clear();
        if (k == kLts) m.lts.clear();
        name = "empty through getter";
        break;
      }
      default: {
        // Edit a filler in place: the holder's marks stay.
        if (m.uvs.empty()) return "skip";
        // Takes any record by position, so fillers behind a repeated role, which lookup by role
        // cannot reach, are edited too.
        uint32_t i = below(static_cast<uint32_t>(m.uvs.size()));
        MvrSemDesc *f = mvr_sem_desc_get_uvs(d.get())->storage[i].filler;
        MvrEntityPtr h = concept_handle();
        got = mvr_sem_desc_add_atom(f, h);
        want = m.uvs[i].second.add_handle(kAtoms, h);
        name = "edit filler";
      }
    }
    EXPECT_EQ(got, want) << name;
    return name;
  }

 private:
  std::mt19937_64 rng_;
};

TEST(SemDescRandomModel, EditsAgreeWithTheModel) {
  for (uint64_t seed = 1; seed <= 60; ++seed) {
    Driver driver(seed);
    Pair start = driver.random_pair(2);
    SemDescPtr d = std::move(start.d);
    Model m = start.m;
    for (int i = 0; i < 250; ++i) {
      // The edit and its comparison of return values come first; the full state is then checked
      // after each step, skipped ones included, so a mistake is reported at the step that caused
      // it.
      std::string name = driver.step(d, m);
      std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(i) + " (" + name + ")";
      expect_matches(d.get(), m, where);
      expect_well_formed(d.get());
      SemDescPtr c = copy_of(d.get());
      expect_matches(c.get(), m.copied(), where + " copy");
      // Looking at the outer header is enough: marks are set here only on the outer description,
      // and fillers are stored without any, so nothing deeper can make the copy differ.
      EXPECT_EQ(mvr_sem_desc_equals(c.get(), d.get()), (d->header & 0x60) == 0) << where;
      // Once the two sides have drifted apart, later steps would only repeat the same fault, so
      // the whole test ends here.
      if (HasFailure()) return;
    }
  }
}

}  // namespace
