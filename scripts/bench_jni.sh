#!/usr/bin/env bash
# The cost of crossing into the library from Java: a description abduction
# and a compatibility test on one offer/request pair, called from C and
# through the natives in one process and on one thread (bench_jni_crossing
# hosts the Java virtual machine), and the share of the Java call that is
# not the C call; then one ranking (the best 10 of 10^5 and 10^6 offers, on
# one thread and on one per core) by the C call and by Matchmaker.top, each
# case's fastest, and the median ratio of the two run back to back.
#   scripts/bench_jni.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DMARVOLT_TESTS=OFF -DMARVOLT_BENCH=ON >/dev/null
cmake --build build/bench -j "$(nproc)" --target bench_jni_crossing >/dev/null
# Each case times batches of 1000 calls and reports the fastest batch
# (best_ns, ns per call); repetitions interleaved at random, the fastest
# kept: what a shared machine disturbs least.
out=$(./build/bench/bench/bench_jni_crossing --benchmark_format=csv --benchmark_min_time=0.2 \
        --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
        2>/dev/null)
ns() {
  echo "$out" | awk -F, -v n="\"BM_$1/manual_time_min\"" '
    /^name,/ { for (i = 1; i <= NF; ++i) if ($i == "\"best_ns\"") col = i }
    $1 == n { print $col }'
}
printf 'bare native call from Java: %.1f ns\n' "$(ns BareCall_Java)"
for name in Abduction Compatibility; do
  awk -v n="$name" -v c="$(ns "${name}_C")" -v j="$(ns "${name}_Java")" 'BEGIN {
    printf "%-14s C %7.1f ns (%9.0f/s)   Java %7.1f ns (%9.0f/s)   crossing %5.1f%%\n",
           tolower(n), c, 1e9 / c, j, 1e9 / j, 100 * (j - c) / j }'
done

# The ranking cases time one ranking per iteration (best_ns: the fastest, in ns per ranking).
ms() { awk -v ns="$(ns "Top_$1")" 'BEGIN { print ns / 1e6 }'; }
for n in 100000 1000000; do
  for t in 1 0; do
    awk -v n="$n" -v t="$t" -v c="$(ms "C/$n/$t")" -v j="$(ms "Java/$n/$t")" 'BEGIN {
      printf "top 10 of %7d offers, threads %d:  C %8.1f ms   Java %8.1f ms ", n, t, c, j }'
  echo "$out" | awk -F, -v n="\"BM_Top_Pair/$n/$t/iterations:20/repeats:1/manual_time\"" '
    /^name,/ { for (i = 1; i <= NF; ++i) if ($i == "label") col = i }
    $1 == n { gsub(/"/, "", $col); sub(/java\/c /, "", $col); found = 1; print "  Java/C back to back " $col }
    END { if (!found) print "" }'
  done
done
