#!/usr/bin/env bash
# Builds everything from scratch and runs every test twice: in a release build
# and in an AddressSanitizer + UndefinedBehaviorSanitizer build with leak
# checking. Any failure or sanitizer finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

run_suite() {
  local dir=$1
  shift
  rm -rf "$dir"
  cmake -S . -B "$dir" -DMARVOLT_TESTS=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== release build"
run_suite build/test-release -DCMAKE_BUILD_TYPE=Release

echo "== sanitizer build (address, undefined, leaks)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
run_suite build/test-sanitize -DCMAKE_BUILD_TYPE=Debug -DMARVOLT_SANITIZE=ON
echo "all tests passed"
