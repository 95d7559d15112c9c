#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them (or the named ones).
#   scripts/bench.sh                 every benchmark binary
#   scripts/bench.sh bench_entity_set --benchmark_filter=Lookup
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DMARVOLT_TESTS=OFF -DMARVOLT_BENCH=ON >/dev/null
cmake --build build/bench -j "$(nproc)"
if (($#)); then
  bin=$1
  shift
  "./build/bench/bench/$bin" "$@"
else
  for b in build/bench/bench/bench_*; do "$b"; done
fi
