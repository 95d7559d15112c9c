#!/usr/bin/env bash
# Classifies generated terminologies of the given sizes, of every shape, with
# the engine and with FaCT++, and prints whether the taxonomies agree and the
# time each side takes (engine: loading and classification; FaCT++: the whole
# process, start-up and parsing included) with their ratio.
#   scripts/fact_compare.sh 10000 50000
#   scripts/fact_compare.sh --shape hard --seed 7 --reduce 20000
# Options go to the fact_compare tool (tests/tools/fact_compare.cpp):
# --reduce prints a delta-reduced case for each difference, and
# --groups-everywhere also generates the uses of named-equivalence groups
# that the test suite leaves out. Exits non-zero when any terminology differs.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x /usr/bin/FaCT++ ]]; then
  echo "FaCT++ is not installed: scripts/setup.sh installs the fact++ package" >&2
  exit 2
fi
cmake -S . -B build/fact-compare -DCMAKE_BUILD_TYPE=Release -DMARVOLT_TESTS=ON >/dev/null
cmake --build build/fact-compare -j "$(nproc)" --target fact_compare >/dev/null
exec ./build/fact-compare/tests/fact_compare "$@"
