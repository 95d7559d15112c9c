#!/usr/bin/env bash
# Loading and classifying a generated OWL ontology through the OWL API adapter:
# the time of parsing, mapping, building the engine's reasoner and
# classification, per size.
#   scripts/bench_owl.sh                  10000 and 100000 classes, 3 repetitions each
#   REPS=5 scripts/bench_owl.sh 20000     other sizes and repetitions
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DMARVOLT_TESTS=OFF -DMARVOLT_BENCH=ON >/dev/null
cmake --build build/bench -j "$(nproc)" >/dev/null
java -Xss16m -Xmx8g -Dreps="${REPS:-3}" -Dmarvolt.library="$PWD/build/bench/libmarvoltjni.so" \
  -cp "$(cat build/bench/owl-classpath.txt):build/bench/java/marvolt-owl-bench.jar" \
  com.velqor.marvolt.owl.OwlClassificationBenchmark "$@"
