#include "containers/vector.h"

namespace mvr {

uint32_t HandleVector::index_of_min(const V *v) {
  if (v->count == 0) return MVR_NOT_FOUND;
  uint32_t best = 0;
  for (uint32_t i = 1; i < v->count; ++i)
    if (v->storage[i] < v->storage[best]) best = i;
  return best;
}

uint32_t HandleVector::index_of_max(const V *v) {
  if (v->count == 0) return MVR_NOT_FOUND;
  uint32_t best = 0;
  for (uint32_t i = 1; i < v->count; ++i)
    if (v->storage[i] > v->storage[best]) best = i;
  return best;
}

// Halving while the window holds more than 8 elements, then a linear finish.
uint32_t HandleVector::insertion_index_sorted(const V *v, MvrEntityPtr x) {
  uint32_t lo = 0, hi = v->count;
  while (hi - lo > 8) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (v->storage[mid] >= x)
      hi = mid;
    else
      lo = mid + 1;
  }
  while (lo < hi && v->storage[lo] < x) ++lo;
  return lo;
}

uint32_t HandleVector::index_of_sorted(const V *v, MvrEntityPtr x) {
  uint32_t lo = insertion_index_sorted(v, x);
  return lo < v->count && v->storage[lo] == x ? lo : MVR_NOT_FOUND;
}

// Iterative quicksort with a fixed stack of 64 pending upper bounds and a
// deterministic pivot sequence, so the same input always takes the same steps.
void HandleVector::sort_range(V *v, uint32_t start, uint32_t n) {
  if (n < 2) return;
  MvrEntityPtr *base = v->storage + start;
  uint32_t stack[64];
  uint32_t lo = 0, hi = n, depth = 0, seed = 31;
  for (;;) {
    while (lo + 1 < hi) {
      if (depth == 64) {
        // Every pending range lies right of lo and ends at stack[0].
        hi = stack[0];
        depth = 0;
      }
      stack[depth++] = hi;
      MvrEntityPtr pivot = base[lo + seed % (hi - lo)];
      seed = seed * 69069u + 1u;
      // Hoare partition; i and j stay within [lo, hi) because the pivot is there.
      uint32_t i = lo - 1, j = hi;
      for (;;) {
        do ++i; while (base[i] < pivot);
        do --j; while (pivot < base[j]);
        if (i >= j) break;
        MvrEntityPtr tmp = base[i];
        base[i] = base[j];
        base[j] = tmp;
      }
      hi = j + 1;
    }
    if (depth == 0) return;
    --depth;
    lo = hi;
    hi = stack[depth];
  }
}

}  // namespace mvr
