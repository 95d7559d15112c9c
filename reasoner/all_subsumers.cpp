// Finding every subsumer of every concept from the normal forms.
//
// Structural subsumption of C over D needs each constituent of C matched in D:
// C's atoms and negated atoms among D's, an at-least (R, n >= 1) by an
// at-least on R in D, an at-most (R, m < unbounded) by an at-most on R in D,
// and a universal restriction on R by D's universal restriction or at-most 0
// on R. So every concept is given one such constituent as its key, the one the
// fewest normal forms hold, and a concept D is tested only against the
// concepts keyed by an atom, a negated atom or a role of D's own normal form
// (and the few whose normal forms have no constituent that can serve as key).
// A 256-bit summary of each side rules most candidates out before the test,
// and the test itself is the structural test over a copy of C's top-level
// constituents kept beside its key, against D's held in arrays by id.
//
// The structural test is transitive, so a told subsumer of D that has its
// list already and passes the test hands D all of that list untested: along a
// chain of told subsumers each concept is tested against its parent and the
// keys of its own form, not against every ancestor (the work grows with the
// lists' total size, not with their sizes times the forms').
#include "reasoner/all_subsumers.h"

#include <algorithm>

#include "containers/entity_table.h"
#include "containers/hash.h"
#include "description/sem_desc.h"

namespace mvr {

namespace {

constexpr uint32_t kNone = MVR_NOT_FOUND;

template <class V>
uint32_t size_of(const V *v) {
  return v ? v->count : 0;
}

// Dense ids for handles: each handle interned gets the next number.
class Ids {
 public:
  Ids() : table_(uhmap_alloc_MvrEntityTable()) {}
  Ids(const Ids &) = delete;
  Ids &operator=(const Ids &) = delete;
  ~Ids() { uhash_free_MvrEntityTable(table_); }

  bool ready() const { return table_ != nullptr; }
  uint32_t count() const { return next_; }

  // The id of h, a new one when h is new (*fresh says so); kNone when memory
  // ran out.
  uint32_t intern(MvrEntityPtr h, bool *fresh = nullptr) {
    void *existing = nullptr;
    int32_t code = uhmap_add_MvrEntityTable(table_, h, to_value(next_), &existing);
    if (fresh) *fresh = code == 1;
    if (code < 0) return kNone;
    if (code == 1) return next_++;
    return from_value(existing);
  }

  uint32_t find(MvrEntityPtr h) const {
    uint32_t bucket = EntityTable::find(table_, h);
    return bucket == kNone ? kNone : from_value(table_->values[bucket]);
  }

 private:
  static void *to_value(uint32_t id) { return reinterpret_cast<void *>(static_cast<uintptr_t>(id)); }
  static uint32_t from_value(void *v) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v)); }

  MvrEntityTable *table_;
  uint32_t next_ = 0;
};

// Calls f(role) for each role a description restricts, once per kind of
// restriction it sits in (a role may come up to three times).
template <class F>
bool for_each_role(const MvrSemDesc *d, F f) {
  const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(d), *lts = mvr_sem_desc_get_lts(d);
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
  for (uint32_t i = 0; i < size_of(gts); ++i)
    if (!f(gts->storage[i].role)) return false;
  for (uint32_t i = 0; i < size_of(lts); ++i)
    if (!f(lts->storage[i].role)) return false;
  for (uint32_t i = 0; i < size_of(uvs); ++i)
    if (!f(uvs->storage[i].role)) return false;
  return true;
}

// A 256-bit summary of a normal form's constituents, one bit per atom, negated
// atom, restricted role, atom of a universal filler (with its role) and
// bound of a number restriction (with its role, in four steps). Every
// constituent of a subsumer has its counterpart in the subsumee, which sets
// the same bit, so a subsumer whose bits are not all among the subsumee's
// cannot subsume it: the scan of a key's concepts rules most of them out
// without reading their normal forms.
struct Summary {
  uint64_t w[4];

  void add(const Summary &o) {
    for (int i = 0; i < 4; ++i) w[i] |= o.w[i];
  }
  // Whether every bit of `part` is set here.
  bool covers(const Summary &part) const {
    return !((part.w[0] & ~w[0]) | (part.w[1] & ~w[1]) | (part.w[2] & ~w[2]) | (part.w[3] & ~w[3]));
  }
  static Summary all() { return {{~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}}}; }
};

inline Summary bit_of(MvrEntityPtr h, uint64_t kind) {
  uint64_t x = (h ^ kind) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 29;
  x *= 0xBF58476D1CE4E5B9ull;
  Summary s{{0, 0, 0, 0}};
  s.w[x >> 62] = uint64_t{1} << ((x >> 56) & 63);
  return s;
}
constexpr uint64_t kNegBits = 0x5851F42D4C957F2Dull, kRoleBits = 0x14057B7EF767814Full;
constexpr uint64_t kFillerBits = 0x2545F4914F6CDD1Dull, kAtLeastBits = 0x6A09E667F3BCC909ull,
                   kAtMostBits = 0x3C6EF372FE94F82Bull;
constexpr uint32_t kSteps = 4;  // bounds 0, 1, 2 and 3 or more

inline uint32_t step_of(uint32_t n) { return n < kSteps - 1 ? n : kSteps - 1; }
inline Summary role_bit(MvrEntityPtr role, uint64_t kind, uint64_t detail) {
  return bit_of(role * 0x100000001B3ull + detail, kind);
}

// The bits of a description's atoms and negated atoms, the same on both
// sides: each of a subsumer's must be among the subsumee's.
Summary name_bits(const MvrSemDesc *d) {
  Summary bits{{0, 0, 0, 0}};
  const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d), *negs = mvr_sem_desc_get_negs(d);
  for (uint32_t i = 0; i < size_of(atoms); ++i) bits.add(bit_of(atoms->storage[i], 0));
  for (uint32_t i = 0; i < size_of(negs); ++i) bits.add(bit_of(negs->storage[i], kNegBits));
  return bits;
}

// The summary of a subsumee: every constituent's bits. An at-least on R sets
// the steps up to its own (it meets any smaller bound), an at-most the steps
// from its own up; a universal filler that is bottom, or an at-most 0, meets
// any restriction on the role's fillers, which no bit can say: all bits.
Summary subsumee_bits(const MvrSemDesc *d, MvrEntityPtr bottom) {
  Summary bits = name_bits(d);
  const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(d), *lts = mvr_sem_desc_get_lts(d);
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
  for (uint32_t i = 0; i < size_of(gts); ++i) {
    bits.add(bit_of(gts->storage[i].role, kRoleBits));
    for (uint32_t k = 1; k <= step_of(gts->storage[i].cardinality); ++k)
      bits.add(role_bit(gts->storage[i].role, kAtLeastBits, k));
  }
  for (uint32_t i = 0; i < size_of(lts); ++i) {
    bits.add(bit_of(lts->storage[i].role, kRoleBits));
    if (lts->storage[i].cardinality == 0) return Summary::all();
    for (uint32_t k = step_of(lts->storage[i].cardinality); k < kSteps; ++k)
      bits.add(role_bit(lts->storage[i].role, kAtMostBits, k));
  }
  for (uint32_t i = 0; i < size_of(uvs); ++i) {
    const MvrSemDesc *filler = uvs->storage[i].filler;
    if (mvr_sem_desc_is_bottom(filler, bottom)) return Summary::all();
    bits.add(bit_of(uvs->storage[i].role, kRoleBits));
    const MvrEntityPtrVector *inner = mvr_sem_desc_get_atoms(filler);
    for (uint32_t k = 0; k < size_of(inner); ++k)
      bits.add(role_bit(uvs->storage[i].role, kFillerBits, inner->storage[k]));
  }
  return bits;
}

// The summary of a subsumer: the bits of the constituents a subsumee must
// match. Trivial bounds (at-least 0, unbounded at-most) ask nothing.
Summary subsumer_bits(const MvrSemDesc *d) {
  Summary bits = name_bits(d);
  const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(d), *lts = mvr_sem_desc_get_lts(d);
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
  for (uint32_t i = 0; i < size_of(gts); ++i) {
    uint32_t n = gts->storage[i].cardinality;
    if (n > 0)
      {
        bits.add(bit_of(gts->storage[i].role, kRoleBits));
        bits.add(role_bit(gts->storage[i].role, kAtLeastBits, step_of(n)));
      }
  }
  for (uint32_t i = 0; i < size_of(lts); ++i) {
    uint32_t n = lts->storage[i].cardinality;
    if (n != MVR_UNBOUNDED)
      {
        bits.add(bit_of(lts->storage[i].role, kRoleBits));
        bits.add(role_bit(lts->storage[i].role, kAtMostBits, step_of(n)));
      }
  }
  for (uint32_t i = 0; i < size_of(uvs); ++i) {
    bits.add(bit_of(uvs->storage[i].role, kRoleBits));
    const MvrEntityPtrVector *inner = mvr_sem_desc_get_atoms(uvs->storage[i].filler);
    for (uint32_t k = 0; k < size_of(inner); ++k)
      bits.add(role_bit(uvs->storage[i].role, kFillerBits, inner->storage[k]));
  }
  return bits;
}

// The key index: for each atom, negated atom and role, the concepts keyed by
// it, as slices of one array (slots: atom ids, then negated-atom ids, then
// role ids), each with its summary and its top-level constituents copied into
// one record, so that scanning a slot and testing its concepts reads memory in
// order. The subsumee under test is held in arrays by id, stamped per
// subsumee.
class KeyIndex {
 public:
  KeyIndex(MvrReasoner *r, ConceptGraph *g) : r_(r), g_(g), bottom_(r->kb->vocabulary.bottom) {}

  bool build() {
    return atoms_.ready() && negs_.ready() && roles_.ready() && count_constituents() && choose_keys() &&
           fill_slots() && atom_mark_.resize(atoms_.count(), 0) && neg_mark_.resize(negs_.count(), 0) &&
           role_mark_.resize(roles_.count(), RoleMark{}) && role_seen_.resize(roles_.count(), 0) &&
           known_.resize(g_->size(), 0);
  }

  // Loads concept b, satisfiable, as the subsumee of the tests that follow.
  void load(uint32_t b) {
    const MvrSemDesc *d = g_->forms[b];
    stamp_ = b + 1;
    d_ = d;
    bits_ = subsumee_bits(d, bottom_);
    known_[b] = stamp_;
    const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d), *negs = mvr_sem_desc_get_negs(d);
    const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(d), *lts = mvr_sem_desc_get_lts(d);
    const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
    n_atoms_ = size_of(atoms);
    n_negs_ = size_of(negs);
    n_gts_ = size_of(gts);
    n_lts_ = size_of(lts);
    n_uvs_ = size_of(uvs);
    for (uint32_t i = 0; i < n_atoms_; ++i) atom_mark_[atoms_.find(atoms->storage[i])] = stamp_;
    for (uint32_t i = 0; i < n_negs_; ++i) neg_mark_[negs_.find(negs->storage[i])] = stamp_;
    // The first restriction of each kind on a role is the one the lookups read.
    for (uint32_t i = 0; i < n_gts_; ++i) {
      RoleMark &m = role_mark_[roles_.find(gts->storage[i].role)];
      if (m.gt_stamp != stamp_) m.gt_stamp = stamp_, m.gt = gts->storage[i].cardinality;
    }
    for (uint32_t i = 0; i < n_lts_; ++i) {
      RoleMark &m = role_mark_[roles_.find(lts->storage[i].role)];
      if (m.lt_stamp != stamp_) m.lt_stamp = stamp_, m.lt = lts->storage[i].cardinality;
    }
    for (uint32_t i = 0; i < n_uvs_; ++i) {
      RoleMark &m = role_mark_[roles_.find(uvs->storage[i].role)];
      if (m.uv_stamp != stamp_) m.uv_stamp = stamp_, m.uv = uvs->storage[i].filler;
    }
  }

  // Whether concept a, satisfiable, has been marked or is the subsumee.
  bool known(uint32_t a) const { return known_[a] == stamp_; }
  // Marks concept a as a subsumer found without the scan, which then passes
  // it over.
  void know(uint32_t a) { known_[a] = stamp_; }

  // Whether the normal form of concept a, satisfiable, subsumes the loaded
  // subsumee's; counts the structural test.
  bool subsumes(uint32_t a) {
    bool yes = false;
    test(entry_of_[a], bits_, [&](uint32_t) { yes = true; });
    return yes;
  }

  // Calls f(a) for every concept a not marked whose normal form subsumes the
  // loaded subsumee's, and counts the structural tests.
  template <class F>
  void subsumers(F f) {
    const Summary &bits = bits_;
    const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d_), *negs = mvr_sem_desc_get_negs(d_);
    for (uint32_t i = 0; i < size_of(atoms); ++i) scan(atoms_.find(atoms->storage[i]), bits, f);
    for (uint32_t i = 0; i < size_of(negs); ++i) scan(atom_slots() + negs_.find(negs->storage[i]), bits, f);
    for_each_role(d_, [&](MvrEntityPtr role) {
      uint32_t id = roles_.find(role);
      if (role_seen_[id] != stamp_) {
        role_seen_[id] = stamp_;
        scan(atom_slots() + neg_slots() + id, bits, f);
      }
      return true;
    });
    for (uint32_t k = keyed_.size() - unkeyed_; k < keyed_.size(); ++k) test(k, bits, f);
  }

 private:
  struct RoleMark {
    uint32_t gt_stamp, gt, lt_stamp, lt, uv_stamp;
    const MvrSemDesc *uv;
  };

  uint32_t atom_slots() const { return atoms_.count(); }
  uint32_t neg_slots() const { return negs_.count(); }

  template <class F>
  void scan(uint32_t s, const Summary &bits, F f) {
    for (uint32_t k = slot_first_[s]; k < slot_first_[s + 1]; ++k) test(k, bits, f);
  }

  template <class F>
  void test(uint32_t k, const Summary &bits, F f) {
    const uint32_t a = keyed_[k];
    if (known_[a] == stamp_ || !bits.covers(keyed_bits_[k])) return;
    ++r_->counters.computed;
    const bool subsumes = record_[k] == kNone ? mvr_sem_desc_subsumes(g_->forms[a], d_, bottom_)
                                              : record_subsumes(words_.data() + record_[k]);
    if (subsumes) f(a);
  }

  uint32_t gt_of(uint32_t role) const { return role_mark_[role].gt_stamp == stamp_ ? role_mark_[role].gt : 0; }
  uint32_t lt_of(uint32_t role) const {
    return role_mark_[role].lt_stamp == stamp_ ? role_mark_[role].lt : MVR_UNBOUNDED;
  }

  // mvr_sem_desc_subsumes(record's concept, loaded subsumee, bottom), step for
  // step; the subsumee is satisfiable, so not in bottom form.
  bool record_subsumes(const uint32_t *w) const {
    const uint32_t na = w[0] & 0xFFFF, nn = w[0] >> 16, ng = w[1] & 0xFFFF, nl = w[1] >> 16, nu = w[2];
    w += 3;
    if (na > n_atoms_) return false;
    for (uint32_t i = 0; i < na; ++i)
      if (atom_mark_[w[i]] != stamp_) return false;
    w += na;
    if (nn > n_negs_) return false;
    for (uint32_t i = 0; i < nn; ++i)
      if (neg_mark_[w[i]] != stamp_) return false;
    w += nn;
    if (ng > n_gts_) return false;
    for (uint32_t i = 0; i < ng; ++i, w += 2)
      if (gt_of(w[0]) < w[1]) return false;
    if (nl > n_lts_) return false;
    for (uint32_t i = 0; i < nl; ++i, w += 2)
      if (lt_of(w[0]) > w[1]) return false;
    if (nu > uint64_t{n_uvs_} + n_lts_) return false;
    for (uint32_t i = 0; i < nu; ++i, w += 2) {
      if (lt_of(w[0]) == 0) continue;
      const RoleMark &m = role_mark_[w[0]];
      if (m.uv_stamp != stamp_ || !mvr_sem_desc_subsumes(fillers_[w[1]], m.uv, bottom_)) return false;
    }
    return true;
  }

  // How many satisfiable normal forms hold each atom, negated atom and role.
  bool count_constituents() {
    for (uint32_t i = 0; i < g_->size(); ++i) {
      if (g_->unsatisfiable[i]) continue;
      const MvrSemDesc *d = g_->forms[i];
      const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d), *negs = mvr_sem_desc_get_negs(d);
      for (uint32_t k = 0; k < size_of(atoms); ++k)
        if (!count(atoms_, atom_count_, atoms->storage[k])) return false;
      for (uint32_t k = 0; k < size_of(negs); ++k)
        if (!count(negs_, neg_count_, negs->storage[k])) return false;
      const uint32_t stamp = i + 1;
      bool ok = for_each_role(d, [&](MvrEntityPtr role) {
        bool fresh = false;
        uint32_t id = roles_.intern(role, &fresh);
        if (id == kNone || (fresh && (!role_count_.push(0) || !role_seen_.push(0)))) return false;
        if (role_seen_[id] != stamp) {
          role_seen_[id] = stamp;
          ++role_count_[id];
        }
        return true;
      });
      if (!ok) return false;
    }
    std::fill(role_seen_.begin(), role_seen_.end(), 0u);
    return true;
  }

  static bool count(Ids &ids, Buffer<uint32_t> &counts, MvrEntityPtr h) {
    bool fresh = false;
    uint32_t id = ids.intern(h, &fresh);
    if (id == kNone || (fresh && !counts.push(0))) return false;
    ++counts[id];
    return true;
  }

  // Each satisfiable concept's key: its constituent held by the fewest normal
  // forms, among those that any subsumee must match by a constituent of its
  // own. A concept without one (kUnkeyed) is tested against every concept.
  static constexpr uint32_t kUnkeyed = kNone - 1;
  bool choose_keys() {
    if (!key_.resize(g_->size(), kNone)) return false;
    for (uint32_t i = 0; i < g_->size(); ++i) {
      if (g_->unsatisfiable[i]) continue;
      const MvrSemDesc *d = g_->forms[i];
      uint32_t best = kUnkeyed, best_count = kNone;
      auto consider = [&](uint32_t s, uint32_t n) {
        if (n < best_count) {
          best = s;
          best_count = n;
        }
      };
      const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d), *negs = mvr_sem_desc_get_negs(d);
      for (uint32_t k = 0; k < size_of(atoms); ++k) {
        uint32_t id = atoms_.find(atoms->storage[k]);
        consider(id, atom_count_[id]);
      }
      for (uint32_t k = 0; k < size_of(negs); ++k) {
        uint32_t id = negs_.find(negs->storage[k]);
        consider(atom_slots() + id, neg_count_[id]);
      }
      auto consider_role = [&](MvrEntityPtr role) {
        uint32_t id = roles_.find(role);
        consider(atom_slots() + neg_slots() + id, role_count_[id]);
      };
      const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(d), *lts = mvr_sem_desc_get_lts(d);
      const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
      for (uint32_t k = 0; k < size_of(gts); ++k)
        if (gts->storage[k].cardinality > 0) consider_role(gts->storage[k].role);
      for (uint32_t k = 0; k < size_of(lts); ++k)
        if (lts->storage[k].cardinality != MVR_UNBOUNDED) consider_role(lts->storage[k].role);
      for (uint32_t k = 0; k < size_of(uvs); ++k) consider_role(uvs->storage[k].role);
      key_[i] = best;
    }
    return true;
  }

  // The concepts of each slot in index order, then the unkeyed ones, each
  // with its summary and record.
  bool fill_slots() {
    const uint32_t slots = atom_slots() + neg_slots() + roles_.count();
    if (!slot_first_.resize(slots + 2, 0)) return false;
    uint32_t entries = 0;
    unkeyed_ = 0;
    for (uint32_t i = 0; i < g_->size(); ++i) {
      if (key_[i] == kNone) continue;
      ++entries;
      if (key_[i] == kUnkeyed)
        ++unkeyed_;
      else
        ++slot_first_[key_[i] + 1];
    }
    for (uint32_t s = 0; s < slots; ++s) slot_first_[s + 1] += slot_first_[s];
    Buffer<uint32_t> next;
    if (!keyed_.resize(entries) || !keyed_bits_.resize(entries) || !record_.resize(entries) ||
        !next.resize(slots + 1) || !entry_of_.resize(g_->size(), kNone))
      return false;
    std::copy(slot_first_.begin(), slot_first_.begin() + slots + 1, next.begin());
    for (uint32_t i = 0; i < g_->size(); ++i)
      if (key_[i] != kNone) {
        entry_of_[i] = next[key_[i] == kUnkeyed ? slots : key_[i]]++;
        keyed_[entry_of_[i]] = i;
      }
    for (uint32_t k = 0; k < entries; ++k) {
      keyed_bits_[k] = subsumer_bits(g_->forms[keyed_[k]]);
      if (!add_record(k)) return false;
    }
    return true;
  }

  // Copies the top-level constituents of entry k's normal form, by id, into
  // the record array; a form too large for a record's counts keeps none and is
  // tested as it stands.
  bool add_record(uint32_t k) {
    const MvrSemDesc *d = g_->forms[keyed_[k]];
    const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d), *negs = mvr_sem_desc_get_negs(d);
    const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(d), *lts = mvr_sem_desc_get_lts(d);
    const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
    const uint32_t na = size_of(atoms), nn = size_of(negs), ng = size_of(gts), nl = size_of(lts), nu = size_of(uvs);
    record_[k] = kNone;
    if (na > 0xFFFF || nn > 0xFFFF || ng > 0xFFFF || nl > 0xFFFF || words_.size() > 0x7FFFFFFF) return true;
    record_[k] = words_.size();
    bool ok = words_.push(na | nn << 16) && words_.push(ng | nl << 16) && words_.push(nu);
    for (uint32_t i = 0; ok && i < na; ++i) ok = words_.push(atoms_.find(atoms->storage[i]));
    for (uint32_t i = 0; ok && i < nn; ++i) ok = words_.push(negs_.find(negs->storage[i]));
    for (uint32_t i = 0; ok && i < ng; ++i)
      ok = words_.push(roles_.find(gts->storage[i].role)) && words_.push(gts->storage[i].cardinality);
    for (uint32_t i = 0; ok && i < nl; ++i)
      ok = words_.push(roles_.find(lts->storage[i].role)) && words_.push(lts->storage[i].cardinality);
    for (uint32_t i = 0; ok && i < nu; ++i) {
      ok = words_.push(roles_.find(uvs->storage[i].role)) && words_.push(fillers_.size()) &&
           fillers_.push(uvs->storage[i].filler);
    }
    return ok;
  }

  MvrReasoner *r_;
  ConceptGraph *g_;
  const MvrEntityPtr bottom_;
  Ids atoms_, negs_, roles_;
  Buffer<uint32_t> atom_count_, neg_count_, role_count_;
  Buffer<uint32_t> key_;             // concept -> slot, kUnkeyed, or kNone (unsatisfiable)
  Buffer<uint32_t> slot_first_;      // slot -> its first entry
  Buffer<uint32_t> keyed_;           // entry -> concept
  Buffer<uint32_t> entry_of_;        // concept -> entry, or kNone (unsatisfiable)
  Buffer<Summary> keyed_bits_;       // entry -> subsumer summary
  Buffer<uint32_t> record_;          // entry -> offset in words_, or kNone
  Buffer<uint32_t> words_;           // the records
  Buffer<const MvrSemDesc *> fillers_;  // universal fillers named by the records
  uint32_t unkeyed_ = 0;             // the last entries, tested against every concept
  // The loaded subsumee.
  Buffer<uint32_t> atom_mark_, neg_mark_, role_seen_;
  Buffer<RoleMark> role_mark_;
  Buffer<uint32_t> known_;  // concept -> stamp of the subsumee it is known to subsume (or is)
  uint32_t stamp_ = 0;
  const MvrSemDesc *d_ = nullptr;
  Summary bits_{};
  uint32_t n_atoms_ = 0, n_negs_ = 0, n_gts_ = 0, n_lts_ = 0, n_uvs_ = 0;
};

}  // namespace

bool ConceptGraph::subsumes(uint32_t a, uint32_t b) const {
  return std::binary_search(subsumers_begin(b), subsumers_end(b), a);
}

namespace {

// The order in which concepts are tested: depth first down the told
// hierarchy, so that concepts tested one after the other share most of their
// subsumers, whose records then stay in the cache.
bool visiting_order(const MvrKb *kb, const Ids &index, ConceptGraph *g) {
  const uint32_t n = g->size();
  Buffer<uint32_t> first, children, stack;
  Buffer<uint8_t> state;  // 1: has a told parent; 2: visited
  if (!first.resize(n + 2, 0) || !state.resize(n, 0) || !g->visit.reserve(n) || !g->told_first.resize(n + 1, 0))
    return false;
  auto for_each_told = [&](uint32_t i, auto f) {
    const MvrEntityPtrVector *told = mvr_kb_find_concept(kb, g->handles[i])->subsumers.told_subsumers;
    for (uint32_t k = 0; told && k < told->count; ++k) {
      uint32_t p = index.find(told->storage[k]);
      if (p != kNone && p != i) f(p);
    }
  };
  for (uint32_t i = 0; i < n; ++i)
    for_each_told(i, [&](uint32_t p) {
      ++first[p + 2];
      ++g->told_first[i + 1];
    });
  for (uint32_t i = 0; i < n; ++i) {
    first[i + 2] += first[i + 1];
    g->told_first[i + 1] += g->told_first[i];
  }
  if (!children.resize(first[n + 1]) || !g->told.resize(g->told_first[n])) return false;
  for (uint32_t i = 0, t = 0; i < n; ++i)
    for_each_told(i, [&](uint32_t p) {
      children[first[p + 1]++] = i;
      g->told[t++] = p;
      state[i] = 1;
    });
  // first[p] .. first[p + 1] now holds p's children.
  auto visit_from = [&](uint32_t root) {
    if (!stack.push(root)) return false;
    while (!stack.empty()) {
      uint32_t x = stack[stack.size() - 1];
      stack.resize(stack.size() - 1);
      if (state[x] == 2) continue;
      state[x] = 2;
      g->visit.push(x);
      for (uint32_t k = first[x + 1]; k-- > first[x];)
        if (state[children[k]] != 2 && !stack.push(children[k])) return false;
    }
    return true;
  };
  for (uint32_t i = 0; i < n; ++i)
    if (state[i] == 0 && !visit_from(i)) return false;
  // Concepts on told cycles that nothing outside the cycle reaches.
  for (uint32_t i = 0; i < n; ++i)
    if (state[i] != 2 && !visit_from(i)) return false;
  return true;
}

}  // namespace

bool collect_concepts(MvrReasoner *r, const MvrEntityPtrVector *order, ConceptGraph *g) {
  MvrKb *kb = r->kb;
  Ids seen;
  if (!seen.ready()) return false;
  auto add = [&](MvrEntityPtr h) {
    if (!mvr_kb_find_concept(kb, h)) return true;
    bool fresh = false;
    if (seen.intern(h, &fresh) == kNone) return false;
    return !fresh || g->handles.push(h);
  };
  for (uint32_t i = 0; order && i < order->count; ++i)
    if (!add(order->storage[i])) return false;
  const MvrEntityTable *concepts = kb->concepts;
  for (uint32_t i = 0; concepts && i < concepts->bucket_count; ++i)
    if (BucketFlags::is_live(concepts->flags, i) && !add(concepts->keys[i])) return false;

  const uint32_t n = g->size();
  if (!g->forms.resize(n, nullptr) || !g->unsatisfiable.resize(n, 0) || !g->sizes.resize(n, 0)) return false;
  // Normalizing one concept can unfold the stored descriptions of others, so
  // every form is fetched again once all have been brought to normal form.
  for (int pass = 0; pass < 2; ++pass)
    for (uint32_t i = 0; i < n; ++i)
      if (must_stop(r) || !(g->forms[i] = mvr_kb_normalized_concept(kb, g->handles[i]))) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const MvrSemDesc *d = g->forms[i];
    g->unsatisfiable[i] = !mvr_sem_desc_is_satisfiable(d, kb->vocabulary.bottom);
    g->sizes[i] = size_of(mvr_sem_desc_get_atoms(d)) * 0x9E3779B1u ^ size_of(mvr_sem_desc_get_negs(d)) * 0x85EBCA77u ^
                  size_of(mvr_sem_desc_get_gts(d)) * 0xC2B2AE3Du ^ size_of(mvr_sem_desc_get_lts(d)) * 0x27D4EB2Fu;
  }
  return visiting_order(kb, seen, g);
}

bool find_all_subsumers(MvrReasoner *r, ConceptGraph *g) {
  const uint32_t n = g->size();
  KeyIndex index(r, g);
  Buffer<uint8_t> listed;  // concept -> its list is complete
  if (!index.build() || !g->first.resize(n, 0) || !g->last.resize(n, 0) || !listed.resize(n, 0)) return false;
  g->subsumers.clear();
  for (uint32_t b : g->visit) {
    if (must_stop(r)) return false;
    g->first[b] = g->last[b] = g->subsumers.size();
    listed[b] = 1;
    if (g->unsatisfiable[b]) continue;
    index.load(b);
    bool ok = true;
    auto add = [&](uint32_t a) {
      if (index.known(a)) return;
      index.know(a);
      ok = g->subsumers.push(a);
    };
    // A listed told subsumer that subsumes b brings its list (which may hold b
    // itself when the two are equivalent; known() passes b over).
    for (uint32_t t = g->told_first[b]; ok && t < g->told_first[b + 1]; ++t) {
      const uint32_t p = g->told[t];
      if (!listed[p] || g->unsatisfiable[p] || index.known(p) || !index.subsumes(p)) continue;
      add(p);
      for (uint32_t j = g->first[p]; ok && j < g->last[p]; ++j) add(g->subsumers[j]);
    }
    index.subsumers([&](uint32_t a) { ok = ok && g->subsumers.push(a); });
    if (!ok) return false;
    // A description that repeats an atom meets its key's concepts twice.
    uint32_t *first = g->subsumers.begin() + g->first[b];
    std::sort(first, g->subsumers.end());
    g->subsumers.resize(static_cast<uint32_t>(std::unique(first, g->subsumers.end()) - g->subsumers.begin()));
    g->last[b] = g->subsumers.size();
  }
  return true;
}

}  // namespace mvr
