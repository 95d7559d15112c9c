#!/usr/bin/env bash
# The cost of crossing into the library from Java: a description abduction
# and a compatibility test on one offer/request pair, called from C and
# through the natives in one process and on one thread (bench_jni_crossing
# hosts the Java virtual machine), and the share of the Java call that is
# not the C call.
#   scripts/bench_jni.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DMARVOLT_TESTS=OFF -DMARVOLT_BENCH=ON >/dev/null
cmake --build build/bench -j "$(nproc)" --target bench_jni_crossing >/dev/null
# Repetitions interleaved at random, each case keeping its fastest one (thread
# CPU time): the least disturbed on a shared machine. A case times batches of
# 1000 calls.
out=$(./build/bench/bench/bench_jni_crossing --benchmark_format=csv --benchmark_min_time=0.3 \
        --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
        2>/dev/null)
ns() { echo "$out" | awk -F, -v n="\"BM_$1_min\"" '$1 == n {print $4 / 1000}'; }
printf 'bare native call from Java: %.1f ns\n' "$(ns BareCall_Java)"
for name in Abduction Compatibility; do
  awk -v n="$name" -v c="$(ns "${name}_C")" -v j="$(ns "${name}_Java")" 'BEGIN {
    printf "%-14s C %7.1f ns (%9.0f/s)   Java %7.1f ns (%9.0f/s)   crossing %5.1f%%\n",
           tolower(n), c, 1e9 / c, j, 1e9 / j, 100 * (j - c) / j }'
done
