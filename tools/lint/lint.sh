#!/usr/bin/env bash
# `make lint`: the tree is formatted as .clang-format says, and clang-tidy (.clang-tidy) finds
# nothing in our own translation units of the build's compile_commands.json.
# Usage: tools/lint/lint.sh BUILD_DIR [JOBS]
set -eu
build=$(cd "$1" && pwd)
jobs=${2:-$(nproc)}
cd "$(dirname "$0")/../.."
status=0
git ls-files -z '*.cpp' '*.h' '*.c' | xargs -0 clang-format --dry-run --Werror || status=1
# The sources git tracks, not the ones the build generates.
git ls-files '*.cpp' '*.c' | python3 -c '
import json, os, sys
root = os.getcwd()
tracked = {os.path.join(root, line.strip()) for line in sys.stdin}
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path in tracked and path not in seen:
        seen.add(path)
        print(path)
' "$build/compile_commands.json" >"$build/lint-files"
# A cross build (mingw-w64): clang-tidy is told the target and the cross compiler's own headers.
extra=()
compiler=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[0]["command"].split()[0])' \
  "$build/compile_commands.json")
case $compiler in
  *mingw32*)
    extra+=(--extra-arg=--target=x86_64-w64-mingw32)
    while read -r dir; do extra+=("--extra-arg=-isystem$dir"); done < <(
      # clang brings its own compiler headers (intrinsics): gcc's would not parse.
      echo | "$compiler" -xc++ -E -v - 2>&1 | sed -n '/search starts here:/,/End of search list/s/^ //p' |
        grep -v -E '/gcc/[^/]+/[^/]+/include(-fixed)?$')
    ;;
esac
# A header's findings come once per file that includes it: each is printed once; the notes
# that explain them are in lint.log.
xargs -P"$jobs" -n1 clang-tidy -p "$build" "${extra[@]}" --quiet --use-color=false --warnings-as-errors='*' \
  <"$build/lint-files" >"$build/lint.log" 2> >(grep -v "warnings\? generated" >&2) || status=1
found=$(grep -E '^/.*: (warning|error): ' "$build/lint.log" | sed "s|^$PWD/||" | sort -u || true)
if [ -n "$found" ]; then
  echo "$found"
  echo "lint: clang-tidy: $(echo "$found" | wc -l) finding(s) in $(wc -l <"$build/lint-files") files; details in $build/lint.log" >&2
fi
exit $status
