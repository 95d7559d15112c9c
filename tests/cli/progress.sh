#!/usr/bin/env bash
# Progress on standard error follows the launcher's test for a terminal: with
# every step reported at once (marvolt.progress.delay=0), a run whose standard
# error is a terminal (under script(1)) announces its steps, and
# a run whose standard error is a file writes nothing there and prints the
# same result. Exit 77 (skipped) without script(1).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
command -v script >/dev/null || { echo "script(1) is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MARVOLT_JAVA_OPTS="${MARVOLT_JAVA_OPTS:-} -Dmarvolt.progress.delay=0"
cd "$root"

# On a terminal: standard output to a file, standard error to the terminal
# script(1) records.
script -qec "bin/marvolt classify examples/marketplace.owl >$work/out-terminal" "$work/typescript" \
  >/dev/null </dev/null
tr -d '\r' <"$work/typescript" >"$work/terminal"
# With no delay every step is announced before it starts; loading is one of them.
if ! grep -qE "^marvolt: loading examples/marketplace\.owl\.\.\. done in [0-9]+\.[0-9] s$" "$work/terminal"; then
  echo "FAILED: no progress line for loading on a terminal; it showed:" >&2
  cat "$work/terminal" >&2
  exit 1
fi
diff -u tests/cli/classify.txt "$work/out-terminal" >&2

# Not a terminal: nothing on standard error.
bin/marvolt classify examples/marketplace.owl >"$work/out-file" 2>"$work/err-file" </dev/null
if [[ -s $work/err-file ]]; then
  echo "FAILED: progress written to a standard error that is not a terminal:" >&2
  cat "$work/err-file" >&2
  exit 1
fi
diff -u tests/cli/classify.txt "$work/out-file" >&2
echo "ok: progress on a terminal only"
