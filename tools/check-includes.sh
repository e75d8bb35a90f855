#!/usr/bin/env bash
# Checks the one direction of dependence in a tree of folders (src/, zbk/src/): a file of one
# folder may include headers of its own folder and of the folders below it in the order, never of
# a folder above it, nor of a folder that stands apart from its own on the same level.
# Prints every offending file and include and exits 1; exits 0 when there is none.
# Usage: tools/check-includes.sh [TREE [LEVEL...]]
#   The LEVELs are the tree's order, lowest first. A level is one folder or several in one
#   argument: "capture apply" are peers that may include each other, "sqlite | postgres" stand
#   apart and neither includes the other. Every folder of the tree must have a level, and every
#   source file must lie in a folder. Without arguments: src/ beside this script's folder, with
#   the levels of src/ below; with a TREE alone, that tree with the same levels.
set -euo pipefail

src_levels=(
    "base"
    "msg"
    "db"
    "migdb"
    "capture apply"
    "cleanup"
    "run"
)

if [ $# -eq 0 ]; then
    cd "$(dirname "$0")/.."
    tree=src
else
    tree=${1%/}
    shift
fi
if [ $# -eq 0 ]; then set -- "${src_levels[@]}"; fi
[ -d "$tree" ] || { echo "check-includes: $tree is not a folder" >&2; exit 2; }

# Each folder's level, and its group: the folders of one group may include each other.
declare -A level_of group_of
level=0
for spec in "$@"; do
    part=0
    IFS='|' read -ra parts <<<"$spec"
    for peers in "${parts[@]}"; do
        for folder in $peers; do
            level_of[$folder]=$level
            group_of[$folder]=$level.$part
        done
        part=$((part + 1))
    done
    level=$((level + 1))
done

status=0
for file in "$tree"/*.cpp "$tree"/*.h; do
    [ -e "$file" ] || continue
    echo "$file: a source file outside every folder of the order"
    status=1
done
for dir in "$tree"/*/; do
    folder=$(basename "$dir")
    if [ -z "${level_of[$folder]+set}" ]; then
        echo "$tree/$folder: a folder that has no place in the order (tools/check-includes.sh)"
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
        [ "$top" = "$included" ] && continue                 # no folder: not a header of the tree
        [ -z "${level_of[$top]+set}" ] && continue           # not a folder of the tree
        where="$tree/$folder/${file#"$dir"}:$line: includes \"$included\", a header of $top/"
        if [ "${level_of[$top]}" -gt "$mine" ]; then
            echo "$where, which is above $folder/"
            status=1
        elif [ "${level_of[$top]}" -eq "$mine" ] && [ "${group_of[$top]}" != "${group_of[$folder]}" ]; then
            echo "$where, which stands apart from $folder/"
            status=1
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$dir"* /dev/null 2>/dev/null || true)
done
exit $status
