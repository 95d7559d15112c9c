#!/usr/bin/env bash
# The time of a single-axiom edit seen by the OWL reasoner, per kind of edit
# (SubClassOf, EquivalentClasses, ClassAssertion, ObjectPropertyAssertion,
# Declaration; each added and removed), non-buffering and buffered with
# flush(), against mapping the whole ontology again; on GALEN by default.
#   scripts/bench_owl_edit.sh                  GALEN from Debian's konclude examples
#   REPS=500 scripts/bench_owl_edit.sh FILE    another ontology, more edits
# Run it on one core of a shared machine: taskset -c N scripts/bench_owl_edit.sh
set -euo pipefail
cd "$(dirname "$0")/.."
file=${1:-/usr/share/doc/konclude/examples/Tests/galen.owl.xml}
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DMARVOLT_TESTS=OFF -DMARVOLT_BENCH=ON >/dev/null
cmake --build build/bench -j 4 --target marvoltjni marvolt_owl_bench_jar >/dev/null
java -Xss16m -Xmx4g -Dreps="${REPS:-200}" -Dmarvolt.library="$PWD/build/bench/libmarvoltjni.so" \
  -cp "$(cat build/bench/owl-classpath.txt):build/bench/java/marvolt-owl-bench.jar" \
  com.velqor.marvolt.owl.OwlEditBenchmark "$file"
