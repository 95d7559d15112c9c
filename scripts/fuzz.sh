#!/usr/bin/env bash
# Runs one fuzz target for longer than the test suite does:
#   scripts/fuzz.sh TARGET SECONDS [LIBFUZZER OPTIONS...]
# TARGET is containers, descriptions or kb (tests/fuzz/TARGET.cpp). The
# targets are built with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in build/fuzz. The run starts from the seeds in tests/fuzz/corpus/TARGET and
# keeps what it finds in build/fuzz/corpus/TARGET, so that later runs go on
# from there; crash inputs land in build/fuzz/artifacts/TARGET/. The seeds in
# the repository are only read. Reproduce a crash with
#   build/fuzz/fuzz_TARGET CRASH_FILE
# (MARVOLT_FUZZ_TRACE=1 makes the kb target print the terminology it decoded).
set -euo pipefail
cd "$(dirname "$0")/.."

if (($# < 2)); then
  echo "usage: scripts/fuzz.sh TARGET SECONDS [LIBFUZZER OPTIONS...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
if [[ ! -f tests/fuzz/$target.cpp ]]; then
  echo "fuzz: no target $target (tests/fuzz/$target.cpp)" >&2
  exit 2
fi
clang=$(command -v clang++ || command -v clang++-14 || true)
if [[ -z $clang ]]; then
  echo "fuzz: clang++ not found (scripts/setup.sh installs it)" >&2
  exit 1
fi

build=build/fuzz
cmake -S tests/fuzz -B "$build" -DCMAKE_CXX_COMPILER="$clang" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target "fuzz_$target"
mkdir -p "$build/corpus/$target" "$build/artifacts/$target"
exec "$build/fuzz_$target" -max_total_time="$seconds" -max_len=1024 -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/$target/" "$@" \
  "$build/corpus/$target" "tests/fuzz/corpus/$target"
