#!/usr/bin/env bash
# classify on a told hierarchy that is one chain thousands of classes deep, in a
# JVM with a small thread stack: the indented tree is printed whole, every level
# one step deeper, instead of the walk running out of stack.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
depth=2000
{
  echo 'Prefix(:=<http://velqor.com/marvolt/tests/chain#>)'
  echo 'Ontology(<http://velqor.com/marvolt/tests/chain>'
  echo 'Declaration(Class(:C0))'
  for ((i = 1; i < depth; i++)); do
    echo "Declaration(Class(:C$i))"
    echo "SubClassOf(:C$i :C$((i - 1)))"
  done
  echo ')'
} >"$work/chain.ofn"

rc=0
MARVOLT_JAVA_OPTS="${MARVOLT_JAVA_OPTS:-} -Xss256k" \
  "$here/../../bin/marvolt" classify "$work/chain.ofn" >"$work/out" 2>"$work/err" || rc=$?
if [[ $rc -ne 0 || -s $work/err ]]; then
  echo "FAILED: exit $rc; standard error:" >&2
  cat "$work/err" >&2
  exit 1
fi
# The header, Thing, C0 ... C(depth-1) each indented by its level, and the summary.
awk -v depth=$depth '
  NR == 2 && $0 != "Thing" { print "line 2: " $0; bad = 1 }
  NR >= 3 && NR < depth + 3 {
    want = sprintf("%" (2 * (NR - 2)) "s", "") "C" (NR - 3)
    if ($0 != want) { print "line " NR ": \"" substr($0, 1, 60) "\""; bad = 1; exit }
  }
  NR == depth + 3 && $0 != "Unsatisfiable classes: none" { print "line " NR ": " $0; bad = 1 }
  END { if (NR != depth + 5) { print NR " lines"; bad = 1 } exit bad }
' "$work/out" >&2 || { echo "FAILED: the tree of a chain $depth deep is not printed whole" >&2; exit 1; }
echo "ok: a chain $depth deep"
