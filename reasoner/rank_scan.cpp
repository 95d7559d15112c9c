// Scoring offers against a compiled request: compatibility, abduction, bonus
// and contraction penalties without building a description. Each function
// here follows one matchmaking service step by step (matchmaking/*.cpp) on
// "sides": a description as it is, or a level of the request less what a
// contraction took from it (a cut), so that the penalties come out bit for
// bit as the services add them up.
#include "reasoner/rank_scan.h"

#include "reasoner/rank_repair.h"
#include "reasoner/rank_request.h"

#include <initializer_list>
#include <new>

#include "containers/alloc.h"
#include "containers/buffer.h"
#include "description/sem_desc.h"
#include "kb/kb.h"
#include "kb/subsumers.h"
#include "reasoner/reasoner.h"

namespace mvr::scan {

namespace {

// A description as one operand of a matchmaking step: an offer's (level null),
// a level of the request as it is (cut null), or one with a cut. The
// component vectors are looked up once.
struct Side {
  // Indexed by kAtoms and kNegs directly. Null means the description has no such component, and
  // size_of then reads it as zero elements.
  const MvrEntityPtrVector *handles[2] = {nullptr, nullptr};
  const MvrCardinalityRoleVector *numbers[2] = {nullptr, nullptr};
  const MvrUniversalRoleVector *uvs = nullptr;
  // A cut is meaningful only together with its level: kept() takes the bit offsets from level, so
  // a cut without a level would dereference null.
  const Cut *cut = nullptr;
  const Level *level = nullptr;
};

// The components sit in the table in kind order, one entry per presence bit.
Side side_of(const MvrSemDesc *d) {
  Side s;
  const uint8_t bits = d->header;
  MvrSemDescComponent *c = d->components;
  // c moves only past components that are present, so these tests must stay in the table's order;
  // swapping two of them would bind a vector to the wrong kind.
  if (bits & kind_bit(DescKind::atoms)) s.handles[0] = &(c++)->handles;
  if (bits & kind_bit(DescKind::negs)) s.handles[1] = &(c++)->handles;
  if (bits & kind_bit(DescKind::gts)) s.numbers[0] = &(c++)->cardinalities;
  if (bits & kind_bit(DescKind::lts)) s.numbers[1] = &(c++)->cardinalities;
  if (bits & kind_bit(DescKind::uvs)) s.uvs = &c->universals;
  return s;
}

// The side only borrows the cut. Bits set in it after this call are seen through the side, which
// contract() and score() rely on.
Side side_of(const Level *l, const Cut *cut) {
  Side s;
  s.handles[0] = l->atoms;
  s.handles[1] = l->negs;
  s.numbers[0] = l->gts;
  s.numbers[1] = l->lts;
  s.uvs = l->uvs;
  s.cut = cut;
  s.level = l;
  return s;
}

inline const MvrEntityPtrVector *handles(const Side &s, Kind k) { return s.handles[k]; }
inline const MvrCardinalityRoleVector *numbers(const Side &s, Kind k) { return s.numbers[k - kGts]; }
inline const MvrUniversalRoleVector *universals(const Side &s) { return s.uvs; }
// i is the position in the uncut vector, so indices stay stable while constituents are given up. A
// side without a cut keeps everything.
inline bool kept(const Side &s, Kind k, uint32_t i) {
  return !s.cut || !test_bit(s.cut->removed, s.level->off[k] + i);
}

inline uint32_t size_of(const MvrEntityPtrVector *v) { return v ? v->count : 0; }

// Bits [off, off + n) of a bit row, n <= 64, as one word.
inline uint64_t bits_at(const uint64_t *row, uint32_t off, uint32_t n) {
  // Needed before the load: for an empty kind off may be the end of the row. With 64 constituents
  // and no universals, off is 64 while the row has one word.
  if (n == 0) return 0;
  uint64_t lo = row[off >> 6] >> (off & 63);
  // The field straddles two words. With off 60 and n 10, the first word gives 4 bits and the next
  // one is shifted left by 4. The condition implies off & 63 is not 0, so the shift stays below
  // 64.
  if ((off & 63) + n > 64) lo |= row[(off >> 6) + 1] << (64 - (off & 63));
  // Shifting a 64-bit one by 64 would be undefined, so a full word is returned without a mask.
  return n == 64 ? lo : lo & ((uint64_t{1} << n) - 1);
}
inline uint32_t size_of(const MvrCardinalityRoleVector *v) { return v ? v->count : 0; }
inline uint32_t size_of(const MvrUniversalRoleVector *v) { return v ? v->count : 0; }

uint32_t raw_count(const Side &s, Kind k) {
  switch (k) {
    case kAtoms:
    case kNegs: return size_of(handles(s, k));
    case kGts:
    case kLts: return size_of(numbers(s, k));
    default: return size_of(universals(s));
  }
}

// Up to 64 elements are counted by subtracting the removed bits of the kind's field; longer
// vectors are tested one by one because bits_at returns a single word.
uint32_t kept_count(const Side &s, Kind k) {
  uint32_t n = raw_count(s, k);
  if (!s.cut) return n;
  if (n <= 64) return n - static_cast<uint32_t>(__builtin_popcountll(bits_at(s.cut->removed, s.level->off[k], n)));
  uint32_t c = 0;
  for (uint32_t i = 0; i < n; ++i) c += kept(s, k, i);
  return c;
}

bool has_some(const Side &s, Kind k) { return s.cut ? kept_count(s, k) > 0 : raw_count(s, k) > 0; }

// On a level the hash table gives one position, and only that one is checked against the cut. This
// is right only if a handle occurs once per kind, which is why score() refuses requests that are
// not simple.
bool contains(const Side &s, Kind k, MvrEntityPtr h) {
  if (s.level) {
    uint32_t i = find_handle(*s.level, k, h);
    return i != MVR_NOT_FOUND && kept(s, k, i);
  }
  const MvrEntityPtrVector *v = handles(s, k);
  for (uint32_t i = 0; i < size_of(v); ++i)
    if (v->storage[i] == h && kept(s, k, i)) return true;
  return false;
}

// The number of the first kept record of role, or `absent`.
uint32_t number_of(const Side &s, Kind k, MvrEntityPtr role, uint32_t absent) {
  // Callers pass the value that means no restriction: 0 for at-least, MVR_UNBOUNDED for at-most. A
  // removed record therefore reads like one that was not there.
  const MvrCardinalityRoleVector *v = numbers(s, k);
  for (uint32_t i = 0; i < size_of(v); ++i)
    if (v->storage[i].role == role && kept(s, k, i)) return v->storage[i].cardinality;
  return absent;
}

Side filler_side(const Side &s, uint32_t u) {
  if (!s.level) return side_of(universals(s)->storage[u].filler);
  // The child's cut is used only under the replaced bit. Without that bit its rows may still hold
  // what an earlier offer left, since contract() clears a child only when it descends into it.
  const Cut *cut = s.cut && test_bit(s.cut->replaced, s.level->off[kUvs] + u) ? s.cut->child[u] : nullptr;
  return side_of(s.level->child[u], cut);
}

// The filler of the first kept universal record of role.
bool filler_of(const Side &s, MvrEntityPtr role, Side &out) {
  const MvrUniversalRoleVector *v = universals(s);
  for (uint32_t i = 0; i < size_of(v); ++i)
    if (v->storage[i].role == role && kept(s, kUvs, i)) {
      out = filler_side(s, i);
      return true;
    }
  return false;
}

// An at-most 0 leaves a role without successors, so whatever is demanded of that role's fillers
// holds vacuously; abduce_universals() uses this.
bool has_zero_at_most(const Side &s) {
  const MvrCardinalityRoleVector *v = numbers(s, kLts);
  for (uint32_t i = 0; i < size_of(v); ++i)
    if (v->storage[i].cardinality == 0 && kept(s, kLts, i)) return true;
  return false;
}

// Only the first kept atom is compared, so the bottom form is recognized only when bottom comes
// first among the atoms still kept.
bool is_bottom(const Side &s, MvrEntityPtr bottom) {
  const MvrEntityPtrVector *v = handles(s, kAtoms);
  for (uint32_t i = 0; i < size_of(v); ++i)
    if (kept(s, kAtoms, i)) return v->storage[i] == bottom;
  return false;
}

// Counts this level alone: a universal restriction is one constituent, whatever its filler holds,
// even if the filler is empty.
uint32_t constituents(const Side &s) {
  uint32_t c = 0;
  for (uint32_t k = kAtoms; k <= kUvs; ++k) c += kept_count(s, static_cast<Kind>(k));
  return c;
}

// Each atom, negation and number costs 1, and a universal costs what its filler costs, with
// nothing for itself. Two atoms, one at-least and a universal over three atoms give 3 + 3 = 6.
// Only an uncut level can use the stored value.
double max_penalty(const Side &s) {
  if (!s.cut && s.level) return s.level->max_penalty;
  uint64_t plain = static_cast<uint64_t>(kept_count(s, kAtoms)) + kept_count(s, kNegs) + kept_count(s, kGts) +
                   kept_count(s, kLts);
  double p = static_cast<double>(plain);
  const MvrUniversalRoleVector *v = universals(s);
  for (uint32_t i = 0; i < size_of(v); ++i)
    if (kept(s, kUvs, i)) p += max_penalty(filler_side(s, i));
  return p;
}

// ---- Compatibility (mvr_sem_desc_is_compatible) ----

bool negation_compatible(const Side &x, const Side &y) {
  // One direction only: x's atoms against y's negations. compatible() calls it both ways round.
  if (!has_some(y, kNegs)) return true;
  // Limited to an uncut x because a hit in the table is taken as a clash at once; with a cut, the
  // atom found might have been given up.
  if (x.level && !y.level && !x.cut) {
    // The request's atoms against an offer's negations: look the negations
    // up among the atoms.
    const MvrEntityPtrVector *negs = handles(y, kNegs);
    for (uint32_t i = 0; i < size_of(negs); ++i)
      if (find_handle(*x.level, kAtoms, negs->storage[i]) != MVR_NOT_FOUND) return false;
    return true;
  }
  const MvrEntityPtrVector *atoms = handles(x, kAtoms);
  for (uint32_t i = 0; i < size_of(atoms); ++i)
    if (kept(x, kAtoms, i) && contains(y, kNegs, atoms->storage[i])) return false;
  return true;
}

// An at-least in x clashes with a smaller at-most in y on the same role: at least 3 against at
// most 2 fails, at least 2 against at most 2 passes. The other direction is a second call.
bool cardinality_compatible(const Side &x, const Side &y) {
  if (!has_some(y, kLts)) return true;
  const MvrCardinalityRoleVector *gts = numbers(x, kGts);
  for (uint32_t i = 0; i < size_of(gts); ++i) {
    if (!kept(x, kGts, i)) continue;
    MvrCardinalityRole r = gts->storage[i];
    if (number_of(y, kLts, r.role, MVR_UNBOUNDED) < r.cardinality) return false;
  }
  return true;
}

bool compatible(const Side &a, const Side &b, MvrEntityPtr bottom);

bool fillers_compatible(const Side &a, const Side &b, MvrEntityPtr bottom) {
  if (!has_some(a, kUvs)) return true;
  const MvrUniversalRoleVector *v = universals(b);
  for (uint32_t i = 0; i < size_of(v); ++i) {
    if (!kept(b, kUvs, i)) continue;
    MvrEntityPtr role = v->storage[i].role;
    // Contradicting fillers hurt only if the role must have a successor. Without an at-least on
    // either side both restrictions can hold with no successor at all, so the pair is skipped.
    if (number_of(b, kGts, role, 0) == 0 && number_of(a, kGts, role, 0) == 0) continue;
    Side af;
    if (filler_of(a, role, af) && !compatible(af, filler_side(b, i), bottom)) return false;
  }
  return true;
}

bool compatible(const Side &a, const Side &b, MvrEntityPtr bottom) {
  // Only b is tested for bottom here, so the order of the arguments matters: a bottom b fits
  // nothing but a bottom a.
  if (is_bottom(b, bottom)) return is_bottom(a, bottom);
  return negation_compatible(a, b) && negation_compatible(b, a) && cardinality_compatible(a, b) &&
         cardinality_compatible(b, a) && fillers_compatible(a, b, bottom);
}

// ---- Abduction penalty (mvr_sem_desc_abduce) ----

struct Abduced {
  // The flag below cannot be derived from this number: a missing universal with an empty filler
  // can make the hypothesis non-empty while adding 0.
  double penalty;
  bool any;  // the hypothesis would hold a constituent
};

// How many of d's kept handles of kind k s lacks.
// The scoring thread's memo of which handles of a request level an offer's
// vector holds (see missing_handles), valid for the offer being scored.
thread_local Held *t_held = nullptr;
// score() raises this once per offer, so memo entries of earlier offers go stale without being
// cleared. The count is per thread and comparable only with entries the same thread wrote.
thread_local uint64_t t_offer = 0;

// One bit per kept handle, for n up to 64. With n 5 and the second handle removed the result is
// binary 11101.
uint64_t keep_mask(const Side &side, Kind k, uint32_t n) {
  uint64_t keep = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
  if (side.cut) keep &= ~bits_at(side.cut->removed, side.level->off[k], n);
  return keep;
}

uint32_t missing_handles(const Side &s, const Side &d, Kind k) {
  const MvrEntityPtrVector *v = handles(d, k);
  const uint32_t n = size_of(v);
  // The bit set needs one bit per handle of the level, hence the limit of 64; larger levels take
  // the general loop at the end.
  if (d.level && !s.level && n <= 64) {
    // A level of the request against an offer: the request's handles the
    // offer holds, found through the level's table, as a bit set, kept for
    // the other direction of the same pair.
    const MvrEntityPtrVector *supplied = handles(s, k);
    uint64_t held = 0;
    for (uint32_t i = 0; i < size_of(supplied); ++i) {
      uint32_t at = find_handle(*d.level, k, supplied->storage[i]);
      if (at != MVR_NOT_FOUND) held |= uint64_t{1} << at;
    }
    // The set is stored before the cut is applied, and each reader applies its own keep_mask. An
    // entry found for the uncut level thus stays valid after contraction of the same offer.
    if (t_held && supplied) t_held[2 * d.level->index + k] = Held{t_offer, supplied, held};
    return static_cast<uint32_t>(__builtin_popcountll(keep_mask(d, k, n) & ~held));
  }
  uint32_t missing = 0;
  if (s.level && !d.level) {
    // An offer's handles against a level of the request: the offer's handles
    // the level does not keep. Each handle is held once at most, so with the
    // bit set of the other direction that is a count.
    const Level &l = *s.level;
    if (t_held && s.level->n[k] <= 64) {
      const Held &h = t_held[2 * l.index + k];
      // The vector's address is compared as well as the offer, so that an entry made for another
      // part of the same offer is not taken for this one.
      if (h.offer == t_offer && h.handles == v)
        return n - static_cast<uint32_t>(__builtin_popcountll(keep_mask(s, k, s.level->n[k]) & h.bits));
    }
    // Without a usable memo each handle is probed in the level's table; one found there but
    // removed by the cut counts as missing too.
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t at = find_handle(l, k, v->storage[i]);
      missing += at == MVR_NOT_FOUND || (s.cut && test_bit(s.cut->removed, l.off[k] + at));
    }
    return missing;
  }
  // Reached when both sides are plain descriptions, as in abduction_penalty(), or when the
  // demanded level has more than 64 handles.
  for (uint32_t i = 0; i < n; ++i)
    if (kept(d, k, i) && !contains(s, k, v->storage[i])) ++missing;
  return missing;
}

// When the supply keeps no handle of this kind, all the demanded ones are missing and no lookup is
// needed. That includes a supply level whose cut removed them all.
void abduce_handles(const Side &s, const Side &d, Kind k, Abduced &h) {
  if (has_some(s, k)) {
    uint32_t missing = missing_handles(s, d, k);
    h.penalty += static_cast<double>(missing);
    h.any |= missing > 0;
  } else if (uint32_t n = kept_count(d, k)) {
    h.penalty += static_cast<double>(n);
    h.any = true;
  }
}

// Numbers of kind k (at-least or at-most): a demanded number the supply does
// not meet costs the fraction it misses by; without any number of the kind in
// the supply, each demanded one costs 1, added at once.
void abduce_numbers(const Side &s, const Side &d, Kind k, Abduced &h) {
  if (has_some(s, k)) {
    const MvrCardinalityRoleVector *v = numbers(d, k);
    for (uint32_t i = 0; i < size_of(v); ++i) {
      if (!kept(d, k, i)) continue;
      MvrCardinalityRole r = v->storage[i];
      if (k == kGts) {
        uint32_t a = number_of(s, kGts, r.role, 0);
        if (a >= r.cardinality) continue;
        // At least 4 demanded and at least 1 supplied costs (4 - 1) / 4 = 0.75. With no number for
        // the role, a is 0 and the cost is 1.
        h.penalty += static_cast<double>(r.cardinality - a) / static_cast<double>(r.cardinality);
      } else {
        uint32_t b = number_of(s, kLts, r.role, MVR_UNBOUNDED);
        if (b <= r.cardinality) continue;
        // Here the supply's number is the divisor: at most 2 demanded and at most 5 supplied costs
        // (5 - 2) / 5 = 0.6. A role without a limit costs a full 1 and is kept out of the
        // division.
        h.penalty += b == MVR_UNBOUNDED ? 1.0 : static_cast<double>(b - r.cardinality) / static_cast<double>(b);
      }
      h.any = true;
    }
  } else if (uint32_t n = kept_count(d, k)) {
    // One addition of n, not n additions of 1: the sum may already hold fractions, and the
    // rounding can depend on how it is built up.
    h.penalty += static_cast<double>(n);
    h.any = true;
  }
}

Abduced abduce(const Side &s, const Side &d);

void abduce_universals(const Side &s, const Side &d, Abduced &h) {
  const MvrUniversalRoleVector *v = universals(d);
  const bool demanded = has_some(d, kUvs);
  const bool closes_roles = has_zero_at_most(s);
  // A supply without universals still takes the detailed path if it has an at-most 0, since that
  // can satisfy some of the demanded restrictions.
  if (has_some(s, kUvs) || (demanded && closes_roles)) {
    for (uint32_t i = 0; i < size_of(v); ++i) {
      if (!kept(d, kUvs, i)) continue;
      MvrEntityPtr role = v->storage[i].role;
      // The supply rules out successors for this role, so the demanded filler is met and costs
      // nothing.
      if (closes_roles && number_of(s, kLts, role, MVR_UNBOUNDED) == 0) continue;
      Side demand = filler_side(d, i);
      Side supplied;
      if (filler_of(s, role, supplied)) {
        Abduced sub = abduce(supplied, demand);
        // An empty sub-hypothesis means the supplied filler already covers the demand, so it must
        // not mark this level as having something missing.
        if (!sub.any) continue;
        h.penalty += sub.penalty;
        h.any = true;
      } else {
        h.penalty += max_penalty(demand);
        // A restriction to an empty filler demands nothing, so it leaves the flag alone.
        if (constituents(demand) == 0) continue;
        h.any = true;
      }
    }
  } else if (demanded) {
    // The supply has neither universals nor a closed role, so each kept restriction costs its
    // filler's maximum. Unlike the branch above, this sets the flag even when the fillers are
    // empty.
    for (uint32_t i = 0; i < size_of(v); ++i)
      if (kept(d, kUvs, i)) h.penalty += max_penalty(filler_side(d, i));
    h.any = true;
  }
}

// The passes share one running sum, so their order is part of the result: adding the fractions in
// another order could change the last bits of the penalty.
Abduced abduce(const Side &s, const Side &d) {
  Abduced h{0.0, false};
  abduce_handles(s, d, kAtoms, h);
  abduce_handles(s, d, kNegs, h);
  abduce_numbers(s, d, kGts, h);
  abduce_numbers(s, d, kLts, h);
  abduce_universals(s, d, h);
  return h;
}

// ---- Contraction (mvr_sem_desc_contract's five passes) ----

void or_row(uint64_t *into, const uint64_t *row, uint32_t words) {
  for (uint32_t w = 0; w < words; ++w) into[w] |= row[w];
}

uint32_t index_of_uv(const Level &l, MvrEntityPtr role) {
  for (uint32_t u = 0; u < l.n[kUvs]; ++u)
    if (l.uvs->storage[u].role == role) return u;
  return MVR_NOT_FOUND;
}

// Contracts level l of the request against supply s into cut c; returns the
// penalty.
double contract(const Side &s, const Level &l, Cut &c) {
  // Clears this level's rows only. A child's rows are cleared when pass 5 descends into it, and
  // until then the replaced bit keeps them from being read.
  for (uint32_t w = 0; w < l.words; ++w) c.removed[w] = c.replaced[w] = 0;
  c.changed = false;
  // k looks at c while it is being filled, so later passes see what earlier ones gave up.
  const Side k = side_of(&l, &c);
  double p = 0.0;
  // The loop does not skip atoms already removed through another one's row. If the supply negates
  // A and B, and A subsumes B, both are charged and p grows by 2; if it negates only A, B goes
  // with it for a total of 1.
  if (has_some(s, kNegs) && l.n[kAtoms] > 0)
    for (uint32_t i = 0; i < l.n[kAtoms]; ++i) {
      if (!contains(s, kNegs, l.atoms->storage[i])) continue;
      set_bit(c.removed, i);
      or_row(c.removed, l.below + static_cast<size_t>(i) * l.words, l.words);
      c.changed = true;
      p += 1.0;
    }
  // A negation is given up alone; no other constituent is removed along with it.
  if (has_some(s, kAtoms))
    for (uint32_t i = 0; i < l.n[kNegs]; ++i) {
      if (!contains(s, kAtoms, l.negs->storage[i])) continue;
      set_bit(c.removed, l.off[kNegs] + i);
      c.changed = true;
      p += 1.0;
    }
  if (has_some(s, kLts))
    for (uint32_t i = 0; i < l.n[kGts]; ++i) {
      MvrCardinalityRole r = l.gts->storage[i];
      uint32_t m = number_of(s, kLts, r.role, MVR_UNBOUNDED);
      if (m >= r.cardinality) continue;
      set_bit(c.removed, l.off[kGts] + i);
      // Atoms whose normal form implies the at-least go with it, since unfolding them would bring
      // the restriction back. They add nothing to the penalty, which is the numeric gap alone: at
      // least 4 against at most 1 costs 0.75.
      or_row(c.removed, l.gt_implied + static_cast<size_t>(i) * l.words, l.words);
      c.changed = true;
      p += static_cast<double>(r.cardinality - m) / static_cast<double>(r.cardinality);
    }
  if (has_some(s, kGts))
    for (uint32_t i = 0; i < l.n[kLts]; ++i) {
      MvrCardinalityRole r = l.lts->storage[i];
      uint32_t n = number_of(s, kGts, r.role, 0);
      if (n <= r.cardinality) continue;
      set_bit(c.removed, l.off[kLts] + i);
      or_row(c.removed, l.lt_implied + static_cast<size_t>(i) * l.words, l.words);
      c.changed = true;
      // At most 0 and a universal restriction to bottom say the same about a role. Leaving the
      // latter would keep the clash with the supply's at-least, so both go under one charge.
      if (r.cardinality == 0) {
        uint32_t u = index_of_uv(l, r.role);
        if (u != MVR_NOT_FOUND && l.uv_bottom[u]) set_bit(c.removed, l.off[kUvs] + u);
      }
      p += static_cast<double>(n - r.cardinality) / static_cast<double>(n);
    }
  if (has_some(s, kUvs))
    for (uint32_t u = 0; u < l.n[kUvs]; ++u) {
      MvrEntityPtr role = l.uvs->storage[u].role;
      Side fs;
      if (!filler_of(s, role, fs)) continue;
      // Asked through k, after passes 3 and 4: an at-least the request has just given up no longer
      // forces a successor, and the fillers then need no contraction unless the supply forces one.
      if (number_of(k, kGts, role, 0) == 0 && number_of(s, kGts, role, 0) == 0) continue;
      // Pass 4 may have dropped this restriction already; contracting its filler would charge for
      // it again.
      if (test_bit(c.removed, l.off[kUvs] + u)) continue;
      Cut &inner = *c.child[u];
      double q = contract(fs, *l.child[u], inner);
      if (!inner.changed) continue;
      // A filler with nothing left makes the whole restriction go; otherwise the restriction stays
      // and reads its filler through the child's cut. At most one of the two bits is set for a
      // universal.
      set_bit(constituents(side_of(inner.level, &inner)) == 0 ? c.removed : c.replaced,
              l.off[kUvs] + u);
      c.changed = true;
      p += q;
    }
  return p;
}

// Structural subsumption of d by c (mvr_sem_desc_subsumes), c a normal form
// as it is.
bool subsumes(const Side &c, const Side &d, MvrEntityPtr bottom) {
  if (is_bottom(d, bottom)) return true;
  for (Kind k : {kAtoms, kNegs}) {
    const MvrEntityPtrVector *v = handles(c, k);
    const uint32_t nd = kept_count(d, k);
    // With handles held once each, c cannot be contained in a d that keeps fewer of them, so the
    // count settles it before any lookup.
    if (size_of(v) > nd) return false;
    if (nd == 0) continue;
    for (uint32_t i = 0; i < size_of(v); ++i)
      if (!contains(d, k, v->storage[i])) return false;
  }
  const MvrCardinalityRoleVector *gts = numbers(c, kGts);
  if (size_of(gts) > kept_count(d, kGts)) return false;
  for (uint32_t i = 0; i < size_of(gts); ++i)
    if (number_of(d, kGts, gts->storage[i].role, 0) < gts->storage[i].cardinality) return false;
  const MvrCardinalityRoleVector *lts = numbers(c, kLts);
  const uint32_t d_lts = kept_count(d, kLts);
  if (size_of(lts) > d_lts) return false;
  for (uint32_t i = 0; i < size_of(lts); ++i)
    if (number_of(d, kLts, lts->storage[i].role, MVR_UNBOUNDED) > lts->storage[i].cardinality) return false;
  const MvrUniversalRoleVector *uvs = universals(c);
  // An at-most 0 in d can stand in for a universal that c asks for, so d's at-most records count
  // towards the bound. The sum is taken in 64 bits so that it cannot wrap.
  if (size_of(uvs) > uint64_t{kept_count(d, kUvs)} + d_lts) return false;
  for (uint32_t i = 0; i < size_of(uvs); ++i) {
    MvrEntityPtr role = uvs->storage[i].role;
    if (number_of(d, kLts, role, MVR_UNBOUNDED) == 0) continue;
    Side filler;
    if (!filler_of(d, role, filler) || !subsumes(side_of(uvs->storage[i].filler), filler, bottom)) return false;
  }
  return true;
}

// Contraction's test that what it keeps needs no repair: every kept name's
// normal form is known to hold in K without unfolding K again. False when
// that is not known here (the services then decide).
bool closed_beside(const Level &l, const Cut *c, MvrEntityPtr bottom) {
  // With nothing given up, the answer was computed when the request was compiled.
  if (!c || !c->changed) return l.self_closed;
  // A level that was not unfolded need not spell out what its names imply, so the touch rows say
  // nothing about what the cut broke.
  if (!l.unfolded) return false;
  const Side k = side_of(&l, c);
  for (uint32_t i = 0; i < l.n[kAtoms]; ++i) {
    if (test_bit(c->removed, i) || !l.normal_form[i]) continue;
    if (l.name_flags[i] & kBottomName) return false;
    // A name on a told cycle is tested whatever the cut took. Other names are tested only if their
    // normal form touches a removed or replaced constituent; the rest hold as they did before the
    // cut.
    bool test = l.name_flags[i] & kCyclicName;
    const uint64_t *touch = l.touch + static_cast<size_t>(i) * l.words;
    for (uint32_t w = 0; w < l.words && !test; ++w) test = touch[w] & (c->removed[w] | c->replaced[w]);
    if (test && !subsumes(side_of(l.normal_form[i]), k, bottom)) return false;
  }
  for (uint32_t u = 0; u < l.n[kUvs]; ++u) {
    // A restriction that is gone has no filler left to check. One that was not replaced passes a
    // null cut and so gets its child's stored answer.
    if (test_bit(c->removed, l.off[kUvs] + u)) continue;
    const Cut *inner = test_bit(c->replaced, l.off[kUvs] + u) ? c->child[u] : nullptr;
    if (!closed_beside(*l.child[u], inner, bottom)) return false;
  }
  return true;
}

// ---- Compiling the request ----

bool unique_handles(const MvrEntityPtrVector *v) {
  // Quadratic, but run once per level when compiling. A duplicate would make the single position
  // returned by find_handle ambiguous under a cut.
  for (uint32_t i = 0; i < size_of(v); ++i)
    for (uint32_t j = 0; j < i; ++j)
      if (v->storage[i] == v->storage[j]) return false;
  return true;
}

template <class V>
bool unique_roles(const V *v) {
  for (uint32_t i = 0; i < size_of(v); ++i)
    for (uint32_t j = 0; j < i; ++j)
      if (v->storage[i].role == v->storage[j].role) return false;
  return true;
}

}  // namespace

bool closed(MvrKb *kb, const MvrSemDesc *x) {
  const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(x);
  // A name with a null normal form adds no condition. The others must subsume x itself, and the
  // loop below tests each filler against its own names.
  for (uint32_t i = 0; i < size_of(atoms); ++i) {
    const MvrSemDesc *nf = mvr_kb_normalized_concept(kb, atoms->storage[i]);
    if (nf && !mvr_sem_desc_subsumes(nf, x, kb->vocabulary.bottom)) return false;
  }
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(x);
  for (uint32_t i = 0; i < size_of(uvs); ++i)
    if (!closed(kb, uvs->storage[i].filler)) return false;
  return true;
}

namespace {

Level *compile_level(Request &q, MvrReasoner *r, const MvrSemDesc *d) {
  // Allocations belong to q.blocks, so the early returns free nothing and leave that to release().
  // The memory comes zeroed, which the empty hash slots, clear bit rows and unset flags below
  // depend on.
  auto *l = q.array<Level>(1);
  if (!l) return nullptr;
  MvrKb *kb = q.kb;
  const MvrEntityPtr bottom = q.bottom;
  l->d = d;
  l->atoms = mvr_sem_desc_get_atoms(d);
  l->negs = mvr_sem_desc_get_negs(d);
  l->gts = mvr_sem_desc_get_gts(d);
  l->lts = mvr_sem_desc_get_lts(d);
  l->uvs = mvr_sem_desc_get_uvs(d);
  l->n[kAtoms] = size_of(l->atoms);
  l->n[kNegs] = size_of(l->negs);
  l->n[kGts] = size_of(l->gts);
  l->n[kLts] = size_of(l->lts);
  l->n[kUvs] = size_of(l->uvs);
  if (!unique_handles(l->atoms) || !unique_handles(l->negs) || !unique_roles(l->gts) || !unique_roles(l->lts) ||
      !unique_roles(l->uvs))
    q.simple = false;
  // The kinds lie end to end in one bit row. Two atoms, one negation and three at-least records
  // give offsets 0, 2, 3, 6 and 6. Atoms start at 0, so an atom's position is its bit.
  uint32_t total = 0;
  for (uint32_t k = 0; k < 5; ++k) {
    l->off[k] = total;
    total += l->n[k];
  }
  l->words = (total + 63) / 64;
  // The index and the range in the child table are claimed before the recursion below, so a
  // level's children stay contiguous and descendants cannot take the same entries.
  l->index = q.levels++;
  l->uv_base = q.uvs;
  q.uvs += l->n[kUvs];
  q.words += l->words;
  const uint32_t na = l->n[kAtoms], w = l->words;
  l->normal_form = q.array<const MvrSemDesc *>(na);
  l->name_flags = q.array<uint8_t>(na);
  l->below = q.array<uint64_t>(static_cast<size_t>(na) * w);
  l->touch = q.array<uint64_t>(static_cast<size_t>(na) * w);
  l->gt_implied = q.array<uint64_t>(static_cast<size_t>(l->n[kGts]) * w);
  l->lt_implied = q.array<uint64_t>(static_cast<size_t>(l->n[kLts]) * w);
  l->uv_bottom = q.array<uint8_t>(l->n[kUvs]);
  l->child = q.array<Level *>(l->n[kUvs]);
  for (uint32_t k = kAtoms; k <= kNegs; ++k) {
    // A power of two, so that slot_mask works, and at least twice the handles: 3 handles give 8
    // slots. At least one slot stays empty, which is what ends the probing in find_handle for an
    // absent handle.
    uint32_t size = 2;
    while (size < 2 * l->n[k]) size *= 2;
    l->slots[k] = q.array<uint32_t>(size);
    l->slot_mask[k] = size - 1;
    if (!l->slots[k]) return nullptr;
    const MvrEntityPtrVector *v = k == kAtoms ? l->atoms : l->negs;
    for (uint32_t i = 0; i < l->n[k]; ++i) {
      uint32_t at = slot_of(v->storage[i], size - 1);
      while (l->slots[k][at]) at = (at + 1) & (size - 1);
      l->slots[k][at] = i + 1;
    }
  }
  if (!l->normal_form || !l->name_flags || !l->below || !l->touch || !l->gt_implied || !l->lt_implied ||
      !l->uv_bottom || !l->child)
    return nullptr;

  // All normal forms are fetched before the next loop, which compares each atom with those after
  // it as well as those before.
  for (uint32_t i = 0; i < na; ++i) {
    MvrEntityPtr a = l->atoms->storage[i];
    const MvrSemDesc *nf = mvr_kb_normalized_concept(kb, a);
    l->normal_form[i] = nf;
    if (!nf) continue;
    const MvrConceptEntry *entry = mvr_kb_find_concept(kb, a);
    if (entry && (entry->subsumers.flags & kCycle)) l->name_flags[i] |= kCyclicName;
    if (mvr_sem_desc_is_bottom(nf, bottom)) l->name_flags[i] |= kBottomName;
  }
  for (uint32_t i = 0; i < na; ++i) {
    // Pass 1 asks the reasoner's subsumption with the clashing atom's form
    // (a stand-in for a name that is not a concept).
    ServiceForm subsumer = ServiceForm::of_concept(kb, l->atoms->storage[i]);
    if (!subsumer.form) return nullptr;
    uint64_t *row = l->below + static_cast<size_t>(i) * w;
    for (uint32_t j = 0; j < na; ++j)
      if (l->normal_form[j] && mvr_sem_desc_subsumes(subsumer.form, l->normal_form[j], bottom)) set_bit(row, j);
    const MvrSemDesc *nf = l->normal_form[i];
    if (!nf) continue;
    // Numbers and universals are matched by role alone, not by value. That can mark more than the
    // normal form needs, which only costs closed_beside() a full subsumption test.
    uint64_t *touch = l->touch + static_cast<size_t>(i) * w;
    for (uint32_t j = 0; j < na; ++j)
      if (mvr_sem_desc_has_atom(nf, l->atoms->storage[j])) set_bit(touch, j);
    for (uint32_t j = 0; j < l->n[kNegs]; ++j)
      if (mvr_sem_desc_has_neg(nf, l->negs->storage[j])) set_bit(touch, l->off[kNegs] + j);
    for (uint32_t j = 0; j < l->n[kGts]; ++j)
      if (mvr_sem_desc_get_gt_card(nf, l->gts->storage[j].role) != 0) set_bit(touch, l->off[kGts] + j);
    for (uint32_t j = 0; j < l->n[kLts]; ++j)
      if (mvr_sem_desc_get_lt_card(nf, l->lts->storage[j].role) != MVR_UNBOUNDED) set_bit(touch, l->off[kLts] + j);
    for (uint32_t j = 0; j < l->n[kUvs]; ++j)
      if (mvr_sem_desc_get_uv_filler(nf, l->uvs->storage[j].role)) set_bit(touch, l->off[kUvs] + j);
  }
  // Bit j is set directly, without an offset, because the rows name atoms and contract() merges
  // them straight into the removed row.
  for (uint32_t g = 0; g < l->n[kGts]; ++g)
    for (uint32_t j = 0; j < na; ++j)
      if (l->normal_form[j] && mvr_gt_role_subsumes_sem_desc(l->gts->storage[g], l->normal_form[j]))
        set_bit(l->gt_implied + static_cast<size_t>(g) * w, j);
  for (uint32_t g = 0; g < l->n[kLts]; ++g)
    for (uint32_t j = 0; j < na; ++j)
      if (l->normal_form[j] && mvr_lt_role_subsumes_sem_desc(l->lts->storage[g], l->normal_form[j]))
        set_bit(l->lt_implied + static_cast<size_t>(g) * w, j);
  for (uint32_t u = 0; u < l->n[kUvs]; ++u) {
    const MvrSemDesc *f = l->uvs->storage[u].filler;
    l->uv_bottom[u] = mvr_sem_desc_is_bottom(f, bottom);
    l->child[u] = compile_level(q, r, f);
    if (!l->child[u]) return nullptr;
  }
  l->max_penalty = mvr_sem_desc_abduction_max_penalty(d);
  l->unfolded = mvr_sem_desc_is_unfolded(d);
  // closed_beside(d, d, nothing given up), as contraction computes it.
  if (!l->unfolded) {
    // Without the unfolded mark each name, at this level and below, is tested by subsumption.
    l->self_closed = closed(kb, d);
  } else {
    // In an unfolded level names count as holding, with two exceptions: a bottom form rules the
    // level out, and a cyclic name has to pass the subsumption test.
    l->self_closed = true;
    for (uint32_t i = 0; i < na && l->self_closed; ++i) {
      if (!l->normal_form[i]) continue;
      if ((l->name_flags[i] & kBottomName) ||
          ((l->name_flags[i] & kCyclicName) && !mvr_sem_desc_subsumes(l->normal_form[i], d, bottom)))
        l->self_closed = false;
    }
    for (uint32_t u = 0; u < l->n[kUvs] && l->self_closed; ++u) l->self_closed = l->child[u]->self_closed;
  }
  return l;
}

}  // namespace

Request *compile(MvrReasoner *reasoner, const MvrSemDesc *request) {
  void *room = mem_alloc(sizeof(Request));
  if (!room) return nullptr;
  // Built in place because Request has default member values and a Buffer; release() therefore
  // calls the destructor by hand before freeing the room.
  auto *q = new (room) Request();
  q->kb = reasoner->kb;
  q->bottom = reasoner->kb->vocabulary.bottom;
  q->clash_free = mvr_kb_is_clash_free(reasoner->kb);
  q->trust_closed = !(reasoner->kb->flags & kKbTopDescription);
  {
    // A name whose normal form passed the size limit fails contraction; the
    // scan then leaves every incompatible offer to the services, which
    // report it.
    RequestScope scope(reasoner->kb);
    // The scope must surround this call, since the normal forms are requested in here and its
    // failure flag is read right after.
    q->top = compile_level(*q, reasoner, request);
    q->contraction_fails = scope.failed();
  }
  // A request without a repair is still a success here; only a failed allocation or form ends the
  // compilation. release() also copes with a partly built request.
  if (!q->top || !compile_repair(reasoner, *q)) {
    release(q);
    return nullptr;
  }
  return q;
}

void release(Request *request) {
  if (!request) return;
  // The blocks go first, because the destructor takes down the Buffer that lists them.
  for (void *p : request->blocks) mem_free(p);
  request->~Request();
  mem_free(request);
}

namespace {

// bits is passed by reference and advances by two rows per level, so the recursion hands out
// disjoint rows that add up to the 2 * q->words allotted in cuts_alloc().
void lay_out(const Level &l, Cuts &c, uint64_t *&bits) {
  Cut &cut = c.cuts[l.index];
  cut.level = &l;
  cut.removed = bits;
  cut.replaced = bits + l.words;
  bits += 2 * l.words;
  cut.child = c.children + l.uv_base;
  cut.changed = false;
  for (uint32_t u = 0; u < l.n[kUvs]; ++u) {
    cut.child[u] = &c.cuts[l.child[u]->index];
    lay_out(*l.child[u], c, bits);
  }
}

}  // namespace

Cuts *cuts_alloc(const Request *q) {
  // One block holds, in order, the Cuts, two Held per level, the Cut of each level, the child
  // pointers and the bit rows. A change to this sum has to be matched in the offsets below.
  size_t bytes = sizeof(Cuts) + sizeof(Held) * 2 * q->levels + sizeof(Cut) * q->levels + sizeof(Cut *) * q->uvs +
                 sizeof(uint64_t) * 2 * q->words;
  auto *block = static_cast<unsigned char *>(mem_calloc(1, bytes));
  if (!block) return nullptr;
  auto *c = reinterpret_cast<Cuts *>(block);
  c->held = reinterpret_cast<Held *>(block + sizeof(Cuts));
  // From here block is shifted by the size of the Held table, which is why the offsets below still
  // start with sizeof(Cuts). c keeps the real start of the allocation, the only address that may
  // be freed.
  block += sizeof(Held) * 2 * q->levels;
  c->cuts = reinterpret_cast<Cut *>(block + sizeof(Cuts));
  c->children = reinterpret_cast<Cut **>(block + sizeof(Cuts) + sizeof(Cut) * q->levels);
  c->bits = reinterpret_cast<uint64_t *>(block + sizeof(Cuts) + sizeof(Cut) * q->levels + sizeof(Cut *) * q->uvs);
  uint64_t *bits = c->bits;
  lay_out(*q->top, *c, bits);
  if (q->repair && !(c->overlay = overlay_alloc(*q))) {
    mem_free(c);
    return nullptr;
  }
  return c;
}

void cuts_free(Cuts *cuts) {
  if (!cuts) return;
  // The overlay is an allocation of its own, and its pointer lives in the block freed next, so it
  // has to go first.
  overlay_free(cuts->overlay);
  mem_free(cuts);
}

// incompatible tells that the caller already knows the offer does not fit, which skips the first
// test. A false result means the services must score the offer, and out is then not filled in.
bool score(const Request &q, Cuts &cuts, const MvrSemDesc *offer, Penalties &out, bool incompatible) {
  if (!q.simple) return false;
  t_held = cuts.held;
  // Raised before any abduction for this offer. It starts at 0, like the zeroed Held entries, so
  // the increment also keeps untouched entries from matching.
  ++t_offer;
  const Side s = side_of(offer);
  const Side d = side_of(q.top, nullptr);
  if (!incompatible && compatible(s, d, q.bottom)) {
    out.status = MVR_RANK_COMPATIBLE;
    out.give_up = 0.0;
    // This call goes first because it can record which of the request's handles the offer holds;
    // the bonus below, the same pair the other way round, reads that record instead of probing
    // again.
    out.missing = abduce(s, d).penalty;
    out.bonus = abduce(d, s).penalty;
    return true;
  }
  if (q.contraction_fails) return false;
  Cut &top = cuts.cuts[q.top->index];
  double given_up = contract(s, *q.top, top);
  // A view of the live cut: what repair() gives up in addition is seen by the two abductions at
  // the end without building k again.
  const Side k = side_of(q.top, &top);
  // Contraction repairs K against the terminology unless nothing was given
  // up, the terminology cannot clash, or K is compatible with S and closed.
  if (top.changed && !q.clash_free &&
      (!q.trust_closed || !compatible(s, k, q.bottom) || !closed_beside(*q.top, &top, q.bottom)) &&
      !repair(q, cuts, offer))
    return false;
  out.status = MVR_RANK_INCOMPATIBLE;
  // The penalty of the five passes, taken before repair(). What the repair removes adds nothing
  // here, but it does change missing and bonus.
  out.give_up = given_up;
  out.missing = abduce(s, k).penalty;
  out.bonus = abduce(k, s).penalty;
  return true;
}

double abduction_penalty(const MvrSemDesc *supply, const MvrSemDesc *demand) {
  // Neither side has a level, so no table, cut or memo is used and no compiled request is needed.
  return abduce(side_of(supply), side_of(demand)).penalty;
}

}  // namespace mvr::scan
