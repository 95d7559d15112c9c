// Concept contraction: what a demand D must give up (G) so that what it
// keeps (K) is compatible with a supply S, with a penalty for what goes.
//
// Five passes, each over D's own components (K loses constituents as they
// go, so iterating K would skip some): demanded atoms the supply negates,
// with every kept atom the terminology places below them; demanded negated
// atoms the supply asserts; demanded at-least numbers above the supply's
// at-most; demanded at-most numbers below the supply's at-least, each with
// the kept atoms whose definitions imply the number; and, where a successor
// must exist, the contraction of each universal filler. The penalty is added
// up in exactly this order, so it is reproducible bit for bit.
//
// A demanded atom that is not a concept of the knowledge base is neither
// placed below another atom nor taken to imply any restriction.
//
// The passes compare K with S structurally, but a name K keeps still means
// its whole definition: A with A <= !N is kept against a supply N once !N has
// gone, and brings !N back as soon as K meets the terminology. So when the
// passes gave something up, K and S are conjoined, unfolded and normalized
// against the knowledge base; when that conjunction is unsatisfiable, K
// gives up more (see KeepCompatible below). Otherwise the result of the
// passes stands unchanged.
#include <utility>

#include "containers/alloc.h"
#include "containers/vector.h"
#include "description/sem_desc.h"
#include "kb/kb.h"
#include "kb/unfold.h"
#include "matchmaking/handle_summary.h"
#include "reasoner/reasoner.h"
#include "matchmaking/matchmaking.h"

namespace {

using mvr::count_of;
using mvr::has_some;

struct Contraction {
  MvrReasoner *reasoner;
  MvrKb *kb;
  MvrSemDesc *keep;
  MvrSemDesc *give_up;
  double penalty = 0.0;

  // Moves from K to G, scanning K's atoms from the last to the first, every
  // atom that is a concept of the knowledge base and for whose normal form
  // `goes` holds. Removal drops the component with its last atom, so the
  // vector is fetched again after each one.
  template <class Goes>
  void give_up_atoms(Goes goes) {
    const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(keep);
    for (uint32_t j = count_of(atoms); j-- > 0;) {
      MvrEntityPtr b = atoms->storage[j];
      const MvrSemDesc *normal_form = mvr_kb_normalized_concept(kb, b);
      if (!normal_form || !goes(normal_form)) continue;
      mvr_sem_desc_remove_atom_at(keep, j);
      mvr_sem_desc_push_atom(give_up, b);
      atoms = mvr_sem_desc_get_atoms(keep);
    }
  }

  // Pass 1. An atom already given up as subsumed by an earlier clashing atom
  // is held in G once; it is still counted as negated by the supply.
  void negated_atoms(const MvrSemDesc *s, const MvrSemDesc *d) {
    const MvrEntityPtrVector *negs = mvr_sem_desc_get_negs(s);
    const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d);
    if (!has_some(negs) || !has_some(atoms)) return;
    for (uint32_t i = 0; i < atoms->count; ++i) {
      MvrEntityPtr a = atoms->storage[i];
      if (mvr::Vector<MvrEntityPtrVector>::index_of(negs, a) == MVR_NOT_FOUND) continue;
      mvr_sem_desc_remove_atom(keep, a);
      if (!mvr_sem_desc_has_atom(give_up, a)) mvr_sem_desc_push_atom(give_up, a);
      // Whether a subsumes b, as the reasoner's concept subsumption decides
      // it, with a's normal form fetched once for all of K's atoms.
      mvr::ServiceForm subsumer = mvr::ServiceForm::of_concept(kb, a);
      give_up_atoms([&](const MvrSemDesc *b) {
        return subsumer.form && mvr_sem_desc_subsumes(subsumer.form, b, kb->vocabulary.bottom);
      });
      penalty += 1.0;
    }
  }

  // Pass 2.
  void asserted_negs(const MvrSemDesc *s, const MvrSemDesc *d) {
    const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(s);
    const MvrEntityPtrVector *negs = mvr_sem_desc_get_negs(d);
    if (!has_some(atoms) || !negs) return;
    for (uint32_t i = 0; i < negs->count; ++i) {
      MvrEntityPtr n = negs->storage[i];
      if (mvr::Vector<MvrEntityPtrVector>::index_of(atoms, n) == MVR_NOT_FOUND) continue;
      mvr_sem_desc_remove_neg(keep, n);
      mvr_sem_desc_push_neg(give_up, n);
      penalty += 1.0;
    }
  }

  // The last record of role in K's numbers of one kind, or MVR_NOT_FOUND.
  static uint32_t last_of_role(const MvrCardinalityRoleVector *v, MvrEntityPtr role) {
    for (uint32_t j = count_of(v); j-- > 0;)
      if (v->storage[j].role == role) return j;
    return MVR_NOT_FOUND;
  }

  // Pass 3.
  void at_least_above(const MvrSemDesc *s, const MvrSemDesc *d) {
    const MvrCardinalityRoleVector *lts = mvr_sem_desc_get_lts(s);
    const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(d);
    if (!has_some(lts) || !gts) return;
    for (uint32_t i = 0; i < gts->count; ++i) {
      MvrCardinalityRole r = gts->storage[i];
      uint32_t m = mvr::number_of_role(lts, r.role, MVR_UNBOUNDED);
      if (m >= r.cardinality) continue;
      mvr_sem_desc_remove_gt(keep, r.role);
      mvr_sem_desc_push_gt(give_up, r.role, r.cardinality);
      give_up_atoms([&](const MvrSemDesc *b) { return mvr_gt_role_subsumes_sem_desc(r, b); });
      const MvrCardinalityRoleVector *kept = mvr_sem_desc_get_gts(keep);
      uint32_t j = last_of_role(kept, r.role);
      if (j != MVR_NOT_FOUND && kept->storage[j].cardinality >= r.cardinality) {
        uint32_t c = kept->storage[j].cardinality;
        mvr_sem_desc_remove_gt_at(keep, j);
        mvr_sem_desc_push_gt(give_up, r.role, c);
      }
      penalty += static_cast<double>(r.cardinality - m) / static_cast<double>(r.cardinality);
    }
  }

  // Pass 4. Normal form says "no R-successor" twice, as (<= 0 R) and as a
  // universal restriction on R whose filler is in bottom form; giving up the
  // first alone would leave K clashing with the supply's successor, so that
  // restriction goes with it, at no further penalty.
  void at_most_below(const MvrSemDesc *s, const MvrSemDesc *d) {
    const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(s);
    const MvrCardinalityRoleVector *lts = mvr_sem_desc_get_lts(d);
    if (!has_some(gts) || !lts) return;
    for (uint32_t i = 0; i < lts->count; ++i) {
      MvrCardinalityRole r = lts->storage[i];
      uint32_t n = mvr::number_of_role(gts, r.role, 0);
      if (n <= r.cardinality) continue;
      mvr_sem_desc_remove_lt(keep, r.role);
      mvr_sem_desc_push_lt(give_up, r.role, r.cardinality);
      give_up_atoms([&](const MvrSemDesc *b) { return mvr_lt_role_subsumes_sem_desc(r, b); });
      const MvrCardinalityRoleVector *kept = mvr_sem_desc_get_lts(keep);
      uint32_t j = last_of_role(kept, r.role);
      if (j != MVR_NOT_FOUND && kept->storage[j].cardinality <= r.cardinality) {
        uint32_t c = kept->storage[j].cardinality;
        mvr_sem_desc_remove_lt_at(keep, j);
        mvr_sem_desc_push_lt(give_up, r.role, c);
      }
      if (r.cardinality == 0) give_up_bottom_filler(r.role);
      penalty += static_cast<double>(n - r.cardinality) / static_cast<double>(n);
    }
  }

  void give_up_bottom_filler(MvrEntityPtr role) {
    MvrSemDescComponent *c = mvr::component(keep, mvr::DescKind::uvs);
    if (!c) return;
    uint32_t j = mvr::index_of_role(&c->universals, role);
    if (j == MVR_NOT_FOUND || !mvr_sem_desc_is_bottom(c->universals.storage[j].filler, kb->vocabulary.bottom)) return;
    // Moved, not copied: take the filler out, then drop the record.
    MvrSemDesc *filler = c->universals.storage[j].filler;
    c->universals.storage[j].filler = nullptr;
    mvr_sem_desc_remove_uv_at(keep, j);
    mvr_sem_desc_push_uv(give_up, role, filler, false);
  }

  // Pass 5. A role whose restriction pass 4 gave up is not contracted again.
  void universals(const MvrSemDesc *s, const MvrSemDesc *d);
};

MvrContractionResult contract(MvrReasoner *reasoner, MvrKb *kb, const MvrSemDesc *s, const MvrSemDesc *d) {
  MvrSemDesc *keep = mvr_sem_desc_copy(d);
  MvrSemDesc *give_up = keep ? mvr_sem_desc_alloc() : nullptr;
  if (!give_up) {
    mvr_sem_desc_free(keep);
    return MvrContractionResult{nullptr, nullptr, 0.0};
  }
  Contraction c{reasoner, kb, keep, give_up};
  c.negated_atoms(s, d);
  c.asserted_negs(s, d);
  c.at_least_above(s, d);
  c.at_most_below(s, d);
  c.universals(s, d);
  return MvrContractionResult{c.keep, c.give_up, c.penalty};
}

void Contraction::universals(const MvrSemDesc *s, const MvrSemDesc *d) {
  const MvrUniversalRoleVector *supplied = mvr_sem_desc_get_uvs(s);
  const MvrUniversalRoleVector *demanded = mvr_sem_desc_get_uvs(d);
  if (!has_some(supplied) || !has_some(demanded)) return;
  const MvrCardinalityRoleVector *supply_gts = mvr_sem_desc_get_gts(s);
  for (uint32_t i = 0; i < demanded->count; ++i) {
    MvrUniversalRole r = demanded->storage[i];
    const MvrSemDesc *fs = mvr::filler_of_role(supplied, r.role);
    if (!fs) continue;
    // Fillers can clash only where some R-successor must exist.
    if (mvr_sem_desc_get_gt_card(keep, r.role) == 0 && mvr::number_of_role(supply_gts, r.role, 0) == 0) continue;
    if (!mvr_sem_desc_get_uv_filler(keep, r.role)) continue;
    MvrContractionResult inner = contract(reasoner, kb, fs, r.filler);
    if (!inner.give_up) continue;
    if (mvr_sem_desc_is_empty(inner.give_up)) {
      mvr_sem_desc_free(inner.keep);
      mvr_sem_desc_free(inner.give_up);
      continue;
    }
    mvr_sem_desc_push_uv(give_up, r.role, inner.give_up, false);
    mvr_sem_desc_replace_uv_filler(keep, r.role, inner.keep);
    penalty += inner.penalty;
  }
}

// Where in G the constituents given up at one level of K go: G itself for K,
// and for a filler of K on role R, G's filler on R under the level above,
// created when the first constituent goes there.
struct GiveUpLevel {
  MvrSemDesc *desc;
  GiveUpLevel *above;
  MvrEntityPtr role;

  MvrSemDesc *get() {
    if (desc || !above) return desc;
    MvrSemDesc *outer = above->get();
    if (!outer) return nullptr;
    desc = mvr::filler_of_role(mvr_sem_desc_get_uvs(outer), role);
    if (desc) return desc;
    MvrSemDesc *filler = mvr_sem_desc_alloc();
    if (!filler) return nullptr;
    MvrUniversalRoleVector *uvs = &mvr_sem_desc_ensure_component(outer, mvr::DescKind::uvs)->universals;
    if (mvr::Vector<MvrUniversalRoleVector>::push(uvs, MvrUniversalRole{role, filler})) {
      mvr_sem_desc_free(filler);
      return nullptr;
    }
    mvr::clear_marks(outer, mvr::kBothMarks);
    return desc = filler;
  }
};

// Makes K compatible with S against the terminology, when the passes left it
// incompatible, by giving up as little more as it can find greedily:
//
//   - a level of K (K itself, or a filler of K) first sets its names aside;
//     if the rest then fits, the names come back one by one, the most
//     general first (fewer of the set-aside names in its normal form; K's
//     order among equals), and each that does not fit with those back
//     before it goes to G. So a name whose definition clashes with the
//     supply goes with every name below it, the names above it stay, and of
//     two equally general names that clash only together the first stays;
//   - if the level does not fit even without its names, its negated atoms,
//     numbers and universal restrictions are set aside too and come back one
//     by one the same way (numbers and negated atoms whole, a universal
//     restriction by repairing its filler as a level of its own, or whole if
//     that is not enough), then its names as above;
//   - if the level does not fit even when empty, the fault lies elsewhere
//     and it is left as it was. At the top this happens only when S itself
//     is unsatisfiable against the terminology, which nothing kept can mend.
//
// "Fits" is always the whole question: K as it now stands, conjoined with S,
// unfolded and normalized against the knowledge base. What goes here adds
// nothing to the penalty: it goes with a clash the passes already counted,
// which the terminology carries into the name, as the atoms that pass 1 gives
// up with a clashing atom cost nothing more.
class KeepCompatible {
 public:
  KeepCompatible(MvrKb *kb, const MvrSemDesc *supply, MvrSemDesc *keep)
      : kb_(kb), bottom_(kb->vocabulary.bottom), supply_(supply), keep_(keep) {}

  // After the passes, K is the demand D less what G holds, level by level;
  // the first test reads it that way.
  void run(const MvrSemDesc *demand, MvrSemDesc *give_up) {
    // Only a clash the passes found can have left something behind in a
    // name: a pair they find compatible keeps the whole demand, as two
    // normal forms that are compatible hold together. A terminology that
    // cannot clash gives no name anything to bring back.
    if (mvr_sem_desc_is_empty(give_up) || mvr_kb_is_clash_free(kb_)) return;
    supply_closed_ = mvr_sem_desc_is_unfolded(supply_) || closed(supply_);
    if (trust_closed_ && supply_closed_ && mvr_sem_desc_is_compatible(supply_, keep_, bottom_) &&
        closed_beside(keep_, demand, give_up))
      return;
    if (exactly_fits()) return;
    GiveUpLevel top{give_up, nullptr, 0};
    level(keep_, top);
    // The shortcuts take a normal form's names as fully unfolded. Where
    // unfolding a normal form again still adds to it (definitions that reach
    // themselves through fillers), the repair is run again on what is left,
    // unfolding every time.
    if (!trust_closed_ || exactly_fits()) return;
    trust_closed_ = false;
    level(keep_, top);
  }

 private:
  // A name's normal form, or null when it is not a concept. Most are
  // computed already: then the stored description is it, marked so.
  const MvrSemDesc *normal_form(MvrEntityPtr name, bool *cyclic = nullptr) const {
    const MvrConceptEntry *entry = mvr_kb_find_concept(kb_, name);
    if (!entry) return nullptr;
    if (cyclic) *cyclic = entry->subsumers.flags & mvr::kCycle;
    const MvrSemDesc *d = entry->description;
    if (mvr_sem_desc_is_unfolded(d) && mvr_sem_desc_is_normalized(d)) return d;
    return mvr_kb_normalized_concept(kb_, name);
  }

  bool implied(MvrEntityPtr name, const MvrSemDesc *x) const {
    const MvrSemDesc *normal_form = this->normal_form(name);
    return !normal_form || mvr_sem_desc_subsumes(normal_form, x, bottom_);
  }

  // Whether x already holds, at every level, what the terminology says
  // about each of its names: then unfolding x adds nothing to it.
  bool closed(const MvrSemDesc *x) const {
    const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(x);
    for (uint32_t i = 0; i < count_of(atoms); ++i)
      if (!implied(atoms->storage[i], x)) return false;
    const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(x);
    for (uint32_t i = 0; i < count_of(uvs); ++i)
      if (!closed(uvs->storage[i].filler)) return false;
    return true;
  }

  // Whether a name's normal form asks for any constituent, or restricts any
  // role, that g holds at its level.
  static bool touches(const MvrSemDesc *normal_form, const MvrSemDesc *g) {
    const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(g);
    for (uint32_t i = 0; i < count_of(atoms); ++i)
      if (mvr_sem_desc_has_atom(normal_form, atoms->storage[i])) return true;
    const MvrEntityPtrVector *negs = mvr_sem_desc_get_negs(g);
    for (uint32_t i = 0; i < count_of(negs); ++i)
      if (mvr_sem_desc_has_neg(normal_form, negs->storage[i])) return true;
    const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(g);
    for (uint32_t i = 0; i < count_of(gts); ++i)
      if (mvr_sem_desc_get_gt_card(normal_form, gts->storage[i].role) != 0) return true;
    const MvrCardinalityRoleVector *lts = mvr_sem_desc_get_lts(g);
    for (uint32_t i = 0; i < count_of(lts); ++i)
      if (mvr_sem_desc_get_lt_card(normal_form, lts->storage[i].role) != MVR_UNBOUNDED) return true;
    const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(g);
    for (uint32_t i = 0; i < count_of(uvs); ++i)
      if (mvr_sem_desc_get_uv_filler(normal_form, uvs->storage[i].role)) return true;
    return false;
  }

  // closed(k), for a level k of K that is the level d of the demand less the
  // level g of G (g may be null). A level the knowledge base unfolded already
  // holds its names' normal forms, and k lost only what g holds: a name
  // whose normal form touches nothing of g is implied without a test. Not
  // so for names on a told cycle, whose normal forms depend on the order
  // they were computed in; and a name found unsatisfiable may sit in the
  // normal form of another that was computed first.
  bool closed_beside(const MvrSemDesc *k, const MvrSemDesc *d, const MvrSemDesc *g) const {
    if (!mvr_sem_desc_is_unfolded(d)) return closed(k);
    const bool lost = g && !mvr_sem_desc_is_empty(g);
    const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(k);
    for (uint32_t i = 0; i < count_of(atoms); ++i) {
      bool cyclic = false;
      const MvrSemDesc *normal_form = this->normal_form(atoms->storage[i], &cyclic);
      if (!normal_form) continue;
      if (mvr_sem_desc_is_bottom(normal_form, bottom_)) return false;
      if ((cyclic || (lost && touches(normal_form, g))) && !mvr_sem_desc_subsumes(normal_form, k, bottom_))
        return false;
    }
    const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(k);
    for (uint32_t i = 0; i < count_of(uvs); ++i) {
      MvrUniversalRole r = uvs->storage[i];
      const MvrSemDesc *df = mvr_sem_desc_get_uv_filler(d, r.role);
      const MvrSemDesc *gf = g ? mvr_sem_desc_get_uv_filler(g, r.role) : nullptr;
      if (!(df ? closed_beside(r.filler, df, gf) : closed(r.filler))) return false;
    }
    return true;
  }

  // K and S conjoined, unfolded and normalized against the knowledge base. When memory
  // runs out the answer is yes, which ends the repair with what K holds.
  bool exactly_fits() const {
    MvrSemDesc *both = mvr_sem_desc_copy(keep_);
    if (!both) return true;
    mvr_sem_desc_add(both, supply_);
    bool satisfiable = mvr_kb_unfold_and_normalize(kb_, both);
    mvr_sem_desc_free(both);
    return satisfiable;
  }

  // Whether K and S hold together against the terminology. Two descriptions
  // that unfolding leaves as they are hold together exactly when they are
  // compatible, which costs no allocation.
  bool fits() const {
    if (trust_closed_ && supply_closed_ && mvr_sem_desc_is_compatible(supply_, keep_, bottom_) && closed(keep_))
      return true;
    return exactly_fits();
  }

  // Puts the last element of one kind back into x if it still fits, else
  // moves it from x to G. `count` reads x's count of the kind.
  template <class Count, class RemoveAt, class Push>
  void try_back(MvrSemDesc *x, Count count, RemoveAt remove_at, Push push_to_give_up, uint32_t before) {
    if (count(x) == before || fits()) return;
    remove_at(x, count(x) - 1);
    push_to_give_up();
  }

  // A set-aside name with the number of set-aside names its normal form
  // holds (itself among them when it is primitive), which orders the names
  // from the most general: a name's normal form holds the normal forms of
  // the names above it, and so more of them.
  struct Ranked {
    uint32_t held;
    uint32_t index;
  };

  // The names come back from the most general (K's order among equals), so
  // that a name whose definition clashes goes and takes the names below it
  // along without a test of their own: what made the one clash is in theirs.
  // Those kept, and those given up, keep K's order.
  void readmit_atoms(MvrSemDesc *x, MvrSemDesc *parked, GiveUpLevel &g) {
    const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(parked);
    const uint32_t n = count_of(atoms);
    if (n == 0) return;
    MvrSemDesc *gone = mvr_sem_desc_alloc();
    auto *order = static_cast<Ranked *>(mvr::mem_alloc(sizeof(Ranked) * n));
    if (!gone || !order) {
      mvr_sem_desc_append_all_atoms(x, parked);
      mvr_sem_desc_free(gone);
      mvr::mem_free(order);
      return;
    }
    const mvr::HandleSet set_aside(atoms);
    for (uint32_t i = 0; i < n; ++i) {
      order[i] = Ranked{0, i};
      const MvrSemDesc *nf = normal_form(atoms->storage[i]);
      const MvrEntityPtrVector *held = nf ? mvr_sem_desc_get_atoms(nf) : nullptr;
      for (uint32_t j = 0; j < count_of(held); ++j) order[i].held += set_aside.contains(held->storage[j]);
    }
    // Insertion sort: stable, and the names of one level are few.
    for (uint32_t i = 1; i < n; ++i)
      for (uint32_t j = i; j > 0 && order[j - 1].held > order[j].held; --j) std::swap(order[j - 1], order[j]);

    // While K is known closed and compatible with S, a name whose normal form
    // K already holds keeps it so, and needs no unfolding to decide.
    bool known_closed =
        trust_closed_ && supply_closed_ && closed(keep_) && mvr_sem_desc_is_compatible(supply_, keep_, bottom_);
    for (uint32_t k = 0; k < n; ++k) {
      MvrEntityPtr a = atoms->storage[order[k].index];
      const MvrSemDesc *nf = normal_form(a);
      if (nf && lost_with(nf, a, gone)) {
        mvr_sem_desc_push_atom(gone, a);
        continue;
      }
      mvr_sem_desc_push_atom(x, a);
      const MvrEntityPtrVector *now = mvr_sem_desc_get_atoms(x);
      if (!now || now->count == 0 || now->storage[now->count - 1] != a) continue;  // memory
      if (known_closed && (!nf || mvr_sem_desc_subsumes(nf, x, bottom_)) &&
          mvr_sem_desc_is_compatible(supply_, keep_, bottom_))
        continue;
      if (exactly_fits()) {
        known_closed = trust_closed_ && supply_closed_ && closed(keep_);
        continue;
      }
      mvr_sem_desc_remove_atom_at(x, now->count - 1);
      mvr_sem_desc_push_atom(gone, a);
    }
    mvr::mem_free(order);
    in_order_of(mvr_sem_desc_get_atoms(x), atoms);
    const MvrEntityPtrVector *given = mvr_sem_desc_get_atoms(gone);
    if (MvrSemDesc *to = count_of(given) ? g.get() : nullptr)
      for (uint32_t i = 0; i < n; ++i)
        if (mvr_sem_desc_has_atom(gone, atoms->storage[i])) mvr_sem_desc_push_atom(to, atoms->storage[i]);
    mvr_sem_desc_free(gone);
  }

  // Whether a's normal form holds a name already given up at this level.
  static bool lost_with(const MvrSemDesc *normal_form, MvrEntityPtr a, const MvrSemDesc *gone) {
    const MvrEntityPtrVector *given = mvr_sem_desc_get_atoms(gone);
    for (uint32_t i = 0; i < count_of(given); ++i)
      if (given->storage[i] != a && mvr_sem_desc_has_atom(normal_form, given->storage[i])) return true;
    return false;
  }

  // Reorders v, whose handles all occur in `order`, as they occur there.
  static void in_order_of(MvrEntityPtrVector *v, const MvrEntityPtrVector *order) {
    uint32_t next = 0;
    for (uint32_t i = 0; i < count_of(order) && next < count_of(v); ++i) {
      uint32_t j = mvr::Vector<MvrEntityPtrVector>::index_of(v, order->storage[i]);
      if (j == MVR_NOT_FOUND || j < next) continue;
      MvrEntityPtr t = v->storage[next];
      v->storage[next] = v->storage[j];
      v->storage[j] = t;
      ++next;
    }
  }

  void readmit_others(MvrSemDesc *x, MvrSemDesc *parked, GiveUpLevel &g) {
    const MvrEntityPtrVector *negs = mvr_sem_desc_get_negs(parked);
    for (uint32_t i = 0; i < count_of(negs); ++i) {
      MvrEntityPtr n = negs->storage[i];
      uint32_t before = count_of(mvr_sem_desc_get_negs(x));
      mvr_sem_desc_push_neg(x, n);
      try_back(
          x, [](const MvrSemDesc *d) { return count_of(mvr_sem_desc_get_negs(d)); }, mvr_sem_desc_remove_neg_at,
          [&] {
            if (MvrSemDesc *to = g.get()) mvr_sem_desc_push_neg(to, n);
          },
          before);
    }
    const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(parked);
    for (uint32_t i = 0; i < count_of(gts); ++i) {
      MvrCardinalityRole r = gts->storage[i];
      uint32_t before = count_of(mvr_sem_desc_get_gts(x));
      mvr_sem_desc_push_gt(x, r.role, r.cardinality);
      try_back(
          x, [](const MvrSemDesc *d) { return count_of(mvr_sem_desc_get_gts(d)); }, mvr_sem_desc_remove_gt_at,
          [&] {
            if (MvrSemDesc *to = g.get()) mvr_sem_desc_push_gt(to, r.role, r.cardinality);
          },
          before);
    }
    const MvrCardinalityRoleVector *lts = mvr_sem_desc_get_lts(parked);
    for (uint32_t i = 0; i < count_of(lts); ++i) {
      MvrCardinalityRole r = lts->storage[i];
      uint32_t before = count_of(mvr_sem_desc_get_lts(x));
      mvr_sem_desc_push_lt(x, r.role, r.cardinality);
      try_back(
          x, [](const MvrSemDesc *d) { return count_of(mvr_sem_desc_get_lts(d)); }, mvr_sem_desc_remove_lt_at,
          [&] {
            if (MvrSemDesc *to = g.get()) mvr_sem_desc_push_lt(to, r.role, r.cardinality);
          },
          before);
    }
    // The parked restrictions' fillers move back into x one record at a time.
    MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(parked);
    for (uint32_t i = 0; i < count_of(uvs); ++i) {
      MvrUniversalRole r = uvs->storage[i];
      uvs->storage[i].filler = nullptr;
      readmit_universal(x, r, g);
    }
  }

  void readmit_universal(MvrSemDesc *x, MvrUniversalRole r, GiveUpLevel &g) {
    if (mvr_sem_desc_is_empty(r.filler)) {
      mvr_sem_desc_free(r.filler);
      return;
    }
    mvr_sem_desc_push_uv(x, r.role, r.filler, false);
    const MvrUniversalRoleVector *held = mvr_sem_desc_get_uvs(x);
    if (!held || held->count == 0 || held->storage[held->count - 1].filler != r.filler) return;  // memory
    if (fits()) return;
    GiveUpLevel inner{nullptr, &g, r.role};
    level(r.filler, inner);
    bool whole = !fits();
    if (!whole && !mvr_sem_desc_is_empty(r.filler)) return;
    // Out of x: either emptied by the repair, or to G whole.
    MvrUniversalRoleVector *v = mvr_sem_desc_get_uvs(x);
    uint32_t j = mvr::index_of_role(v, r.role);
    v->storage[j].filler = nullptr;
    mvr_sem_desc_remove_uv_at(x, j);
    if (whole)
      if (MvrSemDesc *to = g.get()) mvr_sem_desc_add_uv(to, r.role, r.filler);
    mvr_sem_desc_free(r.filler);
  }

  // Moves x's constituents of the given kinds into `parked` (a new
  // description); universal restrictions move with their fillers.
  static void park(MvrSemDesc *x, MvrSemDesc *parked, bool atoms) {
    if (atoms) {
      mvr_sem_desc_append_all_atoms(parked, x);
      mvr_sem_desc_remove_all_atoms(x);
      return;
    }
    mvr_sem_desc_append_all_negs(parked, x);
    mvr_sem_desc_append_all_gts(parked, x);
    mvr_sem_desc_append_all_lts(parked, x);
    mvr_sem_desc_remove_all_negs(x);
    mvr_sem_desc_remove_all_gts(x);
    mvr_sem_desc_remove_all_lts(x);
    while (MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(x)) {
      if (uvs->count == 0) {
        mvr_sem_desc_remove_all_uvs(x);
        break;
      }
      MvrUniversalRole r = uvs->storage[0];
      uvs->storage[0].filler = nullptr;
      mvr_sem_desc_remove_uv_at(x, 0);
      mvr_sem_desc_push_uv(parked, r.role, r.filler, false);
    }
  }

  // Puts everything parked back into x as it was, in order.
  static void restore(MvrSemDesc *x, MvrSemDesc *parked) {
    mvr_sem_desc_append_all_atoms(x, parked);
    mvr_sem_desc_append_all_negs(x, parked);
    mvr_sem_desc_append_all_gts(x, parked);
    mvr_sem_desc_append_all_lts(x, parked);
    MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(parked);
    for (uint32_t i = 0; i < count_of(uvs); ++i) {
      MvrSemDesc *filler = uvs->storage[i].filler;
      uvs->storage[i].filler = nullptr;
      mvr_sem_desc_push_uv(x, uvs->storage[i].role, filler, false);
    }
  }

  // Repairs one level of K, x, which does not fit as it stands.
  void level(MvrSemDesc *x, GiveUpLevel &g) {
    MvrSemDesc *names = mvr_sem_desc_alloc();
    if (!names) return;
    park(x, names, true);
    if (!fits()) {
      MvrSemDesc *others = mvr_sem_desc_alloc();
      if (!others) {
        restore(x, names);
        mvr_sem_desc_free(names);
        return;
      }
      park(x, others, false);
      if (!fits()) {
        restore(x, others);
        restore(x, names);
        mvr_sem_desc_free(others);
        mvr_sem_desc_free(names);
        return;
      }
      readmit_others(x, others, g);
      mvr_sem_desc_free(others);
    }
    readmit_atoms(x, names, g);
    mvr_sem_desc_free(names);
  }

  MvrKb *kb_;
  const MvrEntityPtr bottom_;
  const MvrSemDesc *supply_;
  MvrSemDesc *keep_;
  bool supply_closed_ = false;
  // Top's description goes into every filler again each time a description
  // is unfolded, so with one, a normal form is not known to be closed.
  bool trust_closed_ = !(kb_->flags & mvr::kKbTopDescription);
};

}  // namespace

MvrContractionResult mvr_sem_desc_contract(const MvrSemDesc *supply, const MvrSemDesc *demand, MvrReasoner *reasoner) {
  // Any allocation lost on the way (a push to G, a filler put back into K, a
  // normal form or a test of the repair) leaves K and G apart from what
  // they should be: such a split is no contraction.
  const mvr::MemoryWatch memory;
  MvrKb *kb = mvr_reasoner_get_kb(reasoner);
  mvr::RequestScope request(kb);
  MvrContractionResult r = contract(reasoner, kb, supply, demand);
  if (r.keep && r.give_up && !memory.failed() && !request.failed())
    KeepCompatible(kb, supply, r.keep).run(demand, r.give_up);
  // A normal form that passed the size limit leaves the result unfounded too.
  return mvr::whole_or_none(memory.failed() || request.failed(), r);
}
