#!/usr/bin/env bash
# The README shows what the main job prints: the command the README names
# before its first ```text block is the last line of scripts/run.sh, and its
# output is that block.
set -uo pipefail
cd "$(dirname "$0")/../.."
command=$(awk '/^`bin\/marvolt .*`:$/ {gsub(/^`|`:$/, ""); print; exit}' README.md)
[[ -n $command ]] || { echo "README names no bin/marvolt command before its output" >&2; exit 1; }
if [[ $(tail -n 1 scripts/run.sh) != "$command" ]]; then
  echo "README names '$command', scripts/run.sh runs '$(tail -n 1 scripts/run.sh)'" >&2
  exit 1
fi
shown=$(awk '/^```text$/ {inside = 1; next} inside && /^```$/ {exit} inside {print}' README.md)
# shellcheck disable=SC2086 # the command is split into its words
actual=$($command 2>&1)
if [[ $shown != "$actual" ]]; then
  echo "README's output of '$command' is out of date:" >&2
  diff -u <(echo "$shown") <(echo "$actual") >&2
  exit 1
fi
echo "ok: README shows the output of $command"
