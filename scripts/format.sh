#!/bin/sh
# Formats every tracked C++ file by the committed .clang-format.
#   sh scripts/format.sh           rewrites the files that differ
#   sh scripts/format.sh --check   changes nothing; lists what differs and fails if anything does
set -eu
cd "$(dirname "$0")/.."
mode=-i
if [ "${1:-}" = "--check" ]; then mode="--dry-run --Werror"; fi
files=$(git ls-files -- '*.cpp' '*.h')
[ -n "$files" ] || { echo "format.sh: no tracked C++ files (not a git checkout?)" >&2; exit 2; }
echo "$files" | tr '\n' '\0' | xargs -0 clang-format $mode --style=file
