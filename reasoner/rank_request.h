// The compiled request and the cuts, shared by the scan (rank_scan.cpp) and
// the repair of what contraction keeps (rank_repair.cpp). Internal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "containers/alloc.h"
#include "containers/buffer.h"
#include "marvolt.h"

namespace mvr::scan {

struct Repair;   // what the repair needs of the request (rank_repair.h)
struct Overlay;  // one thread's storage for the repair

enum Kind : uint32_t { kAtoms = 0, kNegs = 1, kGts = 2, kLts = 3, kUvs = 4 };

inline bool test_bit(const uint64_t *b, uint32_t i) { return (b[i >> 6] >> (i & 63)) & 1u; }
inline void set_bit(uint64_t *b, uint32_t i) { b[i >> 6] |= uint64_t{1} << (i & 63); }

constexpr uint8_t kCyclicName = 1;   // the atom's concept is on a told cycle
constexpr uint8_t kBottomName = 2;   // the atom's normal form is the bottom form

// One level of the request: the request itself or a universal filler in it.
struct Level {
  const MvrSemDesc *d;
  const MvrEntityPtrVector *atoms, *negs;
  const MvrCardinalityRoleVector *gts, *lts;
  const MvrUniversalRoleVector *uvs;
  uint32_t n[5];    // elements per kind
  uint32_t off[5];  // first bit of each kind in the level's bit rows
  uint32_t words;   // 64-bit words of one bit row over all constituents
  const MvrSemDesc **normal_form;  // per atom: its concept's normal form, or null
  uint8_t *name_flags;             // per atom: kCyclicName, kBottomName
  uint64_t *below;       // per atom a: the atoms whose concepts a subsumes
  uint64_t *gt_implied;  // per at-least record: the atoms whose normal forms imply it
  uint64_t *lt_implied;  // per at-most record: the same
  uint64_t *touch;       // per atom: the constituents its normal form asks for or restricts
  uint8_t *uv_bottom;    // per universal record: its filler is the bottom form
  uint32_t *slots[2];    // per handle kind: open addressing over the handles, index + 1 (0 empty)
  uint32_t slot_mask[2];
  Level **child;         // per universal record: its filler's level
  double max_penalty;    // mvr_sem_desc_abduction_max_penalty of d
  bool unfolded;         // d carries the unfolded mark
  bool self_closed;      // d's names are closed under unfolding (contraction's test, nothing lost)
  uint32_t index;        // of the level's cut
  uint32_t uv_base;      // first of its children in a thread's child table
};

struct Request {
  MvrKb *kb;
  MvrEntityPtr bottom;
  bool simple = true;        // every level holds each atom, negation and role once per kind
  bool clash_free = false;   // the terminology cannot clash, so contraction never repairs
  bool trust_closed = false; // no top description: normal forms are closed under unfolding
  bool contraction_fails = false;  // a name's normal form could not be had
  Level *top = nullptr;
  Repair *repair = nullptr;  // null: what contraction keeps is repaired by the services
  uint32_t levels = 0, words = 0, uvs = 0;
  Buffer<void *> blocks;  // every allocation of the compiled request

  void *alloc(size_t bytes) {
    void *p = mem_calloc(1, bytes ? bytes : 1);
    if (p && !blocks.push(p)) {
      mem_free(p);
      return nullptr;
    }
    return p;
  }
  template <class T>
  T *array(size_t n) {
    return static_cast<T *>(alloc(sizeof(T) * n));
  }
};

// What contraction took from one level: removed constituents, and universal
// restrictions whose filler was replaced by a cut of its own.
struct Cut {
  const Level *level;
  uint64_t *removed;
  uint64_t *replaced;
  Cut **child;   // per universal record of the level
  bool changed;  // something was given up here (the level's part of G is not empty)
};

// Which handles of one kind of a request level an offer's vector holds.
struct Held {
  uint64_t offer;  // the scoring thread's count of offers when it was found
  const MvrEntityPtrVector *handles;
  uint64_t bits;
};

struct Cuts {
  Held *held;  // per level and handle kind
  Cut *cuts;
  uint64_t *bits;
  Cut **children;
  Overlay *overlay;  // null without a repair
};

inline uint32_t slot_of(MvrEntityPtr h, uint32_t mask) {
  return static_cast<uint32_t>((h * 0x9E3779B97F4A7C15u) >> 40) & mask;
}

// The position of handle h among the level's handles of kind k, or
// MVR_NOT_FOUND.
inline uint32_t find_handle(const Level &l, Kind k, MvrEntityPtr h) {
  const uint32_t *t = l.slots[k];
  const uint32_t mask = l.slot_mask[k];
  const MvrEntityPtrVector *v = k == kAtoms ? l.atoms : l.negs;
  for (uint32_t i = slot_of(h, mask);; i = (i + 1) & mask) {
    uint32_t at = t[i];
    if (at == 0) return MVR_NOT_FOUND;
    if (v->storage[at - 1] == h) return at - 1;
  }
}

// Whether x holds what the terminology says about each of its names, at
// every level (contraction's closed()). May normalize the concepts x names.
bool closed(MvrKb *kb, const MvrSemDesc *x);

}  // namespace mvr::scan
