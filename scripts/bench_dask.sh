#!/usr/bin/env bash
# Distributed ranking on local Dask workers (1, 2, 4 and 8 by default) of 10^6
# and 10^7 generated offers against 1,000 concepts: offers/s, speed-up per
# worker and time to the first result. Needs the release library
# (scripts/run.sh builds it); arguments go to scripts/bench_dask.py, e.g.
#   scripts/bench_dask.sh --offers 1000000 --workers 1 2 4
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z "${MARVOLT_LIBRARY:-}" && ! -f build/release/libmarvoltjni.so ]]; then
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DMARVOLT_TESTS=OFF >/dev/null
  cmake --build build/release -j "$(nproc)" --target marvoltjni
fi
export MARVOLT_LIBRARY=${MARVOLT_LIBRARY:-$PWD/build/release/libmarvoltjni.so}
export PYTHONPATH=$PWD/python${PYTHONPATH:+:$PYTHONPATH}
exec /usr/bin/python3 scripts/bench_dask.py "$@"
