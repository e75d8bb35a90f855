#!/bin/sh
# Builds and runs the benchmark of migrate_ref_cols_tbl against a build directory's libraries:
#   bench/run-ref-cols-bench.sh [BUILD_DIR] [ENTRIES...]
# (default: build, 1250 2500 5000 entries with six column rows each).
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- 1250 2500 5000
cmake --build "$build" --target rzvmig_core zbk-admin
out="$build/ref_cols_bench"
${CXX:-c++} -std=c++20 -O2 -Wall -Wextra -I"$root/src" -I"$build/generated" -I"$root/zbk/include" -I/usr/include/postgresql \
  "$here/ref_cols_bench.cpp" -o "$out" \
  "$build/src/librzvmig_core.a" "$build/zbk-build/libzbkapp.a" "$build/zbk-build/sql/libzbk_sql.a" \
  -lsqlite3 -lcrypto -lpq
"$out" "$build/zbk" "$root/ddl" "$@" > /dev/null
