#!/usr/bin/env bash
# The main job: builds the library, the Java jars, the command-line tool and
# the C examples, runs the C marketplace example, then ranks the example
# marketplace's offers for a request with the command-line tool.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DMARVOLT_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
build/release/example_marketplace
bin/marvolt match examples/marketplace.owl --request familyRequest --offers Accommodation --top 5
