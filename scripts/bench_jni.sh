#!/usr/bin/env bash
# The cost of crossing into the library from Java: the same abduction and
# compatibility calls timed from C (Google Benchmark) and through the natives
# (a JVM driver), and the share of the Java call that is not the C call.
#   scripts/bench_jni.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DMARVOLT_TESTS=OFF -DMARVOLT_BENCH=ON >/dev/null
cmake --build build/bench -j "$(nproc)" >/dev/null
# Each side keeps its fastest round: the least disturbed on a shared machine.
c_out=$(./build/bench/bench/bench_jni_crossing --benchmark_format=csv --benchmark_min_time=0.3 \
          --benchmark_repetitions=9 2>/dev/null)
java_out=$(java -Dmarvolt.library="$PWD/build/bench/libmarvoltjni.so" \
             -cp build/bench/java/marvolt.jar:build/bench/java/marvolt-bench.jar com.velqor.marvolt.CrossingBenchmark)
echo "$java_out" | grep bare_crossing | awk '{printf "bare native call from Java: %.1f ns\n", $2}'
for name in abduction compatibility; do
  c_ns=$(echo "$c_out" | awk -F, -v n="\"BM_Crossing${name^}\"" '$1 == n && (m == "" || $3 < m) {m = $3} END {print m}')
  java_ns=$(echo "$java_out" | awk -v n="java_$name" '$1 == n {print $2}')
  awk -v n="$name" -v c="$c_ns" -v j="$java_ns" 'BEGIN {
    printf "%-14s C %8.1f ns (%9.0f/s)   Java %8.1f ns (%9.0f/s)   crossing %5.1f%%\n",
           n, c, 1e9 / c, j, 1e9 / j, 100 * (j - c) / j }'
done
