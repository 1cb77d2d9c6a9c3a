#!/usr/bin/env bash
# `make lint`: the tree is formatted as .clang-format says, and clang-tidy (.clang-tidy) finds
# nothing in the translation units of the build's compile_commands.json.
# Usage: tools/lint/lint.sh BUILD_DIR [JOBS]
set -eu
build=$1
jobs=${2:-$(nproc)}
cd "$(dirname "$0")/../.."
status=0
git ls-files -z '*.cpp' '*.h' '*.c' | xargs -0 clang-format --dry-run --Werror || status=1
# Our own sources only: not the generated ones in the build folder.
python3 - "$build/compile_commands.json" "$PWD" <<'PY' >"$build/lint-files"
import json, os, sys
root = sys.argv[2] + "/"
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(root) and not os.path.relpath(path, root).startswith("build") and path not in seen:
        seen.add(path)
        print(path)
PY
# A header's findings come once per file that includes it: print each once; the notes that
# explain them are in $build/lint.log.
xargs -P"$jobs" -n1 clang-tidy -p "$build" --quiet --use-color=false --warnings-as-errors='*' \
  <"$build/lint-files" >"$build/lint.log" 2> >(grep -v "warnings\? generated" >&2) || status=1
found=$(grep -E '^/.*: (warning|error): ' "$build/lint.log" | sed "s|^$PWD/||" | sort -u || true)
if [ -n "$found" ]; then
  echo "$found"
  echo "lint: clang-tidy: $(echo "$found" | wc -l) finding(s); details in $build/lint.log" >&2
fi
exit $status
