// Test helpers that make the engine's allocations fail on purpose.
#pragma once

#include <cstdint>

#include "containers/alloc.h"

namespace mvr::test {

// While alive, the n-th allocation call from now (counting from 0) fails.
class FailAllocation {
 public:
  explicit FailAllocation(int64_t n) { mem_fail_after(n); }
  ~FailAllocation() { mem_fail_after(-1); }
  FailAllocation(const FailAllocation &) = delete;
  FailAllocation &operator=(const FailAllocation &) = delete;
  // True when the failure has happened.
  bool fired() const { return !mem_fail_pending(); }
};

// While alive, every allocation call fails.
class FailAllAllocations {
 public:
  FailAllAllocations() { mem_fail_always(true); }
  ~FailAllAllocations() { mem_fail_after(-1); }
  FailAllAllocations(const FailAllAllocations &) = delete;
  FailAllAllocations &operator=(const FailAllAllocations &) = delete;
};

// Calls attempt(fired) with the k-th allocation failing, for k = 0, 1, 2, ...
// until an attempt runs without reaching its k-th allocation; `fired` tells
// the attempt, after its operation, whether the failure happened. Returns the
// number of attempts in which a failure was injected.
template <class Attempt>
int for_each_allocation_failure(Attempt attempt) {
  for (int64_t k = 0;; ++k) {
    bool fired;
    {
      FailAllocation guard(k);
      attempt([&guard] { return guard.fired(); });
      fired = guard.fired();
    }
    if (!fired) return static_cast<int>(k);
  }
}

}  // namespace mvr::test
