#!/usr/bin/env bash
# Runs the fuzz targets for longer than the test suite does:
#   scripts/fuzz.sh all SECONDS [LIBFUZZER OPTIONS...]
#   scripts/fuzz.sh TARGET SECONDS [LIBFUZZER OPTIONS...]
# TARGET is containers, descriptions or kb (tests/fuzz/TARGET.cpp); `all` runs
# every target at once, one process (one core) each, for SECONDS, and prints
# per target the inputs executed, the coverage libFuzzer reached (cov: edges,
# ft: features) and the findings. In that form a finding does not end the
# target's run: the input is kept and the target starts again from its corpus
# until its time is up (at most 20 findings each); slow inputs (over 10 s)
# are kept and counted apart. The one-target form stops at the first
# finding, as libFuzzer does.
#
# The targets are built with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in build/fuzz. A run starts from the seeds in tests/fuzz/corpus/TARGET and
# keeps what it finds in build/fuzz/corpus/TARGET, so that later runs go on
# from there; finding inputs land in build/fuzz/artifacts/TARGET/ and the
# output of `all` runs in build/fuzz/logs/TARGET.log. The seeds in the
# repository are only read. Reproduce a finding with
#   build/fuzz/fuzz_TARGET CRASH_FILE
# (MARVOLT_FUZZ_TRACE=1 makes the kb target print the terminology it decoded).
# MARVOLT_JOBS caps the build's parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

if (($# < 2)) || [[ ! $2 =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh all|TARGET SECONDS [LIBFUZZER OPTIONS...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
if [[ $target == all ]]; then
  targets=()
  for src in tests/fuzz/*.cpp; do
    targets+=("$(basename "$src" .cpp)")
  done
elif [[ -f tests/fuzz/$target.cpp ]]; then
  targets=("$target")
else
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
cmake --build "$build" -j "${MARVOLT_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
done

# run_fuzzer TARGET SECONDS [OPTIONS...]: one libFuzzer run of TARGET.
run_fuzzer() {
  local t=$1 secs=$2
  shift 2
  "$build/fuzz_$t" -max_total_time="$secs" -max_len=1024 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$t/" "$@" \
    "$build/corpus/$t" "tests/fuzz/corpus/$t"
}

if [[ $target != all ]]; then
  run_fuzzer "$target" "$seconds" "$@"
  exit
fi

# new_findings TARGET: the finding inputs (crash, leak, timeout, out of
# memory) TARGET's campaign has written. Slow inputs (libFuzzer keeps those
# that took more than 10 s) are counted apart: they do not end a run.
new_findings() {
  find "$build/artifacts/$1" -type f -newer "$build/logs/$1.start" ! -name 'slow-unit-*'
}

# campaign TARGET [OPTIONS...]: runs TARGET until the deadline, starting again after each
# finding, and writes "executions cov ft findings slow" to logs/TARGET.summary.
campaign() {
  local t=$1 log=$build/logs/$1.log stamp=$build/logs/$1.start
  shift
  local executions=0 cov=0 ft=0 findings=0 slow before left ran line c f
  : >"$log"
  touch "$stamp"
  while left=$((deadline - $(date +%s))); ((left > 0 && findings < 20)); do
    before=$findings
    ran=$(mktemp)
    if run_fuzzer "$t" "$left" "$@" >"$ran" 2>&1; then :; fi
    cat "$ran" >>"$log"
    # Executions from the final statistics, else from the last status line.
    line=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$ran" | tail -n 1 | grep -o '[0-9]*$' ||
      grep -o '^#[0-9]*' "$ran" | tail -n 1 | tr -d '#' || true)
    executions=$((executions + ${line:-0}))
    line=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$ran" | tail -n 1 || true)
    if [[ -n $line ]]; then
      read -r _ c _ f <<<"$line"
      if ((c > cov)); then cov=$c; fi
      if ((f > ft)); then ft=$f; fi
    fi
    rm -f "$ran"
    findings=$(new_findings "$t" | wc -l)
    # A run that ended early without leaving an input has failed on its own
    # (a bad option, a corpus it cannot read): trying again would not help.
    if ((findings == before)) && (($(date +%s) < deadline)); then
      break
    fi
  done
  slow=$(find "$build/artifacts/$t" -type f -newer "$stamp" -name 'slow-unit-*' | wc -l)
  echo "$executions $cov $ft $findings $slow" >"$build/logs/$t.summary"
}

mkdir -p "$build/logs"
deadline=$(($(date +%s) + seconds))
echo "fuzz: ${targets[*]} for $seconds s each, in parallel; output in $build/logs/"
pids=()
for t in "${targets[@]}"; do
  campaign "$t" "$@" &
  pids+=($!)
done
wait "${pids[@]}"

status=0
printf '%-14s %14s %8s %8s %9s %6s\n' target executions cov ft findings slow
for t in "${targets[@]}"; do
  read -r executions cov ft findings slow <"$build/logs/$t.summary"
  printf '%-14s %14s %8s %8s %9s %6s\n' "$t" "$executions" "$cov" "$ft" "$findings" "$slow"
  if ((findings > 0)); then
    status=1
  fi
  find "$build/artifacts/$t" -type f -newer "$build/logs/$t.start" | sed 's/^/    /'
done
exit $status
