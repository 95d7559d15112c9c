/*
 * Puts fault injection and counting in front of the C allocator: an allocating call first asks
 * injected_failure whether to refuse, then passes its result through counted, which tallies nulls
 * for MemoryWatch to compare.
 */
#include "containers/alloc.h"

#include <cstdlib>
#include <cstring>

namespace mvr {
namespace {

int64_t fail_countdown = -1;  // -1: no injected failure pending
bool fail_all = false;
uint64_t alloc_calls = 0;
thread_local uint64_t failures = 0;

// The result of an allocation call, counted as a failure when null.
inline void *counted(void *p) {
  if (!p) ++failures;
  return p;
}

// Counts the call and says whether it must fail.
inline bool injected_failure() {
  ++alloc_calls;
  // Tested before the countdown, which therefore stands still while every call is failing.
  if (fail_all) return true;
  if (fail_countdown < 0) return false;
  // After mem_fail_after(2), two calls take the countdown from 2 to 0 and go ahead; the third
  // finds 0, disarms it and fails.
  if (fail_countdown == 0) {
    fail_countdown = -1;
    return true;
  }
  --fail_countdown;
  return false;
}

}  // namespace

void *mem_alloc(size_t size) {
  if (injected_failure()) return counted(nullptr);
  // malloc(0) may return null, which counted would record as a failure, so zero becomes one byte.
  return counted(std::malloc(size ? size : 1));
}

void *mem_calloc(size_t count, size_t size) {
  if (injected_failure()) return counted(nullptr);
  return counted(std::calloc(count ? count : 1, size ? size : 1));
}

void *mem_realloc(void *ptr, size_t size) {
  // Returning before realloc runs keeps the caller's block intact.
  if (injected_failure()) return counted(nullptr);
  return counted(std::realloc(ptr, size ? size : 1));
}

void mem_free(void *ptr) { std::free(ptr); }

char *mem_strdup(const char *text) {
  if (injected_failure()) return static_cast<char *>(counted(nullptr));
  size_t n = std::strlen(text) + 1;
  char *copy = static_cast<char *>(counted(std::malloc(n)));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

void mem_fail_after(int64_t n) {
  fail_countdown = n < 0 ? -1 : n;
  // Arming a countdown leaves fail_all as it was; a negative n clears both.
  if (n < 0) fail_all = false;
}

bool mem_fail_pending() { return fail_countdown >= 0; }

void mem_fail_always(bool on) { fail_all = on; }

uint64_t mem_alloc_calls() { return alloc_calls; }

uint64_t mem_failures() { return failures; }

}  // namespace mvr
