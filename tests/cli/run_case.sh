#!/usr/bin/env bash
# Runs bin/marvolt once and checks what it did.
#   run_case.sh golden CODE FILE -- ARGS...   exit CODE, standard output equal to
#                                             FILE, nothing on standard error
#   run_case.sh noted CODE FILE PATTERN -- ARGS...
#                                             the same, but one line on standard
#                                             error matching PATTERN
#   run_case.sh fails CODE PATTERN -- ARGS... exit CODE, nothing on standard output,
#                                             one line on standard error matching
#                                             the extended regular expression PATTERN
#   run_case.sh prints PATTERN -- ARGS...     exit 0, standard output matching PATTERN
# Run from the source tree with MARVOLT_BUILD_DIR set. With MARVOLT_UPDATE_GOLDEN=1
# a golden case rewrites its file instead of comparing.
set -uo pipefail
mode=$1
shift
case $mode in
  golden) code=$1; golden=$2; shift 2 ;;
  noted) code=$1; golden=$2; pattern=$3; shift 3 ;;
  fails) code=$1; pattern=$2; shift 2 ;;
  prints) pattern=$1; shift ;;
  *) echo "run_case.sh: unknown mode $mode" >&2; exit 2 ;;
esac
[[ $1 == -- ]] && shift

here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
"$here/../../bin/marvolt" "$@" >"$out" 2>"$err" </dev/null
rc=$?

fail() {
  echo "FAILED: marvolt $*" >&2
  echo "--- exit $rc; standard output:" >&2
  cat "$out" >&2
  echo "--- standard error:" >&2
  cat "$err" >&2
  exit 1
}

# Whatever happens, never a stack trace.
if grep -qE '^\s+at [a-zA-Z]|Exception in thread|Caused by:' "$err" "$out"; then
  fail "$@" "(printed a stack trace)"
fi

case $mode in
  golden|noted)
    [[ $rc -eq $code ]] || fail "$@" "(expected exit $code)"
    if [[ $mode == golden ]]; then
      [[ -s $err ]] && fail "$@" "(wrote to standard error)"
    else
      [[ $(wc -l <"$err") -eq 1 ]] || fail "$@" "(expected one line on standard error)"
      grep -qE "$pattern" "$err" || fail "$@" "(standard error does not match $pattern)"
    fi
    if [[ ${MARVOLT_UPDATE_GOLDEN:-} == 1 ]]; then
      cp "$out" "$golden"
      echo "updated $golden"
    elif ! diff -u "$golden" "$out"; then
      fail "$@" "(output differs from $golden)"
    fi
    ;;
  fails)
    [[ $rc -eq $code ]] || fail "$@" "(expected exit $code)"
    [[ -s $out ]] && fail "$@" "(wrote to standard output)"
    [[ $(wc -l <"$err") -eq 1 ]] || fail "$@" "(expected one line on standard error)"
    grep -qE "$pattern" "$err" || fail "$@" "(standard error does not match $pattern)"
    ;;
  prints)
    [[ $rc -eq 0 ]] || fail "$@"
    grep -qE "$pattern" "$out" || fail "$@" "(standard output does not match $pattern)"
    ;;
esac
echo "ok: marvolt $*"
