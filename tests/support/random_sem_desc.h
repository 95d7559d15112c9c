// Random semantic descriptions for property tests.
//
// Handles come from small ranges, so that atoms meet negated atoms, roles
// recur across kinds and levels, and clashes happen often. Descriptions are
// built with the testing additions only, as the knowledge base builds them
// (no duplicate atoms, one record per role and kind, no trivial restrictions).
// Deterministic for a given seed.
#pragma once

#include <cstdint>
#include <memory>
#include <random>

#include "marvolt.h"

namespace mvr::test {

struct SemDescDeleter {
  void operator()(MvrSemDesc *d) const { mvr_sem_desc_free(d); }
};
using SemDescPtr = std::unique_ptr<MvrSemDesc, SemDescDeleter>;

struct RandomSemDescShape {
  uint32_t concepts = 6;        // atoms and negated atoms are drawn from 1..concepts
  uint32_t roles = 3;           // roles are drawn from 101..100+roles
  uint32_t max_per_kind = 3;    // at most this many draws per kind and level
  uint32_t max_cardinality = 4; // numbers are drawn from 0..max_cardinality
  uint32_t max_depth = 2;       // nesting of universal fillers
  MvrEntityPtr bottom = 0xB0770Bu;
  uint32_t bottom_percent = 3;  // chance that an atom draw gives the bottom handle
};

class RandomSemDesc {
 public:
  explicit RandomSemDesc(uint64_t seed, RandomSemDescShape shape = {}) : rng_(seed), shape_(shape) {}

  // A new random description (not normalized), owned by the caller.
  SemDescPtr next();
  // A new random description brought to normal form with the shape's bottom.
  SemDescPtr next_normalized();

  MvrEntityPtr concept_handle() { return 1 + below(shape_.concepts); }
  MvrEntityPtr role_handle() { return 101 + below(shape_.roles); }
  uint32_t below(uint32_t n) { return n ? static_cast<uint32_t>(rng_() % n) : 0; }
  const RandomSemDescShape &shape() const { return shape_; }
  std::mt19937_64 &rng() { return rng_; }

 private:
  void fill(MvrSemDesc *d, uint32_t depth);

  std::mt19937_64 rng_;
  RandomSemDescShape shape_;
};

}  // namespace mvr::test
