// The subsumption cache: what is known about subsumption between two concept
// handles, in both directions. The loader records the told facts in it and
// the reasoner keeps it; it lives beside the loader so that the knowledge base
// does not reach up into the reasoner. Classification does not read it: told
// facts can be wrong about an unsatisfiable concept, and the taxonomy is built
// from the normal forms alone.
//
// One bucket per unordered pair of concepts, keyed by the pair with the smaller
// handle first, holding a byte of four facts (see kLowSubsumesHigh etc.). Bits
// are only ever added; no pair is ever removed. The record has the layout of
// the entity table with pair keys and one-byte values.
#pragma once

#include <cstdint>

#include "marvolt.h"

struct MvrConceptPair {
  MvrEntityPtr low;   // the smaller handle (unsigned comparison)
  MvrEntityPtr high;  // the larger one; equal to low for a concept and itself
};

struct MvrSubsumptionCache {
  uint32_t bucket_count;
  uint32_t occupied;
  uint32_t count;
  uint32_t *flags;
  MvrConceptPair *keys;
  uint8_t *values;  // always present, one byte per bucket
};

namespace mvr {

// The facts a value byte holds.
constexpr uint8_t kLowSubsumesHigh = 0x1;
constexpr uint8_t kLowNotSubsumesHigh = 0x2;
constexpr uint8_t kHighSubsumesLow = 0x4;
constexpr uint8_t kHighNotSubsumesLow = 0x8;

// Answers of mvr_subsumption_cache_get.
constexpr int32_t kCachedNotSubsumes = 0;
constexpr int32_t kCachedSubsumes = 1;
constexpr int32_t kCachedUnknown = 2;

}  // namespace mvr

// The pair of two handles, smaller first.
MvrConceptPair mvr_concept_pair(MvrEntityPtr a, MvrEntityPtr b);

// A new empty cache with 4 buckets; null when memory runs out.
MvrSubsumptionCache *mvr_subsumption_cache_alloc();
// Releases the arrays and the record; null is ignored.
void mvr_subsumption_cache_free(MvrSubsumptionCache *cache);

// Whether a subsumes b: kCachedSubsumes, kCachedNotSubsumes, or kCachedUnknown
// when nothing is recorded for that direction. A recorded "holds" wins over a
// recorded "does not hold".
int32_t mvr_subsumption_cache_get(const MvrSubsumptionCache *cache, MvrEntityPtr a, MvrEntityPtr b);

// Starts loading the memory that a lookup of a and b will read, so that
// several lookups about to be made wait for memory together. Changes nothing.
void mvr_subsumption_cache_prefetch(const MvrSubsumptionCache *cache, MvrEntityPtr a, MvrEntityPtr b);

// Record a fact about a and b. When the cache cannot grow the fact is dropped
// silently: the cache is only a memo.
void mvr_subsumption_cache_set_subsumes(MvrSubsumptionCache *cache, MvrEntityPtr a, MvrEntityPtr b);
void mvr_subsumption_cache_set_not_subsumes(MvrSubsumptionCache *cache, MvrEntityPtr a, MvrEntityPtr b);
void mvr_subsumption_cache_set_equivalent(MvrSubsumptionCache *cache, MvrEntityPtr a, MvrEntityPtr b);

// The told facts of concept c with told description d (only read): each atom
// of d subsumes c; c and each negated atom of d subsume neither way. Restrictions
// add nothing.
void mvr_subsumption_cache_add_told(MvrSubsumptionCache *cache, MvrEntityPtr c, const MvrSemDesc *d);

// The table operations on pairs, with the entity table's contracts: bucket
// index or MVR_NOT_FOUND; insertion code 1 / 0 / -1 (out index MVR_NOT_FOUND on
// failure; a new bucket's value is not set); rebuild status 0 / -1.
uint32_t uhash_get_MvrSubsumptionCache(const MvrSubsumptionCache *cache, MvrConceptPair pair);
int32_t uhash_put_MvrSubsumptionCache(MvrSubsumptionCache *cache, MvrConceptPair pair, uint32_t *index);
int32_t uhash_resize_MvrSubsumptionCache(MvrSubsumptionCache *cache, uint32_t buckets);
