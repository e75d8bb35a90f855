#!/usr/bin/env bash
# The include-order check on a small tree: it passes on includes that go down or stay on one
# level, and fails naming the file, the line and the header for one that goes up, and for a
# folder that has no place in the order. On copies of the real trees, src/ with its levels and
# zbk/src/ with those CI gives it: both pass as they are, and fail on one planted include that
# goes up, or from one engine's folder into the other's.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
check="$root/tools/check-includes.sh"
zbk_levels=(common "sqlite | postgres" session api)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

tree="$work/small/src"
mkdir -p "$tree"/{base,msg,db,capture,apply,run}
printf '#include <cstdio>\n#include "base/fixed_text.h"\n' >"$tree/msg/writer.cpp"
printf '#include "msg/writer.h"\n#include "base/widths.h"\n' >"$tree/db/session.cpp"
printf '#include "apply/apply_work.h"\n#include "db/session.h"\n' >"$tree/capture/steps.cpp"
printf '#include "capture/steps.h"\n#include "zbk/zbkapp.h"\n' >"$tree/run/main.cpp"
out=$("$check" "$tree" 2>&1) || fail "a tree in order was refused: $out"

printf '// text\n  #  include "run/dispatch.h"\n' >"$tree/db/trim.cpp"
out=$("$check" "$tree" 2>&1) && fail "an include of run/ from db/ passed"
grep -qF 'src/db/trim.cpp:2: includes "run/dispatch.h"' <<<"$out" || fail "not named: $out"

rm "$tree/db/trim.cpp"
mkdir "$tree/extra"
out=$("$check" "$tree" 2>&1) && fail "a folder outside the order passed"
grep -qF 'src/extra:' <<<"$out" || fail "folder not named: $out"

# The real trees, as CI checks them.
out=$("$check" 2>&1) || fail "src/ was refused: $out"
out=$("$check" "$root/zbk/src" "${zbk_levels[@]}" 2>&1) || fail "zbk/src/ was refused: $out"

# expect_refused TREE LINE [LEVEL...]: the check of TREE exits 1 and prints LINE.
expect_refused() {
    local tree=$1 line=$2
    shift 2
    local out rc
    out=$("$check" "$tree" "$@" 2>&1)
    rc=$?
    [ $rc -eq 1 ] || fail "exit $rc, not 1, for $line: $out"
    grep -qxF "$line" <<<"$out" || fail "not told: $line; got: $out"
}

cp -r "$root/src" "$work/src"
printf '// planted\n#include "run/dispatch.h"\n' >"$work/src/db/planted.cpp"
expect_refused "$work/src" \
    "$work/src/db/planted.cpp:2: includes \"run/dispatch.h\", a header of run/, which is above db/"

mkdir -p "$work/zbk"
cp -r "$root/zbk/src" "$work/zbk/src"
z="$work/zbk/src"
printf '#include "session/session.h"\n' >>"$z/common/names.h"
n=$(wc -l <"$z/common/names.h")
expect_refused "$z" "$z/common/names.h:$n: includes \"session/session.h\", a header of session/, which is above common/" \
    "${zbk_levels[@]}"
cp "$root/zbk/src/common/names.h" "$z/common/names.h"
printf '#include "postgres/pg_errors.h"\n' >>"$z/sqlite/sqlite_errors.h"
n=$(wc -l <"$z/sqlite/sqlite_errors.h")
expect_refused "$z" "$z/sqlite/sqlite_errors.h:$n: includes \"postgres/pg_errors.h\", a header of postgres/, which stands apart from sqlite/" \
    "${zbk_levels[@]}"
cp "$root/zbk/src/sqlite/sqlite_errors.h" "$z/sqlite/sqlite_errors.h"
printf 'int loose;\n' >"$z/loose.cpp"
expect_refused "$z" "$z/loose.cpp: a source file outside every folder of the order" "${zbk_levels[@]}"
echo "ok"
