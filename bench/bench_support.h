// What the matchmaking benchmarks share: an owned description, and the
// allocation counter reported per operation.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>

#include "containers/alloc.h"
#include "marvolt.h"

namespace bench_support {

// A description that frees itself.
struct Desc {
  MvrSemDesc *d = mvr_sem_desc_alloc();
  Desc() = default;
  Desc(Desc &&o) noexcept : d(std::exchange(o.d, nullptr)) {}
  Desc &operator=(Desc &&o) noexcept {
    std::swap(d, o.d);
    return *this;
  }
  ~Desc() { mvr_sem_desc_free(d); }
};

// allocs/call: allocation calls since `before`, per operation, where each
// iteration runs `per_iteration` operations.
inline void report_allocations(benchmark::State &state, uint64_t before, double per_iteration) {
  double calls = static_cast<double>(mvr::mem_alloc_calls() - before);
  state.counters["allocs/call"] = calls / (static_cast<double>(state.iterations()) * per_iteration);
}

}  // namespace bench_support
