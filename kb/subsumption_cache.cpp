/*
 * Keeps pairwise subsumption facts in an open hash table, where both directions of a pair share
 * one bucket and differ only in the bits of its value byte. The setters turn a directed fact into
 * bits by comparing the two handles and merge them through add_bits; the lookup makes the same
 * comparison to pick the bits it tests. The told-fact loader feeds the same path, while the uhash
 * functions expose the raw table to callers that handle the value byte themselves.
 */
#include "kb/subsumption_cache.h"

#include "containers/hash.h"
#include "containers/open_table.h"

namespace mvr {
namespace {

struct SubsumptionCacheTraits {
  using Table = MvrSubsumptionCache;
  using Key = MvrConceptPair;
  using Value = uint8_t;
  static constexpr bool kHasValues = true;
  static uint32_t hash(const MvrConceptPair &p) {
    return handle_hash(p.low) * 92821u + 25803449u + handle_hash(p.high);
  }
  static bool equal(const MvrConceptPair &a, const MvrConceptPair &b) { return a.low == b.low && a.high == b.high; }
};

using CacheTable = OpenTable<SubsumptionCacheTraits>;

// The holds and fails bits of the question "does a subsume b".
uint8_t holds_bit(MvrEntityPtr a, MvrEntityPtr b) { return a < b ? kLowSubsumesHigh : kHighSubsumesLow; }
// For a = 7, b = 3 the question concerns the larger handle, so this gives 0x8 and holds_bit gives
// 0x4. Equal handles also take the high side in both functions, which keeps writes and reads
// consistent.
uint8_t fails_bit(MvrEntityPtr a, MvrEntityPtr b) { return a < b ? kLowNotSubsumesHigh : kHighNotSubsumesLow; }

void add_bits(MvrSubsumptionCache *cache, MvrEntityPtr a, MvrEntityPtr b, uint8_t bits) {
  uint32_t i;
  int32_t code = CacheTable::put(cache, mvr_concept_pair(a, b), &i);
  // A new bucket's byte is unset, so it must be assigned; OR-ing would keep stray bits. On failure
  // i is no valid index and nothing is written.
  if (code == 1)
    cache->values[i] = bits;
  else if (code == 0)
    cache->values[i] |= bits;
}

}  // namespace
}  // namespace mvr

using mvr::CacheTable;

MvrConceptPair mvr_concept_pair(MvrEntityPtr a, MvrEntityPtr b) {
  return a < b ? MvrConceptPair{a, b} : MvrConceptPair{b, a};
}

MvrSubsumptionCache *mvr_subsumption_cache_alloc() {
  auto *cache = static_cast<MvrSubsumptionCache *>(mvr::mem_calloc(1, sizeof(MvrSubsumptionCache)));
  if (!cache) return nullptr;
  // The values array is sized from bucket_count, so it can only be allocated after the resize has
  // set it.
  if (CacheTable::resize(cache, 1) != 0 || !(cache->values = static_cast<uint8_t *>(mvr::mem_alloc(cache->bucket_count)))) {
    CacheTable::free(cache);
    return nullptr;
  }
  return cache;
}

void mvr_subsumption_cache_free(MvrSubsumptionCache *cache) { CacheTable::free(cache); }

int32_t mvr_subsumption_cache_get(const MvrSubsumptionCache *cache, MvrEntityPtr a, MvrEntityPtr b) {
  uint32_t i = CacheTable::find(cache, mvr_concept_pair(a, b));
  if (i == MVR_NOT_FOUND) return mvr::kCachedUnknown;
  uint8_t value = cache->values[i];
  // Testing the holds bit first settles contradictions: with a < b, a byte of 0x3 answers
  // kCachedSubsumes.
  if (value & mvr::holds_bit(a, b)) return mvr::kCachedSubsumes;
  if (value & mvr::fails_bit(a, b)) return mvr::kCachedNotSubsumes;
  return mvr::kCachedUnknown;
}

void mvr_subsumption_cache_prefetch(const MvrSubsumptionCache *cache, MvrEntityPtr a, MvrEntityPtr b) {
  // With no buckets the mask below would wrap to all ones and index far outside the arrays.
  if (cache->bucket_count == 0) return;
  const uint32_t home = mvr::SubsumptionCacheTraits::hash(mvr_concept_pair(a, b)) & (cache->bucket_count - 1);
  // One flags word covers 16 buckets, so home 35 lies in word 2.
  __builtin_prefetch(&cache->flags[home >> 4]);
  __builtin_prefetch(&cache->keys[home]);
  __builtin_prefetch(&cache->values[home]);
}

void mvr_subsumption_cache_set_subsumes(MvrSubsumptionCache *cache, MvrEntityPtr a, MvrEntityPtr b) {
  mvr::add_bits(cache, a, b, mvr::holds_bit(a, b));
}

void mvr_subsumption_cache_set_not_subsumes(MvrSubsumptionCache *cache, MvrEntityPtr a, MvrEntityPtr b) {
  mvr::add_bits(cache, a, b, mvr::fails_bit(a, b));
}

void mvr_subsumption_cache_set_equivalent(MvrSubsumptionCache *cache, MvrEntityPtr a, MvrEntityPtr b) {
  mvr::add_bits(cache, a, b, mvr::kLowSubsumesHigh | mvr::kHighSubsumesLow);
}

void mvr_subsumption_cache_add_told(MvrSubsumptionCache *cache, MvrEntityPtr c, const MvrSemDesc *d) {
  // The atom is passed first because it is the subsumer.
  if (const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d))
    for (uint32_t i = 0; i < atoms->count; ++i) mvr_subsumption_cache_set_subsumes(cache, atoms->storage[i], c);
  if (const MvrEntityPtrVector *negs = mvr_sem_desc_get_negs(d))
    for (uint32_t i = 0; i < negs->count; ++i)
      mvr::add_bits(cache, c, negs->storage[i], mvr::kLowNotSubsumesHigh | mvr::kHighNotSubsumesLow);
}

uint32_t uhash_get_MvrSubsumptionCache(const MvrSubsumptionCache *cache, MvrConceptPair pair) {
  return CacheTable::find(cache, pair);
}

int32_t uhash_put_MvrSubsumptionCache(MvrSubsumptionCache *cache, MvrConceptPair pair, uint32_t *index) {
  return CacheTable::put(cache, pair, index);
}

int32_t uhash_resize_MvrSubsumptionCache(MvrSubsumptionCache *cache, uint32_t buckets) {
  return CacheTable::resize(cache, buckets);
}
