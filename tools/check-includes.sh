#!/usr/bin/env bash
# Checks the one direction of dependence in src/: a file of one folder may include headers of
# its own folder and of the folders below it in the order, never of a folder above it.
# Prints every offending file and include and exits 1; exits 0 when there is none.
# Usage: tools/check-includes.sh [SRC_DIR]   (default: src/ beside this script's folder)
set -euo pipefail

src="${1:-$(cd "$(dirname "$0")/.." && pwd)/src}"

# The order, lowest first. Folders on one level are peers and may include each other.
levels=(
    "base"
    "msg"
    "db"
    "migdb"
    "capture apply"
    "cleanup"
    "run"
)

declare -A level_of
for i in "${!levels[@]}"; do
    for folder in ${levels[$i]}; do level_of[$folder]=$i; done
done

status=0
for dir in "$src"/*/; do
    folder=$(basename "$dir")
    if [ -z "${level_of[$folder]+set}" ]; then
        echo "src/$folder: a folder that has no place in the order (tools/check-includes.sh)"
        status=1
        continue
    fi
    mine=${level_of[$folder]}
    while IFS= read -r hit; do
        file=${hit%%:*}
        rest=${hit#*:}
        line=${rest%%:*}
        included=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"${rest#*:}")
        top=${included%%/*}
        [ "$top" = "$included" ] && continue                 # no folder: not a header of src/
        [ -z "${level_of[$top]+set}" ] && continue           # not a folder of src/
        if [ "${level_of[$top]}" -gt "$mine" ]; then
            echo "src/$folder/${file#"$dir"}:$line: includes \"$included\", a header of $top/, which is above $folder/"
            status=1
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$dir"* /dev/null 2>/dev/null || true)
done
exit $status
