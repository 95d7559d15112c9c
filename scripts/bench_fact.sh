#!/usr/bin/env bash
# Classifies the classification benchmark's terminologies with this engine and
# with FaCT++ (an independent description-logic reasoner, package fact++) and
# prints both times and their ratio.
#   scripts/bench_fact.sh                    both shapes, 1000 10000 100000 200000 concepts
#   scripts/bench_fact.sh 1000 10000         the named sizes
#   SHAPES=hard scripts/bench_fact.sh 1000   one shape
#   FACT_TIMEOUT=600 scripts/bench_fact.sh   give up on FaCT++ after that many seconds
# Engine times are one load (mvr_reasoner_alloc) and one mvr_reasoner_classify
# in bench_classify --time. FaCT++'s are from its own report: loading is
# "Loading KB" plus "Preprocessing" plus "Consistency checking", classification
# is "Processing query". ratio = FaCT++ classification / engine classification
# (above 1: the engine is faster). Single runs: on a shared machine, repeat.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v FaCT++ >/dev/null || { echo "bench_fact: FaCT++ not found (scripts/setup.sh installs it)" >&2; exit 1; }
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DMARVOLT_TESTS=OFF -DMARVOLT_BENCH=ON >/dev/null
cmake --build build/bench -j "$(nproc)" --target bench_classify >/dev/null
bench=$PWD/build/bench/bench/bench_classify

sizes=("$@")
((${#sizes[@]})) || sizes=(1000 10000 100000 200000)
read -r -a shapes <<<"${SHAPES:-layered hard}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '[Tuning]\n\n[Query]\nTBox = t.lisp\n' >"$work/fact.conf"

# The seconds FaCT++ reports for the step named $1 in the output file $2.
fact_seconds() {
  grep -o "$1\.\.\..*done in [0-9.e+-]* seconds" "$2" | sed 's/.*done in \([0-9.e+-]*\) seconds/\1/' | tail -1
}

printf '%-8s %8s %12s %12s %12s %12s %8s\n' shape concepts engine_load engine_class fact_load fact_class ratio
for shape in "${shapes[@]}"; do
  for n in "${sizes[@]}"; do
    "$bench" --write-fact "$shape" "$n" "$work/t.lisp"
    read -r load_ns classify_ns < <("$bench" --time "$shape" "$n")
    status=0
    (cd "$work" && rm -f Taxonomy.log && timeout "${FACT_TIMEOUT:-0}" FaCT++ fact.conf >fact.out 2>&1) || status=$?
    if ((status != 0)) || [[ ! -s "$work/Taxonomy.log" ]]; then
      awk -v s="$shape" -v n="$n" -v el="$load_ns" -v ec="$classify_ns" -v st="failed($status)" \
        'BEGIN { printf "%-8s %8s %11.3fs %11.3fs %12s %12s %8s\n", s, n, el / 1e9, ec / 1e9, st, "-", "-" }'
      continue
    fi
    fact_load=$(awk -v a="$(fact_seconds 'Loading KB' "$work/fact.out")" -v b="$(fact_seconds Preprocessing "$work/fact.out")" \
      -v c="$(fact_seconds 'Consistency checking' "$work/fact.out")" 'BEGIN { print a + b + c }')
    fact_class=$(fact_seconds 'Processing query' "$work/fact.out")
    awk -v s="$shape" -v n="$n" -v el="$load_ns" -v ec="$classify_ns" -v fl="$fact_load" -v fc="$fact_class" 'BEGIN {
      el /= 1e9; ec /= 1e9; ratio = ec > 0 ? fc / ec : 0
      printf "%-8s %8s %11.3fs %11.3fs %11.3fs %11.3fs %8.2f\n", s, n, el, ec, fl, fc, ratio
    }'
  done
done
