#!/usr/bin/env bash
# The main job: builds the library, the Java jars, the command-line tool and
# the C examples, runs the C marketplace example, then ranks the example
# marketplace's offers for a request from Python, on the interchange file
# of the ontology, and with the command-line tool.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DMARVOLT_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
build/release/example_marketplace
# The example marketplace ranked from Python, on the ontology's interchange file,
bin/marvolt export examples/marketplace.owl -o build/release/marketplace.json
/usr/bin/python3 examples/marketplace.py build/release/marketplace.json
# and with the command-line tool (the README shows this output)
bin/marvolt match examples/marketplace.owl --request familyRequest --offers Accommodation --top 5
