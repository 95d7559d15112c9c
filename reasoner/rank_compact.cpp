// Compact records against a compiled request (reasoner/rank_compact.h). The
// steps follow mvr_sem_desc_is_compatible and mvr_sem_desc_abduce on
// descriptions in normal form, where each handle and role appears once per
// kind: a count of shared handles stands for the element-by-element search,
// and a lookup by role id for the search of a role.
#include "reasoner/rank_compact.h"

#include <cstring>
#include <new>

#include "containers/alloc.h"
#include "containers/buffer.h"
#include "description/sem_desc.h"

namespace mvr::compact {

namespace {

constexpr uint8_t kAtomMark = 1, kNegMark = 2;
constexpr uint32_t kMemoSlots = 8192;

}  // namespace

// One level of the request.
struct Level {
  uint32_t n[5];
  bool bottom;        // the level is the bottom form
  bool zero_at_most;  // some at-most number is 0
  uint32_t index;     // the level's key in the memo
  uint32_t constituents;
  double max_penalty;           // mvr_sem_desc_abduction_max_penalty of the level
  uint8_t *marks;               // per name id: kAtomMark, kNegMark
  uint32_t *gt, *lt, *uv;       // per role id: at-least (0), at-most (unbounded), universal index (kNoFormId)
  uint32_t *gts, *lts;          // (role id, number) pairs in the level's order; kNoFormId for an unknown role
  uint32_t *uv_roles;           // role id per universal record
  Level **child;                // per universal record
};

struct Query {
  const uint32_t *fillers = nullptr;
  uint32_t names = 0, roles = 0, levels = 0;
  bool usable = true;
  Level *top = nullptr;
  Buffer<void *> blocks;

  template <class T>
  T *array(size_t n) {
    void *p = mem_calloc(1, n ? sizeof(T) * n : 1);
    if (p && !blocks.push(p)) {
      mem_free(p);
      return nullptr;
    }
    return static_cast<T *>(p);
  }
};

namespace {

struct PairScore {
  double missing, bonus;
  bool compatible, missing_any, bonus_any;
};

struct Slot {
  uint32_t filler;  // id + 1; 0 when empty
  uint32_t level;
  PairScore score;
};

}  // namespace

struct Memo {
  Slot slots[kMemoSlots];
};

namespace {

uint32_t count_of(const MvrEntityPtrVector *v) { return v ? v->count : 0; }
uint32_t count_of(const MvrCardinalityRoleVector *v) { return v ? v->count : 0; }
uint32_t count_of(const MvrUniversalRoleVector *v) { return v ? v->count : 0; }

Level *compile_level(Query &q, const OfferForms &f, const MvrSemDesc *d, MvrEntityPtr bottom) {
  auto *l = q.array<Level>(1);
  if (!l) return nullptr;
  const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d), *negs = mvr_sem_desc_get_negs(d);
  const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(d), *lts = mvr_sem_desc_get_lts(d);
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
  if (!mvr_sem_desc_each_once(d)) q.usable = false;
  const uint32_t n[5] = {count_of(atoms), count_of(negs), count_of(gts), count_of(lts), count_of(uvs)};
  std::memcpy(l->n, n, sizeof n);
  l->index = q.levels++;
  l->constituents = n[0] + n[1] + n[2] + n[3] + n[4];
  l->max_penalty = mvr_sem_desc_abduction_max_penalty(d);
  l->bottom = mvr_sem_desc_is_bottom(d, bottom);
  l->marks = q.array<uint8_t>(q.names);
  l->gt = q.array<uint32_t>(q.roles);
  l->lt = q.array<uint32_t>(q.roles);
  l->uv = q.array<uint32_t>(q.roles);
  l->gts = q.array<uint32_t>(2 * size_t{n[2]});
  l->lts = q.array<uint32_t>(2 * size_t{n[3]});
  l->uv_roles = q.array<uint32_t>(n[4]);
  l->child = q.array<Level *>(n[4]);
  if (!l->marks || !l->gt || !l->lt || !l->uv || !l->gts || !l->lts || !l->uv_roles || !l->child) return nullptr;
  for (uint32_t r = 0; r < q.roles; ++r) {
    l->lt[r] = MVR_UNBOUNDED;
    l->uv[r] = kNoFormId;
  }
  // Handles no record uses get no id: no offer can hold them.
  for (uint32_t i = 0; i < n[0]; ++i) {
    uint32_t id = offer_forms_name_id(f, atoms->storage[i]);
    if (id != kNoFormId) l->marks[id] |= kAtomMark;
  }
  for (uint32_t i = 0; i < n[1]; ++i) {
    uint32_t id = offer_forms_name_id(f, negs->storage[i]);
    if (id != kNoFormId) l->marks[id] |= kNegMark;
  }
  for (uint32_t i = 0; i < n[2]; ++i) {
    uint32_t id = offer_forms_role_id(f, gts->storage[i].role);
    l->gts[2 * i] = id;
    l->gts[2 * i + 1] = gts->storage[i].cardinality;
    if (id != kNoFormId) l->gt[id] = gts->storage[i].cardinality;
  }
  for (uint32_t i = 0; i < n[3]; ++i) {
    uint32_t id = offer_forms_role_id(f, lts->storage[i].role);
    l->lts[2 * i] = id;
    l->lts[2 * i + 1] = lts->storage[i].cardinality;
    if (id != kNoFormId) l->lt[id] = lts->storage[i].cardinality;
    if (lts->storage[i].cardinality == 0) l->zero_at_most = true;
  }
  for (uint32_t i = 0; i < n[4]; ++i) {
    uint32_t id = offer_forms_role_id(f, uvs->storage[i].role);
    l->uv_roles[i] = id;
    if (id != kNoFormId) l->uv[id] = i;
    if (!(l->child[i] = compile_level(q, f, uvs->storage[i].filler, bottom))) return nullptr;
  }
  return l;
}

// The number of the offer's record of role r in a pairs array, or `absent`.
inline uint32_t number_of(const uint32_t *pairs, uint32_t n, uint32_t r, uint32_t absent) {
  for (uint32_t i = 0; i < n; ++i)
    if (pairs[2 * i] == r) return pairs[2 * i + 1];
  return absent;
}

inline double at_least_gap(uint32_t demanded, uint32_t supplied) {
  return static_cast<double>(demanded - supplied) / static_cast<double>(demanded);
}
inline double at_most_gap(uint32_t demanded, uint32_t supplied) {
  return supplied == MVR_UNBOUNDED ? 1.0
                                   : static_cast<double>(supplied - demanded) / static_cast<double>(supplied);
}

// One kind of handles in abduction: the demand's `demanded` handles, of which
// the supply (`supplied` of the kind) holds `held`; without any of the kind
// in the supply, every demanded one costs 1.
inline void abduce_handles(uint32_t supplied, uint32_t demanded, uint32_t held, double &p, bool &any) {
  const uint32_t missing = supplied ? demanded - held : demanded;
  p += static_cast<double>(missing);
  any |= missing > 0;
}

bool evaluate(const Query &q, Memo &memo, const uint32_t *o, const Level &l, PairScore &out, bool stop);

inline uint32_t slot_of(uint32_t filler, const Level &l) {
  return ((filler * 0x9E3779B1u) ^ (l.index * 0x85EBCA77u)) >> 7 & (kMemoSlots - 1);
}

// A filler named by one record only is scored at once: the memo keeps the
// shared ones.
PairScore filler_pair(const Query &q, Memo &memo, uint32_t filler, const Level &l) {
  PairScore s;
  if (!(form_head(q.fillers + filler).flags & kFormShared)) {
    evaluate(q, memo, q.fillers + filler, l, s, false);
    return s;
  }
  const uint32_t at = slot_of(filler, l);
  if (memo.slots[at].filler == filler + 1 && memo.slots[at].level == l.index) return memo.slots[at].score;
  evaluate(q, memo, q.fillers + filler, l, s, false);
  memo.slots[at] = Slot{filler + 1, l.index, s};
  return s;
}

// The offer's record o as supply against level l as demand: compatibility,
// then (unless `stop` and incompatible) abduction both ways.
bool evaluate(const Query &q, Memo &memo, const uint32_t *o, const Level &l, PairScore &out, bool stop) {
  const FormHead h = form_head(o);
  const uint32_t na = h.n[0], nn = h.n[1], ng = h.n[2], nl = h.n[3], nu = h.n[4];
  const uint32_t *atoms = o + kFormHeadWords;
  const uint32_t *negs = atoms + na;
  const uint32_t *gts = negs + nn;
  const uint32_t *lts = gts + 2 * ng;
  const uint32_t *uvs = lts + 2 * nl;

  // The offer's handles the level holds, and whether one of them is
  // negated on the other side.
  uint32_t held_atoms = 0, held_negs = 0;
  uint32_t clash = 0;
  for (uint32_t i = 0; i < na; ++i) {
    uint32_t m = l.marks[atoms[i]];
    held_atoms += m & kAtomMark;
    clash |= m & kNegMark;
  }
  for (uint32_t i = 0; i < nn; ++i) {
    uint32_t m = l.marks[negs[i]];
    held_negs += (m & kNegMark) >> 1;
    clash |= m & kAtomMark;
  }

  // Each pair (the offer's filler, the level's filler on the same role) is
  // asked for up to three times below; the first answer is kept here.
  constexpr uint32_t kKept = 16;
  PairScore kept[kKept];
  uint32_t known = 0;
  auto pair_of = [&](uint32_t u, uint32_t filler) {
    if (u >= kKept) return filler_pair(q, memo, filler, *l.child[u]);
    if (!(known >> u & 1)) {
      kept[u] = filler_pair(q, memo, filler, *l.child[u]);
      known |= 1u << u;
    }
    return kept[u];
  };

  bool compatible;
  if (l.bottom) {
    compatible = h.flags & kFormBottom;
  } else {
    compatible = clash == 0;
    if (compatible && l.n[3])
      for (uint32_t i = 0; i < ng && compatible; ++i) compatible = l.lt[gts[2 * i]] >= gts[2 * i + 1];
    for (uint32_t i = 0; i < nl && compatible; ++i) compatible = l.gt[lts[2 * i]] <= lts[2 * i + 1];
    for (uint32_t i = 0; i < nu && compatible; ++i) {
      const uint32_t r = uvs[2 * i], u = l.uv[r];
      if (u == kNoFormId || (l.gt[r] == 0 && number_of(gts, ng, r, 0) == 0)) continue;
      compatible = pair_of(u, uvs[2 * i + 1]).compatible;
    }
  }
  out.compatible = compatible;
  if (!compatible && stop) return false;

  // What the offer misses of the level (the offer supplies).
  double p = 0.0;
  bool any = false;
  abduce_handles(na, l.n[0], held_atoms, p, any);
  abduce_handles(nn, l.n[1], held_negs, p, any);
  if (ng) {
    for (uint32_t j = 0; j < l.n[2]; ++j) {
      const uint32_t n = l.gts[2 * j + 1], a = number_of(gts, ng, l.gts[2 * j], 0);
      if (a >= n) continue;
      p += at_least_gap(n, a);
      any = true;
    }
  } else if (l.n[2]) {
    p += static_cast<double>(l.n[2]);
    any = true;
  }
  if (nl) {
    for (uint32_t j = 0; j < l.n[3]; ++j) {
      const uint32_t m = l.lts[2 * j + 1], b = number_of(lts, nl, l.lts[2 * j], MVR_UNBOUNDED);
      if (b <= m) continue;
      p += at_most_gap(m, b);
      any = true;
    }
  } else if (l.n[3]) {
    p += static_cast<double>(l.n[3]);
    any = true;
  }
  {
    const bool demanded = l.n[4] > 0, closes = h.flags & kFormZeroAtMost;
    if (nu || (demanded && closes)) {
      for (uint32_t u = 0; u < l.n[4]; ++u) {
        const uint32_t r = l.uv_roles[u];
        if (closes && number_of(lts, nl, r, MVR_UNBOUNDED) == 0) continue;
        const Level &c = *l.child[u];
        uint32_t filler = kNoFormId;
        for (uint32_t i = 0; i < nu; ++i)
          if (uvs[2 * i] == r) {
            filler = uvs[2 * i + 1];
            break;
          }
        if (filler != kNoFormId) {
          PairScore s = pair_of(u, filler);
          if (!s.missing_any) continue;
          p += s.missing;
          any = true;
        } else {
          p += c.max_penalty;
          if (c.constituents == 0) continue;
          any = true;
        }
      }
    } else if (demanded) {
      for (uint32_t u = 0; u < l.n[4]; ++u) p += l.child[u]->max_penalty;
      any = true;
    }
  }
  out.missing = p;
  out.missing_any = any;

  // What the offer adds to the level (the level supplies).
  p = 0.0;
  any = false;
  abduce_handles(l.n[0], na, held_atoms, p, any);
  abduce_handles(l.n[1], nn, held_negs, p, any);
  if (l.n[2]) {
    for (uint32_t i = 0; i < ng; ++i) {
      const uint32_t n = gts[2 * i + 1], a = l.gt[gts[2 * i]];
      if (a >= n) continue;
      p += at_least_gap(n, a);
      any = true;
    }
  } else if (ng) {
    p += static_cast<double>(ng);
    any = true;
  }
  if (l.n[3]) {
    for (uint32_t i = 0; i < nl; ++i) {
      const uint32_t m = lts[2 * i + 1], b = l.lt[lts[2 * i]];
      if (b <= m) continue;
      p += at_most_gap(m, b);
      any = true;
    }
  } else if (nl) {
    p += static_cast<double>(nl);
    any = true;
  }
  {
    const bool demanded = nu > 0, closes = l.zero_at_most;
    if (l.n[4] || (demanded && closes)) {
      for (uint32_t i = 0; i < nu; ++i) {
        const uint32_t r = uvs[2 * i], filler = uvs[2 * i + 1];
        if (closes && l.lt[r] == 0) continue;
        if (l.uv[r] != kNoFormId) {
          PairScore s = pair_of(l.uv[r], filler);
          if (!s.bonus_any) continue;
          p += s.bonus;
          any = true;
        } else {
          const FormHead fh = form_head(q.fillers + filler);
          p += form_max_penalty(fh);
          if (form_constituents(fh) == 0) continue;
          any = true;
        }
      }
    } else if (demanded) {
      for (uint32_t i = 0; i < nu; ++i) p += form_max_penalty(form_head(q.fillers + uvs[2 * i + 1]));
      any = true;
    }
  }
  out.bonus = p;
  out.bonus_any = any;
  return compatible;
}

}  // namespace

Query *compile(const OfferForms &f, const MvrSemDesc *request, MvrEntityPtr bottom) {
  void *room = mem_alloc(sizeof(Query));
  if (!room) return nullptr;
  auto *q = new (room) Query();
  q->fillers = f.records.data();
  q->names = f.name_count;
  q->roles = f.role_count;
  if (!(q->top = compile_level(*q, f, request, bottom))) {
    release(q);
    return nullptr;
  }
  return q;
}

bool usable(const Query &q) { return q.usable; }

void release(Query *q) {
  if (!q) return;
  for (void *p : q->blocks) mem_free(p);
  q->~Query();
  mem_free(q);
}

Memo *memo_alloc() { return static_cast<Memo *>(mem_calloc(1, sizeof(Memo))); }
void memo_free(Memo *memo) { mem_free(memo); }

void prefetch(const Query &q, const Memo &memo, const uint32_t *record) {
  const FormHead h = form_head(record);
  const uint32_t *uvs = form_array(record, 4);
  const Level &l = *q.top;
  for (uint32_t i = 0; i < h.n[4]; ++i) {
    const uint32_t u = l.uv[uvs[2 * i]], filler = uvs[2 * i + 1];
    __builtin_prefetch(q.fillers + filler);
    if (u != kNoFormId) __builtin_prefetch(&memo.slots[slot_of(filler, *l.child[u])]);
  }
}

bool score(const Query &q, Memo &memo, const uint32_t *record, double &missing, double &bonus) {
  PairScore s;
  if (!evaluate(q, memo, record, *q.top, s, true)) return false;
  missing = s.missing;
  bonus = s.bonus;
  return true;
}

}  // namespace mvr::compact
