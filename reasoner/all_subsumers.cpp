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
// The test itself is the structural test with D's constituents held in small
// hash tables, so that it reads C once.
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

// What a subsumee's normal form says about one role: its first at-least, its
// first at-most and its first universal filler on the role, as the
// single-restriction lookups read them.
struct RoleFacts {
  uint32_t gt;
  uint32_t lt;
  const MvrSemDesc *uv;
  bool has_gt, has_lt, has_uv;
};

// A small table of handles for the constituents of one description, cleared
// in constant time by a generation count.
template <class Payload>
class LocalTable {
 public:
  // Empties the table with room for n keys; false when memory ran out.
  bool reset(uint32_t n) {
    uint32_t want = 16;
    while (want < 2 * n) want *= 2;
    if (want > keys_.size()) {
      if (!keys_.resize(want) || !marks_.resize(want) || !payloads_.resize(want)) return false;
      std::fill(marks_.begin(), marks_.end(), 0u);
      generation_ = 0;
    }
    mask_ = keys_.size() - 1;
    if (++generation_ == 0) {
      std::fill(marks_.begin(), marks_.end(), 0u);
      generation_ = 1;
    }
    return true;
  }

  // The payload of h, added (zeroed) when absent.
  Payload *insert(MvrEntityPtr h) {
    for (uint32_t i = handle_hash(h) & mask_;; i = (i + 1) & mask_) {
      if (marks_[i] != generation_) {
        marks_[i] = generation_;
        keys_[i] = h;
        payloads_[i] = Payload{};
        return &payloads_[i];
      }
      if (keys_[i] == h) return &payloads_[i];
    }
  }

  const Payload *find(MvrEntityPtr h) const {
    for (uint32_t i = handle_hash(h) & mask_;; i = (i + 1) & mask_) {
      if (marks_[i] != generation_) return nullptr;
      if (keys_[i] == h) return &payloads_[i];
    }
  }

 private:
  Buffer<MvrEntityPtr> keys_;
  Buffer<uint32_t> marks_;
  Buffer<Payload> payloads_;
  uint32_t mask_ = 0;
  uint32_t generation_ = 0;
};

struct Present {};

// The subsumee side of the structural test: one description's constituents,
// loaded once and matched against many subsumers.
class Subsumee {
 public:
  bool load(const MvrSemDesc *d) {
    d_ = d;
    atoms_n_ = size_of(mvr_sem_desc_get_atoms(d));
    negs_n_ = size_of(mvr_sem_desc_get_negs(d));
    const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(d), *lts = mvr_sem_desc_get_lts(d);
    const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
    gts_n_ = size_of(gts);
    lts_n_ = size_of(lts);
    uvs_n_ = size_of(uvs);
    if (!atoms_.reset(atoms_n_) || !negs_.reset(negs_n_) || !roles_.reset(gts_n_ + lts_n_ + uvs_n_)) return false;
    for (uint32_t i = 0; i < atoms_n_; ++i) atoms_.insert(mvr_sem_desc_get_atoms(d)->storage[i]);
    for (uint32_t i = 0; i < negs_n_; ++i) negs_.insert(mvr_sem_desc_get_negs(d)->storage[i]);
    for (uint32_t i = 0; i < gts_n_; ++i) {
      RoleFacts *f = roles_.insert(gts->storage[i].role);
      if (!f->has_gt) *f = with_gt(*f, gts->storage[i].cardinality);
    }
    for (uint32_t i = 0; i < lts_n_; ++i) {
      RoleFacts *f = roles_.insert(lts->storage[i].role);
      if (!f->has_lt) *f = with_lt(*f, lts->storage[i].cardinality);
    }
    for (uint32_t i = 0; i < uvs_n_; ++i) {
      RoleFacts *f = roles_.insert(uvs->storage[i].role);
      if (!f->has_uv) *f = with_uv(*f, uvs->storage[i].filler);
    }
    return true;
  }

  // mvr_sem_desc_subsumes(c, loaded description, bottom), step for step.
  bool subsumed_by(const MvrSemDesc *c, MvrEntityPtr bottom) const {
    if (mvr_sem_desc_is_bottom(d_, bottom)) return true;
    if (!handles_within(mvr_sem_desc_get_atoms(c), atoms_, atoms_n_)) return false;
    if (!handles_within(mvr_sem_desc_get_negs(c), negs_, negs_n_)) return false;
    const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(c);
    if (size_of(gts) > gts_n_) return false;
    for (uint32_t i = 0; i < size_of(gts); ++i)
      if (gt_of(gts->storage[i].role) < gts->storage[i].cardinality) return false;
    const MvrCardinalityRoleVector *lts = mvr_sem_desc_get_lts(c);
    if (size_of(lts) > lts_n_) return false;
    for (uint32_t i = 0; i < size_of(lts); ++i)
      if (lt_of(lts->storage[i].role) > lts->storage[i].cardinality) return false;
    const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(c);
    if (size_of(uvs) > uint64_t{uvs_n_} + lts_n_) return false;
    for (uint32_t i = 0; i < size_of(uvs); ++i) {
      const RoleFacts *f = roles_.find(uvs->storage[i].role);
      if (f && f->has_lt && f->lt == 0) continue;
      if (!f || !f->has_uv || !mvr_sem_desc_subsumes(uvs->storage[i].filler, f->uv, bottom)) return false;
    }
    return true;
  }

 private:
  static RoleFacts with_gt(RoleFacts f, uint32_t n) {
    f.gt = n;
    f.has_gt = true;
    return f;
  }
  static RoleFacts with_lt(RoleFacts f, uint32_t n) {
    f.lt = n;
    f.has_lt = true;
    return f;
  }
  static RoleFacts with_uv(RoleFacts f, const MvrSemDesc *filler) {
    f.uv = filler;
    f.has_uv = true;
    return f;
  }

  static bool handles_within(const MvrEntityPtrVector *c, const LocalTable<Present> &d, uint32_t nd) {
    if (size_of(c) > nd) return false;
    for (uint32_t i = 0; i < size_of(c); ++i)
      if (!d.find(c->storage[i])) return false;
    return true;
  }

  uint32_t gt_of(MvrEntityPtr role) const {
    const RoleFacts *f = roles_.find(role);
    return f && f->has_gt ? f->gt : 0;
  }
  uint32_t lt_of(MvrEntityPtr role) const {
    const RoleFacts *f = roles_.find(role);
    return f && f->has_lt ? f->lt : MVR_UNBOUNDED;
  }

  const MvrSemDesc *d_ = nullptr;
  uint32_t atoms_n_ = 0, negs_n_ = 0, gts_n_ = 0, lts_n_ = 0, uvs_n_ = 0;
  LocalTable<Present> atoms_, negs_;
  LocalTable<RoleFacts> roles_;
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

// The key index: for each atom, negated atom and role, the concepts keyed by
// it, as slices of one array. Slots: atom ids, then negated-atom ids, then
// role ids.
class KeyIndex {
 public:
  KeyIndex(MvrReasoner *r, ConceptGraph *g) : r_(r), g_(g) {}

  bool build() {
    return atoms_.ready() && negs_.ready() && roles_.ready() && count_constituents() && choose_keys() && fill_slots();
  }

  // Calls f(a) for every concept that may subsume the loaded description d,
  // a candidate once per key it is found under (several keys never name one
  // concept: a concept has one key).
  template <class F>
  void candidates(const MvrSemDesc *d, uint32_t stamp, F f) {
    const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d), *negs = mvr_sem_desc_get_negs(d);
    for (uint32_t i = 0; i < size_of(atoms); ++i) slot(atoms_.find(atoms->storage[i]), f);
    for (uint32_t i = 0; i < size_of(negs); ++i) {
      uint32_t id = negs_.find(negs->storage[i]);
      slot(id == kNone ? kNone : atom_slots() + id, f);
    }
    for_each_role(d, [&](MvrEntityPtr role) {
      uint32_t id = roles_.find(role);
      if (id != kNone && role_seen_[id] != stamp) {
        role_seen_[id] = stamp;
        slot(atom_slots() + neg_slots() + id, f);
      }
      return true;
    });
    for (uint32_t a : unkeyed_) f(a);
  }

 private:
  uint32_t atom_slots() const { return atoms_.count(); }
  uint32_t neg_slots() const { return negs_.count(); }

  template <class F>
  void slot(uint32_t s, F f) {
    if (s == kNone) return;
    for (uint32_t k = slot_first_[s]; k < slot_first_[s + 1]; ++k) f(keyed_[k]);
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
  // own. A concept without one is tested against every concept.
  bool choose_keys() {
    if (!key_.resize(g_->size(), kNone)) return false;
    for (uint32_t i = 0; i < g_->size(); ++i) {
      if (g_->unsatisfiable[i]) continue;
      const MvrSemDesc *d = g_->forms[i];
      uint32_t best = kNone, best_count = kNone;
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
      if (best == kNone && !unkeyed_.push(i)) return false;
      key_[i] = best;
    }
    return true;
  }

  // The concepts of each slot, in index order.
  bool fill_slots() {
    const uint32_t slots = atom_slots() + neg_slots() + roles_.count();
    if (!slot_first_.resize(slots + 1, 0)) return false;
    uint32_t keyed = 0;
    for (uint32_t i = 0; i < g_->size(); ++i)
      if (key_[i] != kNone) {
        ++slot_first_[key_[i] + 1];
        ++keyed;
      }
    for (uint32_t s = 0; s < slots; ++s) slot_first_[s + 1] += slot_first_[s];
    Buffer<uint32_t> next;
    if (!keyed_.resize(keyed) || !next.resize(slots)) return false;
    std::copy(slot_first_.begin(), slot_first_.begin() + slots, next.begin());
    for (uint32_t i = 0; i < g_->size(); ++i)
      if (key_[i] != kNone) keyed_[next[key_[i]]++] = i;
    std::fill(role_seen_.begin(), role_seen_.end(), 0u);
    return true;
  }

  MvrReasoner *r_;
  ConceptGraph *g_;
  Ids atoms_, negs_, roles_;
  Buffer<uint32_t> atom_count_, neg_count_, role_count_, role_seen_;
  Buffer<uint32_t> key_, slot_first_, keyed_, unkeyed_;
};

}  // namespace

bool ConceptGraph::subsumes(uint32_t a, uint32_t b) const {
  return std::binary_search(subsumers_begin(b), subsumers_end(b), a);
}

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
  if (!g->forms.resize(n, nullptr) || !g->unsatisfiable.resize(n, 0)) return false;
  // Normalizing one concept can unfold the stored descriptions of others, so
  // every form is fetched again once all have been brought to normal form.
  for (int pass = 0; pass < 2; ++pass)
    for (uint32_t i = 0; i < n; ++i)
      if (!(g->forms[i] = mvr_kb_normalized_concept(kb, g->handles[i]))) return false;
  for (uint32_t i = 0; i < n; ++i)
    g->unsatisfiable[i] = !mvr_sem_desc_is_satisfiable(g->forms[i], kb->vocabulary.bottom);
  return true;
}

bool find_all_subsumers(MvrReasoner *r, ConceptGraph *g) {
  const MvrEntityPtr bottom = r->kb->vocabulary.bottom;
  const uint32_t n = g->size();
  KeyIndex index(r, g);
  Buffer<uint32_t> tested;
  Subsumee subsumee;
  if (!index.build() || !tested.resize(n, 0) || !g->first.resize(n + 1, 0)) return false;
  g->subsumers.clear();
  for (uint32_t b = 0; b < n; ++b) {
    g->first[b] = g->subsumers.size();
    if (g->unsatisfiable[b]) continue;
    const MvrSemDesc *d = g->forms[b];
    if (!subsumee.load(d)) return false;
    const uint32_t stamp = b + 1;
    bool ok = true;
    index.candidates(d, stamp, [&](uint32_t a) {
      if (!ok || a == b || g->unsatisfiable[a] || tested[a] == stamp) return;
      tested[a] = stamp;
      ++r->counters.computed;
      if (subsumee.subsumed_by(g->forms[a], bottom)) ok = g->subsumers.push(a);
    });
    if (!ok) return false;
    std::sort(g->subsumers.begin() + g->first[b], g->subsumers.end());
  }
  g->first[n] = g->subsumers.size();
  return true;
}

}  // namespace mvr
