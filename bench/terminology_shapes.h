// Generated terminologies for the classification benchmarks, the axiom
// provider that feeds one to a reasoner, and a writer of the same terminology
// in FaCT++'s LISP syntax so that an independent reasoner can classify it too.
//
// Concepts are 100 + i for i = 0..N-1, then kFillers filler concepts (atoms of
// universal fillers and of negations, primitive, without description); roles
// are 10 + k. Told subsumers are always atoms of the concept's description.
//
// Two shapes:
//
// Layered, concepts in ten levels below sixteen roots, each level a fixed
// factor larger than the one above (about 1.4 for 10^3 concepts, 2.7 for
// 2x10^5):
//   - a told-subsumer hierarchy with multiple inheritance: every concept below
//     the first level has a told subsumer on the level above, and three in
//     ten a second one, a neighbour of the first; told subsumers are always
//     primitive concepts;
//   - a fifth of the concepts below the first level are defined (equivalent
//     to their description): their told subsumers and an at-least or a
//     universal restriction, so the second pass and both searches run;
//   - primitive concepts carry restrictions of the same kinds (which puts
//     some of them below defined concepts), now and then a negated atom or an
//     at-most restriction, so the knowledge base can clash and satisfiability
//     is tested; an at-most below a larger inherited at-least makes a concept
//     unsatisfiable.
//
// Hard, a wide forest whose defined concepts sit high up:
//   - one concept in a hundred is a root, so top has over a thousand
//     children at 10^5 concepts (the roots and the fillers), two thousand at
//     2x10^5;
//   - every other primitive concept joins a tree chosen with weight 1/(k+1)
//     for the k-th root, below a member of it chosen uniformly (a random
//     recursive tree, depth about the logarithm of its size): the first trees
//     hold thousands of concepts, most hold tens to hundreds;
//   - a fifth of the non-root concepts are defined, from an atom three to seven
//     levels above a random member of a tree, with an at-least or a universal
//     restriction: their atoms have about two hundred descendants in the
//     median from 10^4 concepts on, a tenth of them over a thousand at 10^5,
//     and the descendants that carry the restriction (or a stronger one)
//     belong below the defined concept without being told so;
//   - one primitive concept in eight also has a defined told subsumer, one of
//     the same tree where the tree has one;
//   - restrictions, negations and at-most restrictions on primitive concepts
//     as in the layered shape.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "marvolt.h"

namespace shapes {

constexpr MvrEntityPtr kTop = 1, kBottom = 2, kFirstConcept = 100, kFirstFiller = 50000000;
constexpr MvrEntityPtr kFirstRole = 10;
constexpr uint32_t kLevels = 10, kFillers = 64, kRoles = 8;

struct Concept {
  bool defined = false;
  std::vector<uint32_t> told;  // concept indexes
  int negated_filler = -1;     // -1: none
  int at_least_role = -1, at_most_role = -1, universal_role = -1;
  uint32_t at_least = 0, at_most = 0, filler = 0;
};

struct Terminology {
  std::vector<Concept> concepts;
};

enum class Shape { layered, hard };

inline const char *shape_name(Shape s) { return s == Shape::layered ? "layered" : "hard"; }

class Dice {
 public:
  explicit Dice(uint32_t seed) : rng_(seed) {}
  uint32_t roll(uint32_t k) { return static_cast<uint32_t>(rng_() % k); }
  bool chance(uint32_t percent) { return roll(1000) < percent * 10; }
  double unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_); }

 private:
  std::mt19937 rng_;
};

// Restrictions of a primitive concept, the same mix in both shapes.
inline void add_primitive_restrictions(Concept &c, Dice &dice) {
  if (dice.chance(10)) c.at_least_role = static_cast<int>(dice.roll(kRoles)), c.at_least = 1 + dice.roll(4);
  if (dice.chance(5)) c.universal_role = static_cast<int>(dice.roll(kRoles));
  if (dice.chance(3)) c.negated_filler = static_cast<int>(dice.roll(kFillers));
  if (dice.chance(2)) c.at_most_role = static_cast<int>(dice.roll(kRoles)), c.at_most = 3 + dice.roll(2);
}

// A defined concept's restriction: an at-least or a universal one.
inline void add_defined_restriction(Concept &c, Dice &dice) {
  if (dice.chance(50))
    c.universal_role = static_cast<int>(dice.roll(kRoles));
  else
    c.at_least_role = static_cast<int>(dice.roll(kRoles)), c.at_least = 1 + dice.roll(2);
}

inline Terminology generate_layered(uint32_t n, uint32_t seed) {
  Dice dice(seed);
  // Sixteen roots and ten levels; each level is g times the one above, with
  // g chosen so that the levels hold n concepts (the last takes the rest).
  auto total = [](double g) {
    double sum = 0, w = 16;
    for (uint32_t l = 0; l < kLevels; ++l, w *= g) sum += w;
    return sum;
  };
  double g = 1.01;
  while (total(g) < n) g += 0.01;
  std::vector<uint32_t> level_start;
  uint32_t next = 0;
  double w = 16;
  for (uint32_t l = 0; l < kLevels; ++l, w *= g) {
    level_start.push_back(next);
    uint32_t size = l + 1 == kLevels ? n - next : std::min(n - next, static_cast<uint32_t>(w));
    next += size;
  }
  level_start.push_back(n);
  Terminology t;
  t.concepts.resize(n);
  // The primitive concept of level l nearest to position `pos` of that
  // level, other than `not_this`; -1 when there is none.
  auto primitive_near = [&](uint32_t l, int64_t pos, int64_t not_this) -> int64_t {
    const int64_t lo = level_start[l], size = level_start[l + 1] - level_start[l];
    for (int64_t d = 0; d < size; ++d)
      for (int64_t q : {pos + d, pos - d})
        if (q >= 0 && q < size && lo + q != not_this && !t.concepts[lo + q].defined) return lo + q;
    return -1;
  };
  for (uint32_t l = 0; l < kLevels; ++l)
    for (uint32_t i = level_start[l]; i < level_start[l + 1]; ++i) {
      Concept &c = t.concepts[i];
      c.defined = l > 0 && dice.chance(20);
      if (l > 0) {
        // The parent sits above the concept's position; a second one, for
        // three in ten, is a neighbour of it, so that the hierarchy stays
        // close to a tree of depth ten.
        const double scale = static_cast<double>(level_start[l] - level_start[l - 1]) /
                             static_cast<double>(level_start[l + 1] - level_start[l]);
        const auto above = static_cast<int64_t>((i - level_start[l]) * scale);
        int64_t parent = primitive_near(l - 1, above, -1);
        if (parent >= 0) c.told.push_back(static_cast<uint32_t>(parent));
        if (parent >= 0 && dice.chance(30)) {
          int64_t extra = primitive_near(l - 1, parent - level_start[l - 1] + (dice.chance(50) ? 1 : -1), parent);
          if (extra >= 0) c.told.push_back(static_cast<uint32_t>(extra));
        }
      }
      c.filler = dice.roll(kFillers);
      if (c.defined)
        add_defined_restriction(c, dice);
      else
        add_primitive_restrictions(c, dice);
    }
  return t;
}

inline Terminology generate_hard(uint32_t n, uint32_t seed) {
  Dice dice(seed);
  Terminology t;
  t.concepts.resize(n);
  struct Tree {
    std::vector<uint32_t> primitives;  // members that can be told parents
    std::vector<uint32_t> defined;     // defined concepts built from its atoms
  };
  std::vector<Tree> trees;
  std::vector<int64_t> parent(n, -1);  // tree parent of a primitive concept
  std::vector<uint32_t> all_defined;
  // Tree k with weight about 1/(k+1): inverse of the harmonic distribution's
  // continuous approximation.
  auto pick_tree = [&]() {
    const double r = static_cast<double>(trees.size());
    auto k = static_cast<size_t>(std::exp(dice.unit() * std::log(r + 1.0)) - 1.0);
    return std::min(k, trees.size() - 1);
  };
  for (uint32_t i = 0; i < n; ++i) {
    Concept &c = t.concepts[i];
    c.filler = dice.roll(kFillers);
    if (i % 100 == 0) {
      trees.push_back({{i}, {}});
      add_primitive_restrictions(c, dice);
      continue;
    }
    const size_t k = pick_tree();
    Tree &tree = trees[k];
    const uint32_t member = tree.primitives[dice.roll(static_cast<uint32_t>(tree.primitives.size()))];
    c.defined = dice.chance(20);
    if (c.defined) {
      int64_t atom = member;
      for (uint32_t up = 3 + dice.roll(5); up > 0 && parent[atom] >= 0; --up) atom = parent[atom];
      c.told.push_back(static_cast<uint32_t>(atom));
      add_defined_restriction(c, dice);
      tree.defined.push_back(i);
      all_defined.push_back(i);
      continue;
    }
    parent[i] = member;
    c.told.push_back(member);
    if (dice.roll(8) == 0) {
      const std::vector<uint32_t> &from = tree.defined.empty() ? all_defined : tree.defined;
      if (!from.empty()) c.told.push_back(from[dice.roll(static_cast<uint32_t>(from.size()))]);
    }
    add_primitive_restrictions(c, dice);
    tree.primitives.push_back(i);
  }
  return t;
}

inline Terminology generate(Shape shape, uint32_t n, uint32_t seed = 7) {
  return shape == Shape::layered ? generate_layered(n, seed) : generate_hard(n, seed);
}

inline uint32_t tbox_concepts(const Terminology &t) { return static_cast<uint32_t>(t.concepts.size()) + kFillers; }

// ---- axiom provider ----

inline MvrEntityPtr concept_handle(uint32_t i) { return kFirstConcept + i; }

inline MvrVocabulary provider_vocabulary(void *) { return {kTop, kBottom}; }

inline MvrEntityPtrVector *provider_concepts(void *context) {
  const auto *t = static_cast<const Terminology *>(context);
  MvrEntityPtrVector *v = vector_alloc_MvrEntityPtr();
  vector_reserve_capacity_MvrEntityPtr(v, tbox_concepts(*t));
  for (uint32_t i = 0; i < t->concepts.size(); ++i) vector_push_MvrEntityPtr(v, concept_handle(i));
  for (uint32_t f = 0; f < kFillers; ++f) vector_push_MvrEntityPtr(v, kFirstFiller + f);
  return v;
}

inline MvrSemDesc *provider_description(void *context, MvrEntityPtr h, MvrSubsumers *subsumers) {
  const auto *t = static_cast<const Terminology *>(context);
  MvrSemDesc *d = mvr_sem_desc_alloc();
  if (h < kFirstConcept || h >= kFirstConcept + t->concepts.size()) return d;
  const Concept &c = t->concepts[h - kFirstConcept];
  for (uint32_t p : c.told) {
    mvr_subsumers_add_told(subsumers, concept_handle(p));
    mvr_sem_desc_add_atom(d, concept_handle(p));
  }
  if (c.defined) mvr_subsumers_mark_equivalence_with_expression(subsumers);
  if (c.negated_filler >= 0) mvr_sem_desc_add_neg(d, kFirstFiller + c.negated_filler);
  if (c.at_least_role >= 0) mvr_sem_desc_add_gt(d, kFirstRole + c.at_least_role, c.at_least);
  if (c.at_most_role >= 0) mvr_sem_desc_add_lt(d, kFirstRole + c.at_most_role, c.at_most);
  if (c.universal_role >= 0) {
    MvrSemDesc *f = mvr_sem_desc_alloc();
    mvr_sem_desc_add_atom(f, kFirstFiller + c.filler);
    mvr_sem_desc_add_uv(d, kFirstRole + c.universal_role, f);
    mvr_sem_desc_free(f);
  }
  return d;
}

inline MvrEntityPtrVector *provider_no_individuals(void *) { return nullptr; }
inline MvrSemDesc *provider_no_description(void *, MvrEntityPtr) { return mvr_sem_desc_alloc(); }

// A reasoner built from t (which must outlive the call only).
inline MvrReasoner *load(Terminology *t) {
  MvrAxiomProvider *p = mvr_axiom_provider_alloc(t, provider_vocabulary, provider_concepts, provider_description,
                                                 provider_no_individuals, provider_no_description, nullptr);
  MvrReasoner *r = mvr_reasoner_alloc(p);
  mvr_axiom_provider_free(p);
  return r;
}

// ---- FaCT++ LISP ----

// Concept i is c<i>, filler f is f<f>, role k is r<k>; top and bottom are
// FaCT++'s TOP and BOTTOM and never named in the file.
inline std::string lisp_concept_name(uint32_t i) { return "c" + std::to_string(i); }

// Writes t to `path`; false when the file cannot be written.
inline bool write_fact_lisp(const Terminology &t, const char *path) {
  FILE *f = std::fopen(path, "w");
  if (!f) return false;
  for (uint32_t k = 0; k < kRoles; ++k) std::fprintf(f, "(defprimrole r%u)\n", k);
  for (uint32_t j = 0; j < kFillers; ++j) std::fprintf(f, "(defprimconcept f%u)\n", j);
  std::vector<std::string> parts;
  for (uint32_t i = 0; i < t.concepts.size(); ++i) {
    const Concept &c = t.concepts[i];
    parts.clear();
    for (uint32_t p : c.told) parts.push_back(lisp_concept_name(p));
    if (c.negated_filler >= 0) parts.push_back("(not f" + std::to_string(c.negated_filler) + ")");
    if (c.at_least_role >= 0)
      parts.push_back("(atleast " + std::to_string(c.at_least) + " r" + std::to_string(c.at_least_role) + ")");
    if (c.at_most_role >= 0)
      parts.push_back("(atmost " + std::to_string(c.at_most) + " r" + std::to_string(c.at_most_role) + ")");
    if (c.universal_role >= 0)
      parts.push_back("(all r" + std::to_string(c.universal_role) + " f" + std::to_string(c.filler) + ")");
    const char *head = c.defined ? "defconcept" : "defprimconcept";
    const std::string name = lisp_concept_name(i);
    if (parts.empty()) {
      // A defined concept always has its restriction, so this is primitive.
      std::fprintf(f, "(%s %s)\n", head, name.c_str());
    } else if (parts.size() == 1) {
      std::fprintf(f, "(%s %s %s)\n", head, name.c_str(), parts[0].c_str());
    } else {
      std::fprintf(f, "(%s %s (and", head, name.c_str());
      for (const std::string &p : parts) std::fprintf(f, " %s", p.c_str());
      std::fputs("))\n", f);
    }
  }
  return std::fclose(f) == 0;
}

}  // namespace shapes
