#!/usr/bin/env bash
# Installs, with apt-get, what this project needs and the machine lacks.
# Idempotent: packages already present are left alone.
#   scripts/setup.sh          build and test dependencies
#   scripts/setup.sh --bench  also the benchmark peers (Abseil)
set -euo pipefail

packages=(g++ cmake make binutils libgtest-dev libgmock-dev libbenchmark-dev)
# The command-line tool: options and JSON output
packages+=(libpicocli-java libjackson2-databind-java)
# The Java binding: JDK (JNI headers, javac) and JUnit 5
packages+=(openjdk-17-jdk-headless junit5)
# The consumer test finds the installed library with pkg-config
packages+=(pkg-config)
# The OWL adapter: the OWL API, which brings its run-time jars
packages+=(libowlapi-java)
# The fuzz targets: clang with libFuzzer and the sanitizer runtimes
packages+=(clang libclang-rt-dev)
# The Python package: cffi over the library, pytest, and Dask for distributed matchmaking
packages+=(python3 python3-cffi python3-pytest python3-dask python3-distributed)
# Independent description-logic reasoners, the oracles of the differential tests
packages+=(fact++ konclude)
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(libabsl-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
else
  echo "setup: nothing to install"
fi
