#!/usr/bin/env bash
# Checks that the C++ files of src/, zbk/ and tests/ are formatted as .clang-format says:
# clang-format 14 in dry-run mode names every file and line it would change and exits 1.
# Usage: tools/check-format.sh [--fix]   (--fix formats the files in place instead)
set -euo pipefail
cd "$(dirname "$0")/.."

format=""
for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null && "$candidate" --version | grep -q 'version 14\.'; then
        format=$candidate
        break
    fi
done
if [ -z "$format" ]; then
    echo "check-format: clang-format 14 is missing (tools/install-deps.sh installs it)" >&2
    exit 2
fi

mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'zbk/*.cpp' 'zbk/*.h' 'tests/*.cpp' 'tests/*.h')
if [ "${1:-}" = --fix ]; then
    "$format" -i --style=file "${files[@]}"
else
    "$format" --dry-run --Werror --style=file "${files[@]}"
fi
