// Contraction's repair of K in the scan: the greedy steps of KeepCompatible
// (matchmaking/contraction.cpp) on the cut, with "K fits S" read from the
// cut, the projections of its names' normal forms and the offer.
#include "reasoner/rank_repair.h"

#include <utility>

#include "containers/alloc.h"
#include "description/sem_desc.h"
#include "kb/kb.h"
#include "kb/subsumers.h"
#include "kb/unfold.h"
#include "kb/walk.h"
#include "reasoner/reasoner.h"

namespace mvr::scan {

namespace {

constexpr uint32_t kMostWords = 4;  // constituents of one level the repair parks at a time: 256

// A name's normal form as a part of the level it is named at: the level's
// constituents it holds, its own numbers, and its fillers as parts of the
// level's fillers.
struct Projection {
  const Level *level;
  uint64_t *bits;
  uint32_t *gt;  // per at-least record of the level: the normal form's number, 0 when absent
  uint32_t *lt;  // per at-most record: MVR_UNBOUNDED when absent
  Projection **child;  // per universal record: the normal form's filler, or null
};

struct LevelRepair {
  const Projection **names;  // per atom: its normal form's projection, null for a name that is no concept
  uint64_t *holds;           // per atom: the level's atoms its normal form holds
  uint64_t *all;             // every constituent of the level
  uint32_t *uv_gt;           // per universal record: the at-least record of its role, or MVR_NOT_FOUND
  uint32_t bits_at, numbers_at;  // the level's place in an overlay
};

}  // namespace

struct Repair {
  LevelRepair *levels;  // by level index
  uint64_t request_size;
  uint32_t words, numbers;
};

// K with its names unfolded, per level: the constituents it holds, and its
// numbers (at-least records, then at-most records, of each level).
//
// Beside it, what the offer says against each level it reaches (the same
// places): the level's constituents the offer contradicts (atoms it negates,
// negations it asserts), the offer's numbers on the level's roles (at-most
// on each at-least record's role, at-least on each at-most record's), and
// per universal record the offer's filler on its role.
struct Overlay {
  uint64_t *bits;
  uint32_t *numbers;
  uint64_t *clash;
  uint32_t *bounds;
  const MvrSemDesc **fillers;  // by level's first universal record (uv_base)
};

namespace {

uint32_t role_index(const MvrCardinalityRoleVector *v, uint32_t n, MvrEntityPtr role) {
  for (uint32_t i = 0; i < n; ++i)
    if (v->storage[i].role == role) return i;
  return MVR_NOT_FOUND;
}

uint32_t uv_index(const Level &l, MvrEntityPtr role) {
  for (uint32_t u = 0; u < l.n[kUvs]; ++u)
    if (l.uvs->storage[u].role == role) return u;
  return MVR_NOT_FOUND;
}

template <class V>
uint32_t count_of(const V *v) {
  return v ? v->count : 0;
}

// The projection of x onto level l; null when x holds something l does not
// (or a number l's does not imply), or memory runs out.
Projection *project(Request &q, const MvrSemDesc *x, const Level &l) {
  auto *p = q.array<Projection>(1);
  if (!p) return nullptr;
  p->level = &l;
  p->bits = q.array<uint64_t>(l.words);
  p->gt = q.array<uint32_t>(l.n[kGts]);
  p->lt = q.array<uint32_t>(l.n[kLts]);
  p->child = q.array<Projection *>(l.n[kUvs]);
  if (!p->bits || !p->gt || !p->lt || !p->child) return nullptr;
  for (uint32_t t = 0; t < l.n[kLts]; ++t) p->lt[t] = MVR_UNBOUNDED;
  for (Kind k : {kAtoms, kNegs}) {
    const MvrEntityPtrVector *v = k == kAtoms ? mvr_sem_desc_get_atoms(x) : mvr_sem_desc_get_negs(x);
    for (uint32_t i = 0; i < count_of(v); ++i) {
      uint32_t at = find_handle(l, k, v->storage[i]);
      if (at == MVR_NOT_FOUND) return nullptr;
      set_bit(p->bits, l.off[k] + at);
    }
  }
  const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(x);
  for (uint32_t i = 0; i < count_of(gts); ++i) {
    uint32_t g = role_index(l.gts, l.n[kGts], gts->storage[i].role);
    if (g == MVR_NOT_FOUND || gts->storage[i].cardinality > l.gts->storage[g].cardinality || p->gt[g]) return nullptr;
    set_bit(p->bits, l.off[kGts] + g);
    p->gt[g] = gts->storage[i].cardinality;
  }
  const MvrCardinalityRoleVector *lts = mvr_sem_desc_get_lts(x);
  for (uint32_t i = 0; i < count_of(lts); ++i) {
    uint32_t t = role_index(l.lts, l.n[kLts], lts->storage[i].role);
    if (t == MVR_NOT_FOUND || lts->storage[i].cardinality < l.lts->storage[t].cardinality ||
        test_bit(p->bits, l.off[kLts] + t))
      return nullptr;
    set_bit(p->bits, l.off[kLts] + t);
    p->lt[t] = lts->storage[i].cardinality;
  }
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(x);
  for (uint32_t i = 0; i < count_of(uvs); ++i) {
    uint32_t u = uv_index(l, uvs->storage[i].role);
    if (u == MVR_NOT_FOUND || p->child[u] || mvr_sem_desc_is_bottom(uvs->storage[i].filler, q.bottom)) return nullptr;
    set_bit(p->bits, l.off[kUvs] + u);
    p->child[u] = project(q, uvs->storage[i].filler, *l.child[u]);
    if (!p->child[u]) return nullptr;
  }
  return p;
}

enum class Compiled { ok, refused, no_memory };


// Compiles level l and the levels below it; `refused` when the repair
// cannot be read from the cut there.
Compiled compile_level(Request &q, Repair &r, const Level &l, uint32_t &words, uint32_t &numbers) {
  const uint32_t na = l.n[kAtoms];
  if (na > 64 || l.words > kMostWords) return Compiled::refused;
  LevelRepair &lr = r.levels[l.index];
  lr.names = q.array<const Projection *>(na);
  lr.holds = q.array<uint64_t>(na);
  lr.all = q.array<uint64_t>(l.words);
  lr.uv_gt = q.array<uint32_t>(l.n[kUvs]);
  if (!lr.names || !lr.holds || !lr.all || !lr.uv_gt) return Compiled::no_memory;
  for (uint32_t u = 0; u < l.n[kUvs]; ++u) lr.uv_gt[u] = role_index(l.gts, l.n[kGts], l.uvs->storage[u].role);
  const uint32_t total = l.off[kUvs] + l.n[kUvs];
  for (uint32_t i = 0; i < total; ++i) set_bit(lr.all, i);
  lr.bits_at = words;
  lr.numbers_at = numbers;
  words += l.words;
  numbers += l.n[kGts] + l.n[kLts];
  const MvrConceptEntry *top = mvr_kb_find_concept(q.kb, q.kb->vocabulary.top);
  for (uint32_t i = 0; i < na; ++i) {
    const MvrEntityPtr a = l.atoms->storage[i];
    const MvrConceptEntry *entry = mvr_kb_find_concept(q.kb, a);
    // Unfolding takes a defined name (or one of top's group) away from the
    // level it meets it at; such a name in a normal form is a shape the cut
    // cannot follow.
    if (a == q.bottom || (entry && (entry == top || (entry->subsumers.flags & kEquivalentToExpression))))
      return Compiled::refused;
    const MvrSemDesc *nf = l.normal_form[i];
    if (!nf) continue;
    if (l.name_flags[i] & (kCyclicName | kBottomName)) return Compiled::refused;
    const Projection *p = project(q, nf, l);
    if (!p) return Compiled::refused;
    lr.names[i] = p;
    for (uint32_t j = 0; j < na; ++j)
      if (mvr_sem_desc_has_atom(nf, l.atoms->storage[j])) lr.holds[i] |= uint64_t{1} << j;
  }
  for (uint32_t u = 0; u < l.n[kUvs]; ++u) {
    if (l.uv_bottom[u]) return Compiled::refused;
    Compiled c = compile_level(q, r, *l.child[u], words, numbers);
    if (c != Compiled::ok) return c;
  }
  return Compiled::ok;
}

// Whether the repair can read the terminology as contraction unfolds it: no
// told cycle, and every concept's normal form closed under unfolding, so that
// an offer's own names add nothing to its normal form. Definitions that reach
// themselves through fillers can leave normal forms that unfolding again
// still extends (a name in a filler that turns out unsatisfiable): then only
// the services, which unfold K and S conjoined, decide whether K fits S.
// Known once per knowledge base, as its terminology does not change; not kept
// when memory ran out while finding it.
bool terminology_repairable(MvrKb *kb) {
  if (kb->repairable == 0) {
    // A concept past the size limit is no failure of the ranking: it only
    // makes the answer no.
    const MvrFailure before = kb->failure;
    const MemoryWatch memory;
    bool all = true;
    walk_map(kb->concepts, [&](MvrEntityPtr c, void *value) {
      if (static_cast<const MvrConceptEntry *>(value)->subsumers.flags & kCycle) return all = false;
      const MvrSemDesc *nf = mvr_kb_normalized_concept(kb, c);
      all = nf && closed(kb, nf);
      return all;
    });
    kb->failure = before;
    if (memory.failed()) return false;
    kb->repairable = all ? 1 : 2;
  }
  return kb->repairable == 1;
}

// ---- Reading K with its names unfolded ----

struct View {
  uint64_t *bits;
  uint32_t *gt, *lt;
};

struct Context {
  const Request &q;
  const Repair &r;
  Overlay &overlay;
  const MvrSemDesc *offer;
  Cut &top;

  View view(const Level &l) const {
    const LevelRepair &lr = r.levels[l.index];
    uint32_t *gt = overlay.numbers + lr.numbers_at;
    return View{overlay.bits + lr.bits_at, gt, gt + l.n[kGts]};
  }
};

void clear(Context &x, const Level &l) {
  View v = x.view(l);
  for (uint32_t w = 0; w < l.words; ++w) v.bits[w] = 0;
  for (uint32_t g = 0; g < l.n[kGts]; ++g) v.gt[g] = 0;
  for (uint32_t t = 0; t < l.n[kLts]; ++t) v.lt[t] = MVR_UNBOUNDED;
  for (uint32_t u = 0; u < l.n[kUvs]; ++u) clear(x, *l.child[u]);
}

void merge(Context &x, const Projection &p) {
  const Level &l = *p.level;
  View v = x.view(l);
  for (uint32_t w = 0; w < l.words; ++w) v.bits[w] |= p.bits[w];
  for (uint32_t g = 0; g < l.n[kGts]; ++g)
    if (p.gt[g] > v.gt[g]) v.gt[g] = p.gt[g];
  for (uint32_t t = 0; t < l.n[kLts]; ++t)
    if (p.lt[t] < v.lt[t]) v.lt[t] = p.lt[t];
  for (uint32_t u = 0; u < l.n[kUvs]; ++u)
    if (p.child[u]) merge(x, *p.child[u]);
}

// Level l of K (c null: as the request has it) with its names unfolded, and
// the levels below it: every filler of K is unfolded before the names of the
// level holding it bring their normal forms, which are not unfolded again.
void unfold(Context &x, const Level &l, const Cut *c) {
  const LevelRepair &lr = x.r.levels[l.index];
  View v = x.view(l);
  for (uint32_t w = 0; w < l.words; ++w) v.bits[w] = lr.all[w] & (c ? ~c->removed[w] : ~uint64_t{0});
  for (uint32_t g = 0; g < l.n[kGts]; ++g)
    v.gt[g] = test_bit(v.bits, l.off[kGts] + g) ? l.gts->storage[g].cardinality : 0;
  for (uint32_t t = 0; t < l.n[kLts]; ++t)
    v.lt[t] = test_bit(v.bits, l.off[kLts] + t) ? l.lts->storage[t].cardinality : MVR_UNBOUNDED;
  for (uint32_t u = 0; u < l.n[kUvs]; ++u) {
    const uint32_t bit = l.off[kUvs] + u;
    if (!test_bit(v.bits, bit))
      clear(x, *l.child[u]);
    else
      unfold(x, *l.child[u], c && test_bit(c->replaced, bit) ? c->child[u] : nullptr);
  }
  // A level as the request has it holds its names' normal forms already.
  // Only the names K holds bring theirs, not those another name brought.
  if (!c) return;
  for (uint32_t i = 0; i < l.n[kAtoms]; ++i)
    if (lr.names[i] && !test_bit(c->removed, i)) merge(x, *lr.names[i]);
}

// Reads what the offer's level s says against level l (and below, where
// the offer has fillers on the level's roles).
void read_offer(Context &x, const MvrSemDesc *s, const Level &l) {
  const LevelRepair &lr = x.r.levels[l.index];
  uint64_t *clash = x.overlay.clash + lr.bits_at;
  uint32_t *lt_of_gt = x.overlay.bounds + lr.numbers_at, *gt_of_lt = lt_of_gt + l.n[kGts];
  for (uint32_t w = 0; w < l.words; ++w) clash[w] = 0;
  const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(s);
  for (uint32_t i = 0; i < count_of(atoms) && l.n[kNegs]; ++i) {
    uint32_t at = find_handle(l, kNegs, atoms->storage[i]);
    if (at != MVR_NOT_FOUND) set_bit(clash, l.off[kNegs] + at);
  }
  const MvrEntityPtrVector *negs = mvr_sem_desc_get_negs(s);
  for (uint32_t i = 0; i < count_of(negs) && l.n[kAtoms]; ++i) {
    uint32_t at = find_handle(l, kAtoms, negs->storage[i]);
    if (at != MVR_NOT_FOUND) set_bit(clash, at);
  }
  for (uint32_t g = 0; g < l.n[kGts]; ++g) lt_of_gt[g] = mvr_sem_desc_get_lt_card(s, l.gts->storage[g].role);
  for (uint32_t t = 0; t < l.n[kLts]; ++t) gt_of_lt[t] = mvr_sem_desc_get_gt_card(s, l.lts->storage[t].role);
  const MvrSemDesc **fillers = x.overlay.fillers + l.uv_base;
  for (uint32_t u = 0; u < l.n[kUvs]; ++u) {
    const MvrEntityPtr role = l.uvs->storage[u].role;
    const MvrSemDesc *f = mvr_sem_desc_get_uv_filler(s, role);
    fillers[u] = f;
    if (f && !mvr_sem_desc_is_bottom(f, x.q.bottom)) read_offer(x, f, *l.child[u]);
  }
}

// Whether the offer's level (read by read_offer) and level l of the overlay
// hold together: no clash between them at this level, nor in a filler where
// a successor must exist. Each alone is satisfiable.
bool compatible(Context &x, const MvrSemDesc *s, const Level &l) {
  const LevelRepair &lr = x.r.levels[l.index];
  View v = x.view(l);
  const uint64_t *clash = x.overlay.clash + lr.bits_at;
  for (uint32_t w = 0; w < l.words; ++w)
    if (v.bits[w] & clash[w]) return false;
  const uint32_t *lt_of_gt = x.overlay.bounds + lr.numbers_at, *gt_of_lt = lt_of_gt + l.n[kGts];
  for (uint32_t g = 0; g < l.n[kGts]; ++g)
    if (v.gt[g] > lt_of_gt[g]) return false;
  for (uint32_t t = 0; t < l.n[kLts]; ++t)
    if (v.lt[t] < gt_of_lt[t]) return false;
  const MvrSemDesc *const *fillers = x.overlay.fillers + l.uv_base;
  for (uint32_t u = 0; u < l.n[kUvs]; ++u) {
    const MvrSemDesc *f = fillers[u];
    if (!f || !test_bit(v.bits, l.off[kUvs] + u)) continue;
    const uint32_t g = lr.uv_gt[u];
    const bool required =
        (g != MVR_NOT_FOUND && v.gt[g] != 0) || mvr_sem_desc_get_gt_card(s, l.uvs->storage[u].role) != 0;
    if (!required) continue;
    if (mvr_sem_desc_is_bottom(f, x.q.bottom) || !compatible(x, f, *l.child[u])) return false;
  }
  return true;
}

// Whether K and the offer, conjoined, unfold and normalize to a satisfiable
// description.
bool fits(Context &x) {
  unfold(x, *x.q.top, &x.top);
  return compatible(x, x.offer, *x.q.top);
}

// Whether K, whose overlay is up to date, still fits with name i of level l
// put back: the name adds itself and its normal form. The overlay keeps the
// name only when it fits.
bool fits_with_name(Context &x, const Level &l, uint32_t i) {
  const Repair &r = x.r;
  uint64_t *saved_bits = x.overlay.bits + r.words;
  uint32_t *saved_numbers = x.overlay.numbers + r.numbers;
  for (uint32_t w = 0; w < r.words; ++w) saved_bits[w] = x.overlay.bits[w];
  for (uint32_t n = 0; n < r.numbers; ++n) saved_numbers[n] = x.overlay.numbers[n];
  set_bit(x.view(l).bits, i);
  if (const Projection *p = r.levels[l.index].names[i]) merge(x, *p);
  if (compatible(x, x.offer, *x.q.top)) return true;
  for (uint32_t w = 0; w < r.words; ++w) x.overlay.bits[w] = saved_bits[w];
  for (uint32_t n = 0; n < r.numbers; ++n) x.overlay.numbers[n] = saved_numbers[n];
  return false;
}

// ---- The greedy steps ----

inline bool removed(const Cut &c, uint32_t bit) { return test_bit(c.removed, bit); }
inline void take(Cut &c, uint32_t bit) { set_bit(c.removed, bit); }
inline void put_back(Cut &c, uint32_t bit) { c.removed[bit >> 6] &= ~(uint64_t{1} << (bit & 63)); }

uint32_t kept_constituents(const Level &l, const Cut &c) {
  const uint32_t total = l.off[kUvs] + l.n[kUvs];
  uint32_t n = 0;
  for (uint32_t i = 0; i < total; ++i) n += !removed(c, i);
  return n;
}

void repair_level(Context &x, const Level &l, Cut &c);

// Puts a parked universal restriction back; if K no longer fits, its filler
// is repaired as a level of its own, and the restriction goes whole when
// that is not enough, or when the repair emptied the filler.
void readmit_universal(Context &x, const Level &l, Cut &c, uint32_t u) {
  const uint32_t bit = l.off[kUvs] + u;
  Cut *inner = test_bit(c.replaced, bit) ? c.child[u] : nullptr;
  if (inner && kept_constituents(*l.child[u], *inner) == 0) return;
  put_back(c, bit);
  if (fits(x)) return;
  if (!inner) {
    // K's filler is the request's as it was: it becomes a cut of its own.
    inner = c.child[u];
    for (uint32_t w = 0; w < l.child[u]->words; ++w) inner->removed[w] = inner->replaced[w] = 0;
    inner->changed = true;
    set_bit(c.replaced, bit);
  }
  repair_level(x, *l.child[u], *inner);
  const bool whole = !fits(x);
  if (!whole && kept_constituents(*l.child[u], *inner) != 0) return;
  take(c, bit);
}

// The parked names come back from the most general (fewest parked names in
// its normal form; the level's order among equals); a name goes, without a
// test, when its normal form holds a name that went before it.
void readmit_names(Context &x, const Level &l, Cut &c, uint64_t parked) {
  if (!parked) return;
  const LevelRepair &lr = x.r.levels[l.index];
  uint32_t order[64], held[64], n = 0;
  for (uint32_t i = 0; i < l.n[kAtoms]; ++i) {
    if (!(parked >> i & 1)) continue;
    order[n] = i;
    held[n] = lr.names[i] ? static_cast<uint32_t>(__builtin_popcountll(lr.holds[i] & parked)) : 0;
    ++n;
  }
  for (uint32_t i = 1; i < n; ++i)
    for (uint32_t j = i; j > 0 && held[j - 1] > held[j]; --j) {
      std::swap(held[j - 1], held[j]);
      std::swap(order[j - 1], order[j]);
    }
  // Putting a name back only adds to K unfolded, so the overlay is built once
  // and grows by each name that fits.
  unfold(x, *x.q.top, &x.top);
  uint64_t gone = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t i = order[k];
    const uint64_t bit = uint64_t{1} << i;
    if (lr.names[i] && (lr.holds[i] & gone & ~bit)) {
      gone |= bit;
      continue;
    }
    if (fits_with_name(x, l, i)) {
      put_back(c, i);
      continue;
    }
    gone |= bit;
  }
}

// The other parked constituents come back one by one in the level's order,
// each staying only if K still fits.
void readmit_others(Context &x, const Level &l, Cut &c, const uint64_t *parked) {
  for (uint32_t i = l.off[kNegs]; i < l.off[kUvs]; ++i) {
    if (!test_bit(parked, i)) continue;
    put_back(c, i);
    if (!fits(x)) take(c, i);
  }
  for (uint32_t u = 0; u < l.n[kUvs]; ++u)
    if (test_bit(parked, l.off[kUvs] + u)) readmit_universal(x, l, c, u);
}

// Repairs level l of K, which does not fit as it stands: its names are set
// aside, then (if that is not enough) everything else; what was set aside
// comes back as long as K fits. A level that does not fit even when empty is
// left as it was.
void repair_level(Context &x, const Level &l, Cut &c) {
  uint64_t names = 0;
  for (uint32_t i = 0; i < l.n[kAtoms]; ++i)
    if (!removed(c, i)) {
      names |= uint64_t{1} << i;
      take(c, i);
    }
  if (!fits(x)) {
    uint64_t others[kMostWords] = {0, 0, 0, 0};
    const uint32_t total = l.off[kUvs] + l.n[kUvs];
    for (uint32_t i = l.off[kNegs]; i < total; ++i)
      if (!removed(c, i)) {
        set_bit(others, i);
        take(c, i);
      }
    if (!fits(x)) {
      for (uint32_t w = 0; w < l.words; ++w) c.removed[w] &= ~others[w];
      c.removed[0] &= ~names;
      return;
    }
    readmit_others(x, l, c, others);
  }
  readmit_names(x, l, c, names);
}

}  // namespace

bool compile_repair(MvrReasoner *, Request &q) {
  q.repair = nullptr;
  if (!q.simple || !q.trust_closed || q.clash_free || q.contraction_fails || !terminology_repairable(q.kb))
    return true;
  auto *r = q.array<Repair>(1);
  if (!r) return false;
  r->levels = q.array<LevelRepair>(q.levels);
  if (!r->levels) return false;
  uint32_t words = 0, numbers = 0;
  Compiled c = compile_level(q, *r, *q.top, words, numbers);
  if (c == Compiled::no_memory) return false;
  if (c == Compiled::refused) return true;
  r->words = words;
  r->numbers = numbers;
  r->request_size = mvr_sem_desc_total_size(q.top->d);
  q.repair = r;
  return true;
}

Overlay *overlay_alloc(const Request &q) {
  const Repair &r = *q.repair;
  // The overlay and a saved copy of it, then what the offer says.
  const size_t words = sizeof(uint64_t) * r.words, numbers = sizeof(uint32_t) * r.numbers;
  size_t bytes = sizeof(Overlay) + 3 * words + sizeof(MvrSemDesc *) * q.uvs + 3 * numbers;
  auto *block = static_cast<unsigned char *>(mem_calloc(1, bytes));
  if (!block) return nullptr;
  auto *o = reinterpret_cast<Overlay *>(block);
  unsigned char *at = block + sizeof(Overlay);
  o->bits = reinterpret_cast<uint64_t *>(at);
  o->clash = reinterpret_cast<uint64_t *>(at + 2 * words);
  o->fillers = reinterpret_cast<const MvrSemDesc **>(at + 3 * words);
  o->numbers = reinterpret_cast<uint32_t *>(at + 3 * words + sizeof(MvrSemDesc *) * q.uvs);
  o->bounds = o->numbers + 2 * r.numbers;
  return o;
}

void overlay_free(Overlay *overlay) { mem_free(overlay); }

bool repair(const Request &q, Cuts &cuts, const MvrSemDesc *offer) {
  if (!q.repair || !cuts.overlay) return false;
  // Unfolding K and the offer conjoined stops at the size limit, which the
  // two together must stay under. (A filler of the offer in bottom form keeps
  // its bottom atom whatever bottom's entry adds to it.)
  if (q.repair->request_size + mvr_sem_desc_total_size(offer) > q.kb->max_normal_form) return false;
  Context x{q, *q.repair, *cuts.overlay, offer, cuts.cuts[q.top->index]};
  read_offer(x, offer, *q.top);
  if (fits(x)) return true;
  // Contraction runs the repair a second time when the first left K not
  // fitting; here each step keeps K fitting, and a satisfiable offer fits an
  // empty K, so the first always ends fitting.
  repair_level(x, *q.top, x.top);
  return true;
}

}  // namespace mvr::scan
