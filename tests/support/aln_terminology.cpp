/*
 * Builds random description-logic terminologies from a shape, a size and a seed, and converts them
 * to and from text. One Generator creates concepts in position order, so that descriptions first
 * name earlier concepts only. For shapes other than hard it then breaks bad equivalence cycles,
 * keeps equivalence groups apart and adds told cycles, in that order, because each pass relies on
 * the one before. provider_lines and parse_terminology write and read the same line format, while
 * fact_tbox and readable only write. without_concepts and without_part return reduced copies, so a
 * terminology can be cut down step by step, with part_count giving the range of part numbers.
 */
#include "support/aln_terminology.h"

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace mvr::test::aln {
namespace {

// Handles 1 and 2 stand for top and bottom in the generator, so generated concepts start above
// them. Position i has handle 10 + i, and tests against kFirstConcept tell generated concepts from
// the two built-in ones.
constexpr MvrEntityPtr kFirstConcept = 10;
constexpr MvrEntityPtr kFirstRole = 1000000;

enum class Kind { plain, primitive, defined, synonym };

// How often each feature shows, per shape.
struct Mix {
  // mix_of fills this struct by position, so a field that is added or moved here has to be added
  // or moved in each row there. For the mixed shape the first three give 0.25 + 0.25 + 0.08, which
  // leaves 0.42 for primitives.
  double plain, defined, synonym;  // kinds; the rest are primitive
  double neg, neg_clash;           // a negated atom; one that names an atom's ancestor
  double at_least, at_most, all;   // restrictions, per description level
  int depth;                       // deepest universal nesting
  int roles;
  double back_edge;    // told cycles, per concept
  double equiv;        // a primitive told equivalent to another
  double copy_def;     // a definition equal to an earlier one
  double single_atom;  // a definition that is a single atom
  double top_def;      // a definition that is empty (equivalent to top)
  double syn_top, syn_bottom;
  double told_subset;  // a told list missing one atom of the description
  int max_atoms;
};

Mix mix_of(Shape shape) {
  switch (shape) {
    case Shape::mixed:
      return {0.25, 0.25, 0.08, 0.15, 0.3, 0.25, 0.2, 0.25, 2, 6, 0.02, 0.03, 0.05, 0.1, 0.01, 0.03, 0.01, 0.1, 3};
    case Shape::defined:
      return {0.2, 0.45, 0.05, 0.05, 0.3, 0.3, 0.15, 0.15, 1, 4, 0.01, 0.02, 0.15, 0.2, 0.02, 0.02, 0.005, 0.05, 3};
    case Shape::restrictions:
      return {0.15, 0.3, 0.03, 0.1, 0.3, 0.5, 0.4, 0.5, 3, 4, 0.01, 0.01, 0.05, 0.05, 0.01, 0.01, 0.005, 0.05, 2};
    case Shape::cycles:
      return {0.25, 0.2, 0.2, 0.1, 0.3, 0.2, 0.1, 0.2, 2, 5, 0.08, 0.08, 0.05, 0.1, 0.02, 0.1, 0.03, 0.1, 3};
    case Shape::unsatisfiable:
      return {0.35, 0.2, 0.05, 0.4, 0.6, 0.35, 0.3, 0.3, 2, 3, 0.02, 0.02, 0.05, 0.1, 0.01, 0.03, 0.05, 0.05, 3};
    case Shape::hard:
      break;
  }
  // Reached for Shape::hard, with all values zero. hard() uses its own fixed probabilities and
  // sets the one field it needs, roles.
  return {};
}

class Generator {
 public:
  // A size below 2 is raised to 2. The whole result follows from the arguments and the order of
  // the random draws, so adding, removing or reordering a draw changes what a given seed produces.
  Generator(Shape shape, size_t n, uint64_t seed, bool groups_everywhere)
      : shape_(shape),
        mix_(mix_of(shape)),
        n_(std::max<size_t>(n, 2)),
        rng_(seed),
        groups_everywhere_(groups_everywhere) {}

  // Good for one call per Generator, since the concepts are moved out.
  Terminology run() {
    if (shape_ == Shape::hard)
      hard();
    else
      general();
    Terminology t;
    t.concepts = std::move(cs_);
    // The shuffle must stay last: the passes before it find a concept through index(handle), which
    // holds only while position and handle agree. The hard shape keeps creation order, where a
    // concept comes after those it names.
    if (shape_ != Shape::hard) std::shuffle(t.concepts.begin(), t.concepts.end(), rng_);
    return t;
  }

 private:
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  // Uniform in 0 to k - 1. k must be at least 1, because k - 1 wraps around for zero; callers
  // check for empty lists or positions first.
  size_t below(size_t k) { return std::uniform_int_distribution<size_t>(0, k - 1)(rng_); }
  MvrEntityPtr handle(size_t i) const { return kFirstConcept + i; }
  size_t index(MvrEntityPtr h) const { return h - kFirstConcept; }
  MvrEntityPtr role() { return kFirstRole + below(static_cast<size_t>(mix_.roles)); }
  uint32_t number() { return 1 + static_cast<uint32_t>(below(3)); }

  static void add_unique(std::vector<MvrEntityPtr> *v, MvrEntityPtr h) {
    if (std::find(v->begin(), v->end(), h) == v->end()) v->push_back(h);
  }
  template <class R>
  static bool has_role(const std::vector<R> &v, MvrEntityPtr role) {
    return std::any_of(v.begin(), v.end(), [&](const R &r) { return r.role == role; });
  }

  // A plain primitive concept among the ancestors (through atoms) of a plain
  // atom of d, 0 to 2 steps up; 0 when d has no plain atom.
  MvrEntityPtr plain_ancestor(const Desc &d) {
    std::vector<MvrEntityPtr> plain;
    for (MvrEntityPtr a : d.atoms)
      if (a >= kFirstConcept && kind_[index(a)] == Kind::plain) plain.push_back(a);
    if (plain.empty()) return 0;
    MvrEntityPtr a = plain[below(plain.size())];
    // Each step looks up a concept that is already built, since d names earlier positions. Plain
    // concepts have only plain atoms, so the walk never leaves the plain ones. It stops early at a
    // concept without atoms.
    for (size_t steps = below(3); steps > 0; --steps) {
      const std::vector<MvrEntityPtr> &up = cs_[index(a)].description.atoms;
      if (up.empty()) break;
      a = up[below(up.size())];
    }
    return a;
  }

  // Atoms, restrictions and (for primitive concepts) negated atoms, naming
  // concepts before position i.
  Desc random_desc(size_t i, bool negation, int depth, size_t max_atoms) {
    // Recursive through universal fillers, with depth counting the levels. The result may be
    // empty, which means top.
    Desc d;
    if (i > 0)
      for (size_t k = below(max_atoms + 1); k > 0; --k) add_unique(&d.atoms, handle(below(i)));
    if (negation && chance(mix_.neg)) {
      // Negating an ancestor of one of d's own atoms makes d contradictory: if c12 is below c10,
      // then "c12 !c10" has no instances. Without such an ancestor the target is a random plain
      // concept, and without plain concepts no negation is added.
      MvrEntityPtr target = chance(mix_.neg_clash) ? plain_ancestor(d) : 0;
      if (!target && !plains_.empty()) target = plains_[below(plains_.size())];
      if (target) add_unique(&d.negs, target);
    }
    // Nested levels get fewer restrictions: a probability of 0.25 at the outer level becomes 0.15
    // inside a filler.
    double fade = depth == 0 ? 1.0 : 0.6;
    // The braces fix the order of the two draws, role before number. As plain function arguments
    // they could be drawn in either order, and a seed would no longer give one fixed result.
    if (chance(mix_.at_least * fade)) d.at_least.push_back({role(), number()});
    if (chance(mix_.at_most * fade)) {
      MvrEntityPtr r = role();
      d.at_most.push_back({r, number()});
    }
    if (depth < mix_.depth && chance(mix_.all * fade)) {
      size_t k = 1 + below(2);
      for (; k > 0; --k) {
        MvrEntityPtr r = role();
        // At most one universal per role on a level; a repeated role is skipped, not drawn again.
        if (has_role(d.alls, r)) continue;
        // The negation flag is passed down, so a definition has no negated atom at any depth.
        Desc filler = random_desc(i, negation, depth + 1, 2);
        // A filler is never left empty, since a universal over top says nothing. The passes that
        // remove atoms keep to this by dropping a universal whose filler becomes empty.
        if (filler.empty() && i > 0) filler.atoms.push_back(handle(below(i)));
        if (filler.empty()) filler.at_least.push_back({role(), 1});
        d.alls.push_back({r, std::move(filler)});
      }
    }
    return d;
  }

  void set_told(Concept *c) {
    // Told subsumers are a subset of the description's outer atoms. At most one atom is left out,
    // and a single atom is always kept, so told is empty only when the atoms are.
    c->told = c->description.atoms;
    if (c->told.size() > 1 && chance(mix_.told_subset)) c->told.erase(c->told.begin() + below(c->told.size()));
  }

  void general() {
    kind_.resize(n_);
    // Sized once up front, so the reference c and references to other concepts stay valid
    // throughout the loop.
    cs_.resize(n_);
    for (size_t i = 0; i < n_; ++i) {
      Concept &c = cs_[i];
      c.handle = handle(i);
      // One draw is compared with running sums. For the mixed shape, below 0.25 is plain, below
      // 0.5 defined, below 0.58 a synonym, and the rest primitive.
      double x = std::uniform_real_distribution<double>(0, 1)(rng_);
      Kind k = x < mix_.plain                                 ? Kind::plain
               : x < mix_.plain + mix_.defined                ? Kind::defined
               : x < mix_.plain + mix_.defined + mix_.synonym ? Kind::synonym
                                                              : Kind::primitive;
      // The first concept has nothing earlier to name. Making it plain means the other kinds can
      // call below(i) with i at least 1, and that a plain concept exists for negations.
      if (i == 0) k = Kind::plain;
      kind_[i] = k;
      switch (k) {
        case Kind::plain:
          // Up to two parents, drawn from plain concepts alone; plain_ancestor depends on this.
          if (!plains_.empty())
            for (size_t a = below(3); a > 0; --a) add_unique(&c.description.atoms, plains_[below(plains_.size())]);
          c.told = c.description.atoms;
          plains_.push_back(c.handle);
          break;
        case Kind::primitive:
          c.description = random_desc(i, true, 0, static_cast<size_t>(mix_.max_atoms));
          set_told(&c);
          // The own handle is added to primitives_ only afterwards, so a concept is never told
          // equivalent to itself.
          if (chance(mix_.equiv) && !primitives_.empty()) c.equiv.push_back(primitives_[below(primitives_.size())]);
          primitives_.push_back(c.handle);
          break;
        case Kind::defined:
          c.defined = true;
          if (!defineds_.empty() && chance(mix_.copy_def)) {
            // Only the description is copied. set_told draws again below, so two equal definitions
            // can still have different told lists.
            c.description = cs_[index(defineds_[below(defineds_.size())])].description;
          } else if (chance(mix_.single_atom)) {
            c.description.atoms.push_back(handle(below(i)));
          } else if (!chance(mix_.top_def)) {
            c.description = random_desc(i, false, 0, static_cast<size_t>(mix_.max_atoms));
          }
          set_told(&c);
          defineds_.push_back(c.handle);
          break;
        case Kind::synonym: {
          // Told equivalent to top, to bottom, or to an earlier concept that
          // is not defined.
          MvrEntityPtr target = 0;
          // Bottom is tried only after top has failed: with 0.1 and 0.03 in the cycles shape,
          // bottom comes out at 0.9 * 0.03 = 0.027.
          if (chance(mix_.syn_top))
            target = 1;
          else if (chance(mix_.syn_bottom))
            target = 2;
          else
            for (int tries = 0; tries < 8 && !target; ++tries) {
              // May pick another synonym, so equivalences can form chains. After eight picks that
              // all hit definitions, top is used.
              size_t j = below(i);
              if (kind_[j] != Kind::defined) target = handle(j);
            }
          if (!target) target = 1;
          c.equiv.push_back(target);
          // Sometimes told on both sides, which makes a told cycle.
          if (groups_everywhere_ && target >= kFirstConcept && chance(0.3))
            add_unique(&cs_[index(target)].equiv, c.handle);
          break;
        }
      }
    }
    // The order matters. Groups are read from the equivalences that survive the first pass, and
    // add_cycles can take back only the edges it added itself, so bad components from other causes
    // have to be gone before it runs.
    break_equivalence_cycles();
    if (!groups_everywhere_) keep_groups_apart();
    add_cycles();
  }

  // Definitions do not name members of a group of named equivalences (other
  // than bottom's) at any depth, and no description negates one. The
  // group's shared normal form holds only the handle expanded first, so a
  // definition naming another member is not found to subsume the group, and
  // a negation of another member meets no clash.
  void keep_groups_apart() {
    std::unordered_map<MvrEntityPtr, MvrEntityPtr> up;
    // Union-find over handles, with path compression. A handle missing from the map is its own
    // root, so 1 and 2 need no setup.
    std::function<MvrEntityPtr(MvrEntityPtr)> root = [&](MvrEntityPtr h) {
      auto it = up.find(h);
      if (it == up.end() || it->second == h) return h;
      return it->second = root(it->second);
    };
    std::unordered_set<MvrEntityPtr> members;
    for (const Concept &c : cs_)
      for (MvrEntityPtr e : c.equiv) {
        up[root(c.handle)] = root(e);
        members.insert(c.handle);
        members.insert(e);
      }
    // Taken after all unions, because a root can change with each one. Concepts tied to bottom,
    // directly or through others, stay usable; those tied to top count as grouped.
    MvrEntityPtr bottom_group = root(2);
    std::unordered_set<MvrEntityPtr> grouped;
    for (MvrEntityPtr h : members)
      if (root(h) != bottom_group) grouped.insert(h);
    auto is_grouped = [&](MvrEntityPtr a) { return grouped.count(a) > 0; };
    // Negations are stripped from all concepts, atoms only from definitions. With c11 == c12, the
    // definition "c11 c13" becomes "c13", while a primitive with the same atoms keeps both.
    std::function<void(Desc *, bool)> strip_grouped = [&](Desc *d, bool atoms) {
      if (atoms) d->atoms.erase(std::remove_if(d->atoms.begin(), d->atoms.end(), is_grouped), d->atoms.end());
      d->negs.erase(std::remove_if(d->negs.begin(), d->negs.end(), is_grouped), d->negs.end());
      for (All &u : d->alls) strip_grouped(&u.filler, atoms);
      d->alls.erase(std::remove_if(d->alls.begin(), d->alls.end(), [](const All &u) { return u.filler.empty(); }),
                    d->alls.end());
    };
    for (size_t i = 0; i < cs_.size(); ++i) {
      strip_grouped(&cs_[i].description, kind_[i] == Kind::defined);
      // The old told list could still name an atom that was just removed, so it is made anew.
      // Other kinds keep their atoms and need no update.
      if (kind_[i] == Kind::defined) set_told(&cs_[i]);
    }
  }

  // Told cycles: a primitive concept gets an atom (and told subsumer) that
  // comes later; plain ones only plain ones. Edges that would close a cycle
  // through a universal filler or of definitions alone are taken back.
  void add_cycles() {
    // With back_edge 0.08 and 100 concepts this asks for 8 edges in at most 42 tries. The limit on
    // tries ends the loop when few positions qualify, so fewer edges may be added.
    size_t wanted = static_cast<size_t>(mix_.back_edge * static_cast<double>(n_));
    std::vector<std::pair<size_t, size_t>> added;
    for (size_t tries = 0; added.size() < wanted && tries < 4 * wanted + 10; ++tries) {
      size_t i = below(n_ - 1);
      if (kind_[i] != Kind::plain && kind_[i] != Kind::primitive) continue;
      // k lies in i + 1 to n_ - 1, hence the draw of i stops at n_ - 2. A forward edge closes a
      // cycle only if k already leads back to i.
      size_t k = i + 1 + below(n_ - i - 1);
      if (kind_[i] == Kind::plain && kind_[k] != Kind::plain) continue;
      Concept &c = cs_[i];
      if (std::find(c.description.atoms.begin(), c.description.atoms.end(), handle(k)) != c.description.atoms.end())
        continue;
      c.description.atoms.push_back(handle(k));
      c.told.push_back(handle(k));
      added.emplace_back(i, k);
    }
    // All at once, then one added edge taken back per bad component until
    // none is left: a component check per edge would be quadratic.
    std::vector<size_t> comp;
    for (std::vector<size_t> bad = bad_components(&comp); !bad.empty(); bad = bad_components(&comp)) {
      std::unordered_set<size_t> fix(bad.begin(), bad.end());
      bool dropped = false;
      for (auto e = added.begin(); e != added.end();) {
        auto [i, k] = *e;
        // Only an added edge with both ends in the same bad component can help to break it; others
        // are kept.
        if (!fix.count(comp[i]) || comp[k] != comp[i]) {
          ++e;
          continue;
        }
        // Marks the component as handled for this pass. Removing one edge may already split it, so
        // the components are computed again before more edges go.
        fix.erase(comp[i]);
        // The searches always succeed: the edge was put into both lists above, and the duplicate
        // check ensures it occurs there once.
        auto drop = [&](std::vector<MvrEntityPtr> *v) { v->erase(std::find(v->begin(), v->end(), handle(k))); };
        drop(&cs_[i].description.atoms);
        drop(&cs_[i].told);
        e = added.erase(e);
        dropped = true;
      }
      // Nothing left to take back, so another pass would find the same components and never end.
      if (!dropped) break;
    }
  }

  // Tarjan's strongly connected components over atoms (any depth) and named
  // equivalences (both ways), iteratively. A component is bad when a filler
  // edge lies inside it, when it has two or more concepts that are all
  // defined, or (unless groups may be used everywhere) when it is more than
  // one group of named equivalences: a told cycle through a group. Returns
  // the bad components; `comp` gets each concept's component.
  std::vector<size_t> bad_components(std::vector<size_t> *comp_out) const {
    size_t n = cs_.size();
    std::vector<std::vector<size_t>> edges(n);
    std::vector<std::pair<size_t, size_t>> filler_edges;
    // Edges go from a concept to the atoms it names; negated atoms add none. Once inside a filler,
    // deeper levels count as filler edges too.
    std::function<void(size_t, const Desc &, bool)> walk = [&](size_t from, const Desc &d, bool in_filler) {
      for (MvrEntityPtr a : d.atoms) {
        if (a < kFirstConcept) continue;
        edges[from].push_back(index(a));
        if (in_filler) filler_edges.emplace_back(from, index(a));
      }
      for (const All &u : d.alls) walk(from, u.filler, true);
    };
    for (size_t i = 0; i < n; ++i) {
      walk(i, cs_[i].description, false);
      for (MvrEntityPtr e : cs_[i].equiv)
        if (e >= kFirstConcept) {
          // Both directions are added, so the members of a group of named equivalences always
          // share one component.
          edges[i].push_back(index(e));
          edges[index(e)].push_back(i);
        }
    }
    // num is the visiting order, with SIZE_MAX for not visited, and low the smallest number known
    // to be reachable on the stack. next remembers how far each concept's edges have been
    // followed, which replaces the local state of a recursive version and keeps long chains off
    // the call stack.
    std::vector<size_t> comp(n, SIZE_MAX), low(n), num(n, SIZE_MAX), stack, next(n, 0);
    std::vector<bool> on(n, false);
    size_t counter = 0, comps = 0;
    for (size_t s = 0; s < n; ++s) {
      if (num[s] != SIZE_MAX) continue;
      std::vector<size_t> call{s};
      num[s] = low[s] = counter++;
      stack.push_back(s);
      on[s] = true;
      while (!call.empty()) {
        size_t v = call.back();
        if (next[v] < edges[v].size()) {
          // The cursor moves on before w is entered, so when v is on top again it continues with
          // the following edge.
          size_t w = edges[v][next[v]++];
          if (num[w] == SIZE_MAX) {
            num[w] = low[w] = counter++;
            stack.push_back(w);
            on[w] = true;
            call.push_back(w);
          } else if (on[w]) {
            low[v] = std::min(low[v], num[w]);
          }
          continue;
        }
        call.pop_back();
        // Hands the result to the caller, as the return from a recursive call would.
        if (!call.empty()) low[call.back()] = std::min(low[call.back()], low[v]);
        // v is the first visited member of its component; the members are what lies on the stack
        // down to v.
        if (low[v] == num[v]) {
          size_t w;
          do {
            w = stack.back();
            stack.pop_back();
            on[w] = false;
            comp[w] = comps;
          } while (w != v);
          ++comps;
        }
      }
    }
    std::vector<bool> bad(comps, false);
    for (auto [from, to] : filler_edges)
      if (comp[from] == comp[to]) bad[comp[from]] = true;
    // Counts per component. A lone definition is fine, and so is a cycle of definitions with at
    // least one concept that is not defined in it.
    std::vector<size_t> size(comps, 0), definitions(comps, 0), groups(comps, 0);
    std::vector<bool> grouped(comps, false);
    std::vector<size_t> group = group_roots();
    for (size_t i = 0; i < n; ++i) {
      ++size[comp[i]];
      if (kind_[i] == Kind::defined) ++definitions[comp[i]];
      if (group[i] == i) ++groups[comp[i]];  // one root per group, singletons included
    }
    std::vector<size_t> out;
    for (size_t c = 0; c < comps; ++c) {
      if (size[c] > 1 && definitions[c] == size[c]) bad[c] = true;
      // A group by itself always forms a cycle through its two-way edges and is accepted. Two
      // roots in one component mean that atoms lead out of a group and back.
      if (!groups_everywhere_ && groups[c] > 1) bad[c] = true;
      if (bad[c]) out.push_back(c);
    }
    if (comp_out) *comp_out = comp;
    return out;
  }

  // Each concept's group of named equivalences as the position of one of its
  // members (itself when alone); members of bottom's group count alone.
  std::vector<size_t> group_roots() const {
    size_t n = cs_.size();
    std::vector<size_t> up(n);
    for (size_t i = 0; i < n; ++i) up[i] = i;
    std::function<size_t(size_t)> root = [&](size_t i) { return up[i] == i ? i : up[i] = root(up[i]); };
    // Links to top or bottom are skipped, so two concepts that are merely both told equivalent to
    // top stay in separate groups.
    for (size_t i = 0; i < n; ++i)
      for (MvrEntityPtr e : cs_[i].equiv)
        if (e >= kFirstConcept) up[root(i)] = root(index(e));
    // After this pass each entry names the root itself, not a position on the way to it.
    for (size_t i = 0; i < n; ++i) root(i);
    return up;
  }

  // Named equivalences can close told cycles of their own (X < Y with X and
  // a concept below Y told equivalent); drop one equivalence inside each bad
  // component until none is left.
  void break_equivalence_cycles() {
    std::vector<size_t> comp;
    for (std::vector<size_t> bad = bad_components(&comp); !bad.empty(); bad = bad_components(&comp)) {
      std::unordered_set<size_t> fix(bad.begin(), bad.end());
      bool dropped = false;
      for (size_t i = 0; i < cs_.size(); ++i) {
        if (!fix.count(comp[i])) continue;
        std::vector<MvrEntityPtr> &eq = cs_[i].equiv;
        // Looks for an equivalence with both ends in the component. If this concept has none, a
        // later member of the same component gets its turn.
        auto inside = std::find_if(eq.begin(), eq.end(),
                                   [&](MvrEntityPtr e) { return e >= kFirstConcept && comp[index(e)] == comp[i]; });
        if (inside == eq.end()) continue;
        eq.erase(inside);
        // One removal per component and pass. An equivalence told on both sides may need two
        // passes, since the other side still links the pair.
        fix.erase(comp[i]);
        dropped = true;
      }
      // Stops when no bad component holds an equivalence that could be dropped; the loop would
      // otherwise not end.
      if (!dropped) break;
    }
  }

  // About one name in a hundred a root below top, the others in told trees
  // under a random earlier primitive; definitions conjoin an atom a few levels
  // up with a restriction; one primitive in eight also has a defined told
  // subsumer.
  void hard() {
    // The table row for this shape is all zeros, and role() needs at least one role to draw from.
    // No cycle passes follow: names are drawn from earlier concepts only, so no cycle can arise.
    mix_.roles = 20;
    kind_.resize(n_);
    cs_.resize(n_);
    // Tree parent by position; SIZE_MAX marks a root and is also left in place for definitions,
    // which are never climbed through.
    std::vector<size_t> parent(n_, SIZE_MAX);
    for (size_t i = 0; i < n_; ++i) {
      Concept &c = cs_[i];
      c.handle = handle(i);
      // The first concept is always primitive, because a definition needs a primitive to start
      // from.
      bool defined = !primitives_.empty() && chance(0.12);
      kind_[i] = defined ? Kind::defined : Kind::primitive;
      if (defined) {
        c.defined = true;
        size_t a = index(primitives_[below(primitives_.size())]);
        // Climbs 2 to 4 levels from a random primitive, or to the root of its tree if that comes
        // sooner.
        for (size_t up = 2 + below(3); up > 0 && parent[a] != SIZE_MAX; --up) a = parent[a];
        c.description.atoms.push_back(handle(a));
        if (chance(0.5))
          c.description.at_least.push_back({role(), 1});
        else
          c.description.alls.push_back({role(), Desc{{primitives_[below(primitives_.size())]}, {}, {}, {}, {}}});
        c.told = c.description.atoms;
        defineds_.push_back(c.handle);
        continue;
      }
      if (!primitives_.empty() && !chance(0.01)) {
        parent[i] = index(primitives_[below(primitives_.size())]);
        c.description.atoms.push_back(handle(parent[i]));
      }
      if (!defineds_.empty() && chance(1.0 / 8)) add_unique(&c.description.atoms, defineds_[below(defineds_.size())]);
      if (chance(0.3)) c.description.at_least.push_back({role(), 1 + static_cast<uint32_t>(below(2))});
      if (!primitives_.empty() && chance(0.1))
        c.description.alls.push_back({role(), Desc{{primitives_[below(primitives_.size())]}, {}, {}, {}, {}}});
      c.told = c.description.atoms;
      primitives_.push_back(c.handle);
    }
  }

  Shape shape_;
  Mix mix_;
  size_t n_;
  std::mt19937_64 rng_;
  std::vector<Kind> kind_;
  std::vector<Concept> cs_;
  std::vector<MvrEntityPtr> plains_, primitives_, defineds_;
  bool groups_everywhere_;
};

// Writes the form read_desc reads, with raw handles and the count before the role, for example "12
// !11 min 2 1000003 all 1000001 (10)". Either function can change only together with the other.
void text_of(const Desc &d, std::ostringstream &out) {
  const char *sep = "";
  auto next = [&]() -> std::ostringstream & {
    out << sep;
    sep = " ";
    return out;
  };
  for (MvrEntityPtr a : d.atoms) next() << a;
  for (MvrEntityPtr a : d.negs) next() << '!' << a;
  for (const Number &r : d.at_least) next() << "min " << r.n << ' ' << r.role;
  for (const Number &r : d.at_most) next() << "max " << r.n << ' ' << r.role;
  for (const All &u : d.alls) {
    next() << "all " << u.role << " (";
    text_of(u.filler, out);
    out << ')';
  }
}

void lisp_of(const Terminology &t, const Desc &d, std::ostringstream &out) {
  // The parts are collected first because the wrapper depends on their number: none gives *TOP*,
  // one stands bare, and two or more become "(and c12 (atleast 2 r3))".
  std::vector<std::string> parts;
  for (MvrEntityPtr a : d.atoms)
    parts.push_back(a == t.top ? "*TOP*" : a == t.bottom ? "*BOTTOM*" : concept_name(t, a));
  for (MvrEntityPtr a : d.negs) parts.push_back("(not " + concept_name(t, a) + ")");
  for (const Number &r : d.at_least) parts.push_back("(atleast " + std::to_string(r.n) + " " + role_name(r.role) + ")");
  for (const Number &r : d.at_most) parts.push_back("(atmost " + std::to_string(r.n) + " " + role_name(r.role) + ")");
  for (const All &u : d.alls) {
    std::ostringstream filler;
    lisp_of(t, u.filler, filler);
    parts.push_back("(all " + role_name(u.role) + " " + filler.str() + ")");
  }
  if (parts.empty()) {
    out << "*TOP*";
  } else if (parts.size() == 1) {
    out << parts[0];
  } else {
    out << "(and";
    for (const std::string &p : parts) out << ' ' << p;
    out << ')';
  }
}

// A star marks atoms that are also told, which makes an atom left out of the told list visible.
// Fillers get a null told list, as told covers outer atoms only.
void readable_of(const Terminology &t, const Desc &d, const std::vector<MvrEntityPtr> *told, std::ostringstream &out) {
  const char *sep = "";
  auto next = [&]() -> std::ostringstream & {
    out << sep;
    sep = " ";
    return out;
  };
  for (MvrEntityPtr a : d.atoms) {
    bool is_told = told && std::find(told->begin(), told->end(), a) != told->end();
    next() << (is_told ? "*" : "") << concept_name(t, a);
  }
  for (MvrEntityPtr a : d.negs) next() << '!' << concept_name(t, a);
  for (const Number &r : d.at_least) next() << ">=" << r.n << ' ' << role_name(r.role);
  for (const Number &r : d.at_most) next() << "<=" << r.n << ' ' << role_name(r.role);
  for (const All &u : d.alls) {
    next() << "all " << role_name(u.role) << ".(";
    readable_of(t, u.filler, nullptr, out);
    out << ')';
  }
}

// Gathers roles at all depths. The set removes repeats and sorts, so fact_tbox declares each role
// once and in a stable order.
void collect_roles(const Desc &d, std::set<MvrEntityPtr> *roles) {
  for (const Number &r : d.at_least) roles->insert(r.role);
  for (const Number &r : d.at_most) roles->insert(r.role);
  for (const All &u : d.alls) {
    roles->insert(u.role);
    collect_roles(u.filler, roles);
  }
}

template <class Pred>
void erase_if(std::vector<MvrEntityPtr> *v, Pred pred) {
  v->erase(std::remove_if(v->begin(), v->end(), pred), v->end());
}

void strip(Desc *d, const std::unordered_set<MvrEntityPtr> &gone) {
  auto is_gone = [&](MvrEntityPtr h) { return gone.count(h) > 0; };
  erase_if(&d->atoms, is_gone);
  erase_if(&d->negs, is_gone);
  // Fillers are stripped before the test for empty ones, so a universal whose filler named only
  // removed concepts disappears with them. Number restrictions name no concept and stay.
  for (All &u : d->alls) strip(&u.filler, gone);
  d->alls.erase(std::remove_if(d->alls.begin(), d->alls.end(), [](const All &u) { return u.filler.empty(); }),
                d->alls.end());
}

// A universal counts as one part plus the parts of its filler. "12 !11 all r (13 14)" has 5: atom
// 0, negation 1, the universal 2, and its filler atoms 3 and 4.
size_t desc_parts(const Desc &d) {
  size_t n = d.atoms.size() + d.negs.size() + d.at_least.size() + d.at_most.size();
  for (const All &u : d.alls) n += 1 + desc_parts(u.filler);
  return n;
}

// Removes part p of d (numbered as desc_parts counts them) and reports the
// atom removed, if any; *p counts down as parts are passed.
bool remove_desc_part(Desc *d, size_t *p, MvrEntityPtr *atom_removed) {
  // Erases when the part lies in this list; otherwise takes the list's length off *p, so that it
  // counts from the start of the next list. The lists must be passed in the order desc_parts
  // implies.
  auto take = [&](auto &v) {
    if (*p < v.size()) {
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(*p));
      return true;
    }
    *p -= v.size();
    return false;
  };
  if (*p < d->atoms.size()) {
    *atom_removed = d->atoms[*p];
    d->atoms.erase(d->atoms.begin() + static_cast<std::ptrdiff_t>(*p));
    return true;
  }
  *p -= d->atoms.size();
  if (take(d->negs) || take(d->at_least) || take(d->at_most)) return true;
  // For part 3 of "12 !11 all r (13 14)", *p is 1 here. It is not 0, so it drops to 0 and the call
  // on the filler removes 13. A call that fails has lowered *p by exactly the filler's part count,
  // ready for the next universal.
  for (size_t i = 0; i < d->alls.size(); ++i) {
    if (*p == 0) {
      d->alls.erase(d->alls.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
    --*p;
    // An atom inside a filler is never a told subsumer, so it is not reported to the caller.
    MvrEntityPtr ignored = 0;
    if (remove_desc_part(&d->alls[i].filler, p, &ignored)) {
      if (d->alls[i].filler.empty()) d->alls.erase(d->alls.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

}  // namespace

const char *shape_name(Shape shape) {
  switch (shape) {
    case Shape::mixed:
      return "mixed";
    case Shape::defined:
      return "defined";
    case Shape::restrictions:
      return "restrictions";
    case Shape::cycles:
      return "cycles";
    case Shape::unsatisfiable:
      return "unsatisfiable";
    case Shape::hard:
      return "hard";
  }
  return "?";
}

std::vector<Shape> all_shapes() {
  // Kept by hand: a new Shape must be listed here as well as in the switches above.
  return {Shape::mixed, Shape::defined, Shape::restrictions, Shape::cycles, Shape::unsatisfiable, Shape::hard};
}

Terminology generate(Shape shape, size_t n, uint64_t seed, bool groups_everywhere) {
  return Generator(shape, n, seed, groups_everywhere).run();
}

std::string concept_name(const Terminology &t, MvrEntityPtr h) {
  // Spelling for readable output. Places that need *TOP* or *BOTTOM* test for these handles before
  // calling.
  if (h == t.top) return "TOP";
  if (h == t.bottom) return "BOTTOM";
  return "c" + std::to_string(h);
}

// Expects a handle of at least kFirstRole; 1000003 gives "r3".
std::string role_name(MvrEntityPtr role) { return "r" + std::to_string(role - kFirstRole); }

// The vocabulary line comes first, then one line per concept, such as "concept 12 defined told 11
// : 11 min 2 1000003". The keywords before the colon are left out when they have nothing to say,
// but the colon is always written.
std::vector<std::string> provider_lines(const Terminology &t) {
  std::vector<std::string> lines;
  lines.push_back("vocabulary " + std::to_string(t.top) + " " + std::to_string(t.bottom));
  for (const Concept &c : t.concepts) {
    std::ostringstream out;
    out << "concept " << c.handle;
    if (c.defined) out << " defined";
    if (!c.told.empty()) {
      out << " told";
      for (MvrEntityPtr h : c.told) out << ' ' << h;
    }
    if (!c.equiv.empty()) {
      out << " equiv";
      for (MvrEntityPtr h : c.equiv) out << ' ' << h;
    }
    out << " : ";
    text_of(c.description, out);
    lines.push_back(out.str());
  }
  return lines;
}

namespace {

// Reads the text form of text_of from `in`, up to a closing parenthesis or
// the end.
Desc read_desc(std::istringstream &in) {
  Desc d;
  std::string word;
  while (in >> word) {
    // Ends the filler opened by the caller's "all"; the outer call goes on from the same stream
    // position.
    if (word == ")") break;
    if (word == "min" || word == "max") {
      Number r{0, 0};
      in >> r.n >> r.role;
      (word == "min" ? d.at_least : d.at_most).push_back(r);
    } else if (word == "all") {
      All u{0, {}};
      in >> u.role >> word;  // "("
      u.filler = read_desc(in);
      d.alls.push_back(std::move(u));
    } else if (word[0] == '!') {
      // std::stoull throws if the word is not a number, so malformed text raises an exception
      // here.
      d.negs.push_back(std::stoull(word.substr(1)));
    } else {
      d.atoms.push_back(std::stoull(word));
    }
  }
  return d;
}

}  // namespace

Terminology parse_terminology(const std::vector<std::string> &lines) {
  Terminology t;
  for (const std::string &line : lines) {
    // The writer puts no colon before the separator, so the first one divides head from
    // description. Without a colon the whole line is head and the description stays empty.
    size_t colon = line.find(':');
    std::istringstream head(line.substr(0, colon));
    std::string word;
    head >> word;
    if (word == "vocabulary") {
      head >> t.top >> t.bottom;
      continue;
    }
    Concept c;
    head >> c.handle;
    // Numbers go to the list named by the latest "told" or "equiv"; those before either keyword
    // are ignored.
    std::vector<MvrEntityPtr> *list = nullptr;
    while (head >> word) {
      if (word == "defined")
        c.defined = true;
      else if (word == "told")
        list = &c.told;
      else if (word == "equiv")
        list = &c.equiv;
      else if (list)
        list->push_back(std::stoull(word));
    }
    if (colon != std::string::npos) {
      // Parentheses become words of their own.
      std::string text;
      // The writer sets no space inside parentheses, while read_desc splits on spaces: "(10)" has
      // to become "( 10 )".
      for (char ch : line.substr(colon + 1)) {
        if (ch == '(' || ch == ')')
          (text += ' ', text += ch) += ' ';
        else
          text += ch;
      }
      std::istringstream body(text);
      c.description = read_desc(body);
    }
    t.concepts.push_back(std::move(c));
  }
  return t;
}

std::string fact_tbox(const Terminology &t) {
  std::ostringstream out;
  std::set<MvrEntityPtr> roles;
  for (const Concept &c : t.concepts) collect_roles(c.description, &roles);
  for (MvrEntityPtr r : roles) out << "(defprimrole " << role_name(r) << ")\n";
  for (const Concept &c : t.concepts) {
    out << (c.defined ? "(defconcept " : "(defprimconcept ") << concept_name(t, c.handle);
    // A definition always gets a body, so an empty one is written as *TOP*. A primitive concept
    // with an empty description is declared by name alone.
    if (c.defined || !c.description.empty()) {
      out << ' ';
      lisp_of(t, c.description, out);
    }
    out << ")\n";
  }
  // Equivalences follow in a second loop, after the forms that introduce the concepts, since
  // either side may come later in the list.
  for (const Concept &c : t.concepts)
    for (MvrEntityPtr e : c.equiv) {
      std::string other = e == t.top ? "*TOP*" : e == t.bottom ? "*BOTTOM*" : concept_name(t, e);
      out << "(equal_c " << concept_name(t, c.handle) << ' ' << other << ")\n";
    }
  return out.str();
}

std::string readable(const Terminology &t) {
  std::ostringstream out;
  for (const Concept &c : t.concepts) {
    out << "  " << concept_name(t, c.handle) << (c.defined ? " = " : " < ");
    readable_of(t, c.description, &c.told, out);
    for (MvrEntityPtr e : c.equiv) out << "  == " << concept_name(t, e);
    out << '\n';
  }
  return out.str();
}

// Takes positions in t.concepts, not handles. Repeated positions count once, and positions past
// the end have no effect.
Terminology without_concepts(const Terminology &t, const std::vector<size_t> &positions) {
  std::unordered_set<MvrEntityPtr> gone;
  std::unordered_set<size_t> drop(positions.begin(), positions.end());
  Terminology out;
  out.top = t.top;
  out.bottom = t.bottom;
  for (size_t i = 0; i < t.concepts.size(); ++i)
    if (drop.count(i))
      gone.insert(t.concepts[i].handle);
    else
      out.concepts.push_back(t.concepts[i]);
  auto is_gone = [&](MvrEntityPtr h) { return gone.count(h) > 0; };
  // Runs after the set of removed handles is complete, because a concept may name one that comes
  // later. A definition that loses all its parts stays, with an empty description.
  for (Concept &c : out.concepts) {
    strip(&c.description, gone);
    erase_if(&c.told, is_gone);
    erase_if(&c.equiv, is_gone);
  }
  return out;
}

// Parts are numbered description first, then equivalences, then the defined flag. without_part
// relies on this order.
size_t part_count(const Concept &c) { return desc_parts(c.description) + c.equiv.size() + (c.defined ? 1 : 0); }

Terminology without_part(const Terminology &t, size_t i, size_t p) {
  Terminology out = t;
  Concept &c = out.concepts[i];
  // Counted before anything is removed, as it marks where the equivalences begin.
  size_t in_desc = desc_parts(c.description);
  if (p < in_desc) {
    MvrEntityPtr atom = 0;
    remove_desc_part(&c.description, &p, &atom);
    // Told must not name an atom the description no longer has. Zero means that the removed part
    // was not an outer atom, and told is left alone.
    if (atom) erase_if(&c.told, [&](MvrEntityPtr h) { return h == atom; });
  } else if (p - in_desc < c.equiv.size()) {
    c.equiv.erase(c.equiv.begin() + static_cast<std::ptrdiff_t>(p - in_desc));
  } else {
    // The last number, part_count - 1, turns a definition into a primitive concept with the same
    // description. p is expected to be below part_count.
    c.defined = false;
  }
  return out;
}

}  // namespace mvr::test::aln
