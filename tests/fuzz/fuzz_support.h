// Shared pieces of the fuzz targets: the input read as a stream of small
// decisions, descriptions decoded from it, a printer, and the checks of the
// description layout and of normal forms. A failed check prints what it saw
// and aborts, which libFuzzer reports as a crash with the input saved.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "containers/bits.h"
#include "description/sem_desc.h"
#include "marvolt.h"

namespace fuzz {

#define FUZZ_CHECK(cond, what)                                                                       \
  do {                                                                                               \
    if (!(cond)) {                                                                                   \
      std::fprintf(stderr, "check failed: %s at %s:%d\n  %s\n", #cond, __FILE__, __LINE__,          \
                   std::string(what).c_str());                                                       \
      std::abort();                                                                                  \
    }                                                                                                \
  } while (0)

// With MARVOLT_FUZZ_TRACE set, the targets print what they decode from their
// input, to reproduce a finding by hand.
inline bool tracing() {
  static const bool on = std::getenv("MARVOLT_FUZZ_TRACE") != nullptr;
  return on;
}
#define FUZZ_TRACE(...)                     \
  do {                                      \
    if (fuzz::tracing()) {                  \
      std::fprintf(stderr, "trace: ");      \
      std::fprintf(stderr, __VA_ARGS__);    \
      std::fprintf(stderr, "\n");           \
    }                                       \
  } while (0)

// The input as a stream of bytes; an exhausted stream reads zeros, so every
// decoder ends.
class Input {
 public:
  Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // A value below n (n from 1 to 256).
  uint32_t below(uint32_t n) { return byte() % n; }
  bool flag() { return byte() & 1; }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | byte();
    return v;
  }
  // A cardinality: mostly small, sometimes at the edges of the range.
  uint32_t cardinality() {
    uint8_t b = byte();
    if (b >= 0xF8) return b == 0xFF ? MVR_UNBOUNDED : MVR_UNBOUNDED - 1;
    if (b >= 0xF0) return u32();
    return b % 6;
  }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
};

// The handles a decoded description draws from: atoms (concepts), roles.
struct Vocabulary {
  MvrEntityPtr first_atom = 1;
  uint32_t atoms = 8;
  MvrEntityPtr first_role = 100;
  uint32_t roles = 3;
  MvrEntityPtr atom(Input &in) const { return first_atom + in.below(atoms); }
  MvrEntityPtr role(Input &in) const { return first_role + in.below(roles); }
};

// A new description built with the exported additions, as hosts and the
// knowledge base build them: up to 7 constituents per level, fillers up to
// `depth` levels deep.
inline MvrSemDesc *read_description(Input &in, const Vocabulary &v, int depth = 3) {
  MvrSemDesc *d = mvr_sem_desc_alloc();
  if (!d) return nullptr;
  for (uint32_t n = in.below(8); n > 0 && !in.empty(); --n) {
    switch (in.below(depth > 0 ? 5 : 4)) {
      case 0: mvr_sem_desc_add_atom(d, v.atom(in)); break;
      case 1: mvr_sem_desc_add_neg(d, v.atom(in)); break;
      case 2: mvr_sem_desc_add_gt(d, v.role(in), in.cardinality()); break;
      case 3: mvr_sem_desc_add_lt(d, v.role(in), in.cardinality()); break;
      default: {
        MvrEntityPtr role = v.role(in);
        MvrSemDesc *filler = read_description(in, v, depth - 1);
        mvr_sem_desc_add_uv(d, role, filler);
        mvr_sem_desc_free(filler);
      }
    }
  }
  return d;
}

// The description as text: atoms, !negated atoms, min n r, max n r, all r (...).
inline std::string describe(const MvrSemDesc *d) {
  if (!d) return "null";
  std::string out;
  auto word = [&](const std::string &w) { out += (out.empty() ? "" : " ") + w; };
  if (const MvrEntityPtrVector *v = mvr_sem_desc_get_atoms(d))
    for (uint32_t i = 0; i < v->count; ++i) word(std::to_string(v->storage[i]));
  if (const MvrEntityPtrVector *v = mvr_sem_desc_get_negs(d))
    for (uint32_t i = 0; i < v->count; ++i) word("!" + std::to_string(v->storage[i]));
  if (const MvrCardinalityRoleVector *v = mvr_sem_desc_get_gts(d))
    for (uint32_t i = 0; i < v->count; ++i)
      word("min " + std::to_string(v->storage[i].cardinality) + " " + std::to_string(v->storage[i].role));
  if (const MvrCardinalityRoleVector *v = mvr_sem_desc_get_lts(d))
    for (uint32_t i = 0; i < v->count; ++i)
      word("max " + std::to_string(v->storage[i].cardinality) + " " + std::to_string(v->storage[i].role));
  if (const MvrUniversalRoleVector *v = mvr_sem_desc_get_uvs(d))
    for (uint32_t i = 0; i < v->count; ++i)
      word("all " + std::to_string(v->storage[i].role) + " (" + describe(v->storage[i].filler) + ")");
  return out;
}

// The record is well formed: presence bits and table agree, every vector
// holds at most its capacity (0 or a power of two, with storage), every
// universal record has a filler, recursively.
inline void check_layout(const MvrSemDesc *d) {
  FUZZ_CHECK(!(d->header & 0x80), describe(d));
  FUZZ_CHECK((d->components == nullptr) == (mvr::component_count(d) == 0), describe(d));
  uint32_t total = 0;
  for (uint32_t slot = 0; slot < mvr::component_count(d); ++slot) {
    const MvrEntityPtrVector &v = d->components[slot].handles;  // the three layouts agree
    FUZZ_CHECK(v.count <= v.capacity, describe(d));
    FUZZ_CHECK(v.capacity == 0 || (v.capacity & (v.capacity - 1)) == 0, describe(d));
    FUZZ_CHECK(v.capacity == 0 || v.storage != nullptr, describe(d));
    total += v.count;
  }
  FUZZ_CHECK(mvr_sem_desc_count(d) == total, describe(d));
  if (const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d))
    for (uint32_t i = 0; i < uvs->count; ++i) {
      FUZZ_CHECK(uvs->storage[i].filler != nullptr, describe(d));
      check_layout(uvs->storage[i].filler);
    }
}

// d has just been normalized with `bottom` and the call returned
// `satisfiable`: the bottom form, or the satisfiable form with its six
// properties (no bottom atom, no atom also negated, at-least numbers within
// the at-most numbers, fillers normalized, a bottom filler forbids its role,
// compact components).
inline void check_normal_form(const MvrSemDesc *d, MvrEntityPtr bottom, bool satisfiable) {
  check_layout(d);
  const std::string text = describe(d);
  FUZZ_CHECK(mvr_sem_desc_is_normalized(d), text);
  FUZZ_CHECK(satisfiable == mvr_sem_desc_is_satisfiable(d, bottom), text);
  if (!satisfiable) {
    FUZZ_CHECK((d->header & 0x1F) == MVR_SEM_DESC_ATOMS && mvr_sem_desc_count(d) == 1, text);
    return;
  }
  const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d);
  for (uint32_t i = 0; atoms && i < atoms->count; ++i) {
    FUZZ_CHECK(atoms->storage[i] != bottom, text);
    FUZZ_CHECK(!mvr_sem_desc_has_neg(d, atoms->storage[i]), text);
  }
  const MvrCardinalityRoleVector *gts = mvr_sem_desc_get_gts(d);
  for (uint32_t i = 0; gts && i < gts->count; ++i)
    FUZZ_CHECK(gts->storage[i].cardinality <= mvr_sem_desc_get_lt_card(d, gts->storage[i].role), text);
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
  for (uint32_t i = 0; uvs && i < uvs->count; ++i) {
    const MvrUniversalRole r = uvs->storage[i];
    bool filler_satisfiable = mvr_sem_desc_is_satisfiable(r.filler, bottom);
    check_normal_form(r.filler, bottom, filler_satisfiable);
    if (!filler_satisfiable) {
      FUZZ_CHECK(mvr_sem_desc_get_gt_card(d, r.role) == 0, text);
      FUZZ_CHECK(mvr_sem_desc_get_lt_card(d, r.role) == 0, text);
    }
  }
  for (uint32_t slot = 0; slot < mvr::component_count(d); ++slot) {
    const MvrEntityPtrVector &v = d->components[slot].handles;
    FUZZ_CHECK(v.capacity == (v.count ? mvr::next_pow2(v.count) : 0), text);
  }
}

// Constituents at every depth.
inline uint64_t total_size(const MvrSemDesc *d) {
  uint64_t n = mvr_sem_desc_count(d);
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
  for (uint32_t i = 0; uvs && i < uvs->count; ++i) n += total_size(uvs->storage[i].filler);
  return n;
}

// No universal restriction, at any depth, has an empty filler (the normal
// forms against a terminology hold none).
inline bool has_empty_filler(const MvrSemDesc *d) {
  const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d);
  for (uint32_t i = 0; uvs && i < uvs->count; ++i)
    if (mvr_sem_desc_is_empty(uvs->storage[i].filler) || has_empty_filler(uvs->storage[i].filler)) return true;
  return false;
}

// Subsumption both ways.
inline bool equivalent(const MvrSemDesc *a, const MvrSemDesc *b, MvrEntityPtr bottom) {
  return mvr_sem_desc_subsumes(a, b, bottom) && mvr_sem_desc_subsumes(b, a, bottom);
}

}  // namespace fuzz
