// The engine's one allocation layer over malloc/realloc/free.
//
// Every allocation of the engine goes through these functions, so that memory a
// host frees (or hands over) always comes from the C allocator, and so that the
// test build can make a chosen allocation fail to exercise the failure paths.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mvr {

void *mem_alloc(size_t size);
void *mem_calloc(size_t count, size_t size);
// Like realloc, but a failure leaves `ptr` valid and returns null.
void *mem_realloc(void *ptr, size_t size);
void mem_free(void *ptr);
char *mem_strdup(const char *text);

// Fault injection, for tests: after `n` further successful allocation calls the
// next one fails, and every later one succeeds again. A negative `n` turns
// injection off. Shrinking reallocations count like any other call.
void mem_fail_after(int64_t n);
// Whether an injected failure is still waiting to happen.
bool mem_fail_pending();
// Makes every allocation call fail from now on until mem_fail_after(-1).
void mem_fail_always(bool on);

// Number of allocation calls (alloc, calloc, realloc, strdup) made so far,
// successful or not; benchmarks report allocations per operation from it.
uint64_t mem_alloc_calls();

// Number of allocation calls that failed on this thread so far (injected or
// not). Each thread counts its own, since an engine object is used by one
// thread at a time.
uint64_t mem_failures();

// Whether an allocation failed on this thread since the watch was made. An
// operation whose result must be whole or absent watches everything it calls,
// however deep, including steps that fall back to another way on failure.
class MemoryWatch {
 public:
  MemoryWatch() : start_(mem_failures()) {}
  bool failed() const { return mem_failures() != start_; }

 private:
  uint64_t start_;
};

}  // namespace mvr
