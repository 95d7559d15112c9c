// Random ALN terminologies over handles, for comparing the engine's taxonomy
// with an independent reasoner's.
//
// A terminology is a neutral record: per concept its handle, whether it is
// defined (equivalent to its description) or primitive (subsumed by it), its
// told subsumers (always atoms of its description), its named equivalences
// and its description. It can be written as the lines of TestProvider
// (test_provider.h) or as a TBox in FaCT++'s LISP syntax.
//
// The generator only builds terminologies on which structural subsumption of
// normal forms and standard description-logic semantics agree:
// - a negated atom names a "plain" primitive concept: one whose description
//   holds only atoms of other plain primitive concepts, so it is satisfiable
//   and not equivalent to top. Negating an unsatisfiable or top-equivalent
//   name would make ¬P mean top or bottom, which a negated atom cannot show;
// - negated atoms occur only in descriptions of primitive concepts. As part
//   of a subsumer a negated atom ¬P demands ¬P literally, while semantically
//   any concept disjoint from P (through a number restriction, say) is below
//   ¬P; a primitive subsumer also demands its own name, which hides this;
// - named equivalences join primitive concepts, synonyms, top and bottom,
//   never a defined concept: a name with named equivalences stays in normal
//   forms, so a defined concept with a synonym would no longer be replaced by
//   its definition and would lose the subsumees of its definition;
// - unless asked for, a group of named equivalences (other than bottom's) is
//   not named by a definition at any depth, not negated, and not told on both
//   sides. Concepts of a group share one stored normal form, which holds the
//   handle of the member expanded first (and, once a cycle clears its marks,
//   of the member asked next): a definition naming another member, or a
//   negation of one, then misses the group, and so does a concept unfolded
//   before the group's normal form changed. FaCT++ finds these subsumptions
//   and clashes; the engine does not, pairwise subsumption included;
// - no explicit at-most 0: ≤ 0 R is below every ∀R.C, which a comparison of
//   universal restrictions role by role does not see (∀R.⊥ gives ≤ 0 R beside
//   the universal restriction, and that case is seen);
// - no cycle runs through a universal filler (unfolding leaves such a filler
//   unexpanded, where semantics would need a fixpoint), and every told cycle
//   holds a primitive concept (a cycle of definitions alone loses every name
//   on it, which makes them equivalent to their common atoms).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "marvolt.h"

namespace mvr::test::aln {

struct Number {
  MvrEntityPtr role;
  uint32_t n;
};
struct All;
struct Desc {
  std::vector<MvrEntityPtr> atoms, negs;
  std::vector<Number> at_least, at_most;
  std::vector<All> alls;

  bool empty() const;
};
struct All {
  MvrEntityPtr role;
  Desc filler;
};
inline bool Desc::empty() const {
  return atoms.empty() && negs.empty() && at_least.empty() && at_most.empty() && alls.empty();
}

struct Concept {
  MvrEntityPtr handle = 0;
  bool defined = false;
  std::vector<MvrEntityPtr> told;   // a subset of description.atoms
  std::vector<MvrEntityPtr> equiv;  // named equivalences
  Desc description;
};

struct Terminology {
  MvrEntityPtr top = 1, bottom = 2;
  std::vector<Concept> concepts;  // in the order the provider lists them
};

enum class Shape {
  mixed,          // a bit of everything
  defined,        // many defined concepts, defined told subsumers, equal definitions
  restrictions,   // number restrictions and nested universal restrictions
  cycles,         // told cycles, synonyms and named equivalences, top and bottom
  unsatisfiable,  // negations and number clashes reaching told atoms
  hard,           // a wide top, deep told trees, definitions from atoms far up
};

const char *shape_name(Shape shape);
std::vector<Shape> all_shapes();

// A terminology of about n concepts (handles from 10 up), the same for the
// same arguments. The list order is shuffled, except in the hard shape, which
// lists concepts as they were generated. With `groups_everywhere`, groups of
// named equivalences are also named by definitions, negated, and told on
// both sides (see above).
Terminology generate(Shape shape, size_t n, uint64_t seed, bool groups_everywhere = false);

// The lines of TestProvider for the terminology.
std::vector<std::string> provider_lines(const Terminology &t);
// The inverse of provider_lines, for terminologies written by hand: lines
// "concept 12 defined told 11 equiv 13 : 11 min 1 1000000" in list order (an
// optional "vocabulary 1 2" first). Role handles count from 1000000.
Terminology parse_terminology(const std::vector<std::string> &lines);
// The terminology as a FaCT++ TBox.
std::string fact_tbox(const Terminology &t);
// A readable form, one concept a line: "c12 < c3 c4 min 1 r0", "c7 = ...",
// "c8 == c9" (named equivalence), told subsumers marked with a star.
std::string readable(const Terminology &t);

// The names both reasoners use for a handle: TOP, BOTTOM or c<handle>.
std::string concept_name(const Terminology &t, MvrEntityPtr h);
std::string role_name(MvrEntityPtr role);

// Edits for delta reduction; each keeps the generator's guarantees.
// Removes the concepts at the given list positions and every mention of them.
Terminology without_concepts(const Terminology &t, const std::vector<size_t> &positions);
// The number of removable parts of concept i: atoms, negated atoms,
// restrictions at any depth, named equivalences and the defined flag.
size_t part_count(const Concept &c);
// Concept i without its part p (numbered as part_count counts); a defined
// concept's part "defined flag" makes it primitive.
Terminology without_part(const Terminology &t, size_t i, size_t p);

}  // namespace mvr::test::aln
