#!/usr/bin/env bash
# The main job: builds the library and runs the example host program.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DMARVOLT_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
./build/release/example_host
