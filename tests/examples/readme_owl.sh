#!/usr/bin/env bash
# The README's OWL API route runs as written: its Java program, compiled and
# run with the README's two commands (build/release standing for this build),
# prints the output the README shows.
#   readme_owl.sh BUILD_DIR
set -euo pipefail
build=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
section=$(awk '/^## The OWL API route$/ {inside = 1; next} inside && /^## / {exit} inside {print}' "$src/README.md")
[[ -n $section ]] || { echo "README has no OWL API section" >&2; exit 1; }
block() {  # block LANG: the first fenced block of that language in the section
  echo "$section" | awk -v lang="$1" '$0 == "```" lang { inside = 1; next } inside && /^```$/ { exit } inside { print }'
}
# A directory laid out as the README's commands expect: the example ontology
# and build/release, here this build.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$src/examples" "$work/examples"
mkdir -p "$work/build/release"
ln -s "$build/java" "$work/build/release/java"
for lib in "$build"/libmarvoltjni.so*; do ln -s "$lib" "$work/build/release/"; done
block java >"$work/Houses.java"
cd "$work"
actual=$(block sh | while read -r command; do
  # shellcheck disable=SC2086 # each line is split into its words
  $command
done)
shown=$(block text)
if [[ $shown != "$actual" ]]; then
  echo "README's OWL API example prints otherwise:" >&2
  diff -u <(echo "$shown") <(echo "$actual") >&2
  exit 1
fi
echo "ok: the README's OWL API example runs as written"
