#!/usr/bin/env bash
# The include-order check on a small tree: it passes on includes that go down or stay on one
# level, and fails naming the file, the line and the header for one that goes up, and for a
# folder that has no place in the order.
set -uo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/tools/check-includes.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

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
echo "ok"
