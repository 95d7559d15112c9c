// The exported vector families: thin wrappers over the generic vector.
#include "containers/vector.h"

// Generates one family of C functions for an element type T by pasting its name into each function
// name and into the record type T##Vector. C linkage has no overloading, so the pasted suffix is
// what keeps the families apart, and each function forwards to mvr::Vector for that record, which
// holds all the logic. The backslashes join the body into one logical line before comments are
// removed, so a // comment inside it would swallow the rest of the macro.
#define MVR_VECTOR_EXPORTS(T)                                                                     \
  using Vec_##T = mvr::Vector<T##Vector>;                                                         \
  T##Vector *vector_alloc_##T(void) { return Vec_##T::alloc(); }                                  \
  void vector_free_##T(T##Vector *v) { Vec_##T::free(v); }                                        \
  T##Vector *vector_copy_##T(const T##Vector *v) { return Vec_##T::copy(v); }                     \
  T##Vector *vector_deep_copy_##T(const T##Vector *v, T (*copy)(T)) {                             \
    return Vec_##T::deep_copy(v, copy);                                                           \
  }                                                                                               \
  void vector_copy_to_array_##T(const T##Vector *v, T *array) { Vec_##T::copy_to_array(v, array); } \
  int32_t vector_append_array_##T(T##Vector *v, const T *array, uint32_t n) {                     \
    return Vec_##T::append_array(v, array, n);                                                    \
  }                                                                                               \
  int32_t vector_push_##T(T##Vector *v, T x) { return Vec_##T::push(v, x); }                      \
  int32_t vector_insert_at_##T(T##Vector *v, uint32_t i, T x) { return Vec_##T::insert_at(v, i, x); } \
  T vector_pop_##T(T##Vector *v) { return Vec_##T::pop(v); }                                      \
  T vector_remove_at_##T(T##Vector *v, uint32_t i) { return Vec_##T::remove_at(v, i); }           \
  bool vector_remove_##T(T##Vector *v, T x) { return Vec_##T::remove(v, x); }                     \
  void vector_remove_all_##T(T##Vector *v) { Vec_##T::remove_all(v); }                            \
  int32_t vector_reserve_capacity_##T(T##Vector *v, uint32_t n) { return Vec_##T::reserve(v, n); } \
  int32_t vector_shrink_##T(T##Vector *v) { return Vec_##T::shrink(v); }                          \
  void vector_reverse_##T(T##Vector *v) { Vec_##T::reverse(v); }                                  \
  uint32_t vector_index_of_##T(const T##Vector *v, T x) { return Vec_##T::index_of(v, x); }       \
  uint32_t vector_index_of_reverse_##T(const T##Vector *v, T x) {                                 \
    return Vec_##T::index_of_reverse(v, x);                                                       \
  }                                                                                               \
  bool vector_contains_all_##T(const T##Vector *v, const T##Vector *w) {                          \
    return Vec_##T::contains_all(v, w);                                                           \
  }                                                                                               \
  bool vector_contains_any_##T(const T##Vector *v, const T##Vector *w) {                          \
    return Vec_##T::contains_any(v, w);                                                           \
  }                                                                                               \
  bool vector_equals_##T(const T##Vector *v, const T##Vector *w) { return Vec_##T::equals(v, w); }

extern "C" {

// The expansions must stay inside the extern "C" block to get unmangled names.
// vector_push_MvrEntityPtr, for instance, calls push of mvr::Vector<MvrEntityPtrVector>. A further
// family needs its VectorTraits specialization before it can be listed here.
MVR_VECTOR_EXPORTS(MvrEntityPtr)
MVR_VECTOR_EXPORTS(MvrCardinalityRole)
MVR_VECTOR_EXPORTS(MvrUniversalRole)

uint32_t vector_index_of_min_MvrEntityPtr(const MvrEntityPtrVector *v) {
  // An empty vector gives MVR_NOT_FOUND; among equal smallest handles the lowest index wins.
  return mvr::HandleVector::index_of_min(v);
}
uint32_t vector_index_of_max_MvrEntityPtr(const MvrEntityPtrVector *v) {
  return mvr::HandleVector::index_of_max(v);
}
// Orders by numeric handle value and leaves elements outside the range in place: 9, 5, 3, 1 with
// start 1 and n 2 becomes 9, 3, 5, 1.
void vector_sort_range_MvrEntityPtr(MvrEntityPtrVector *v, uint32_t start, uint32_t n) {
  mvr::HandleVector::sort_range(v, start, n);
}
// Passing the result to vector_insert_at_MvrEntityPtr keeps the vector sorted, with x placed
// before its equals. With 20 elements, two halvings leave at most 5 to scan.
uint32_t vector_insertion_index_sorted_MvrEntityPtr(const MvrEntityPtrVector *v, MvrEntityPtr x) {
  return mvr::HandleVector::insertion_index_sorted(v, x);
}
// Relies on ascending order, and on unsorted data it can miss a handle that
// vector_index_of_MvrEntityPtr would find. For repeated handles it gives the first.
uint32_t vector_index_of_sorted_MvrEntityPtr(const MvrEntityPtrVector *v, MvrEntityPtr x) {
  return mvr::HandleVector::index_of_sorted(v, x);
}

}  // extern "C"
