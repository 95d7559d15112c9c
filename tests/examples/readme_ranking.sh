#!/usr/bin/env bash
# The README's ranking examples run as written: its C program and its Java
# program, built against this build, print the output the README shows, and
# its command line runs.
#   readme_ranking.sh CC JAVAC JAVA JAR LIBDIR
set -euo pipefail
cc=$1 javac=$2 java=$3 jar=$4 libdir=$5
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
section=$(awk '/^## Ranking offers$/ {inside = 1; next} inside && /^## / {exit} inside {print}' README.md)
[[ -n $section ]] || { echo "README has no ranking section" >&2; exit 1; }
# block LANG N: the N-th fenced block of that language in the section.
block() {
  echo "$section" | awk -v lang="$1" -v want="$2" '
    $0 == "```" lang { ++n; if (n == want) { inside = 1; next } }
    inside && /^```$/ { exit }
    inside { print }'
}
block c 1 >"$work/rank.c"
block java 1 >"$work/Rank.java"
"$cc" "$work/rank.c" -Iinclude -L"$libdir" -lmarvoltjni -o "$work/rank"
"$javac" -cp "$jar" -d "$work" "$work/Rank.java"
status=0
check() {  # check NAME N COMMAND...: the command prints the N-th text block
  local shown actual
  shown=$(block text "$2")
  actual=$("${@:3}")
  if [[ $shown != "$actual" ]]; then
    echo "README's output of the $1 example is out of date:" >&2
    diff -u <(echo "$shown") <(echo "$actual") >&2
    status=1
  fi
}
check C 1 env LD_LIBRARY_PATH="$libdir" "$work/rank"
check Java 2 "$java" -cp "$jar:$work" -Djava.library.path="$libdir" Rank
command=$(block sh 1)
# shellcheck disable=SC2086 # the command is split into its words
$command >/dev/null || { echo "README's '$command' failed" >&2; status=1; }
[[ $status -eq 0 ]] && echo "ok: the README's ranking examples run as written"
exit $status
