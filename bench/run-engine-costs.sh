#!/bin/sh
# Builds and runs the benchmark of the runtime's basic operations on both engines against a build
# directory's libraries, on a private PostgreSQL cluster it starts and stops:
#   bench/run-engine-costs.sh [BUILD_DIR] [TABLES]      (default: build, 10000 tables)
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build}
tables=${2:-10000}
cmake --build "$build" --target zbkapp
out="$build/engine_costs"
${CXX:-c++} -std=c++20 -O2 -Wall -Wextra -I"$root/zbk/include" -I"$root/zbk/src" \
  -I"$root/zbk/sql" -I/usr/include/postgresql "$here/engine_costs.cpp" -o "$out" \
  "$build/zbk-build/libzbkapp.a" "$build/zbk-build/sql/libzbk_sql.a" -lsqlite3 -lcrypto -lpq
work=$(mktemp -d /tmp/zbk-costs.XXXXXX)
chmod 755 "$work"  # the server runs as its own user when this runs as root
trap '"$root/tools/pg-cluster.sh" stop "$work/pg" >/dev/null 2>&1; rm -rf "$work"' EXIT
admin=$("$root/tools/pg-cluster.sh" start "$work/pg")
echo "== sqlite"
"$out" "$work/lite" sqlite "" "$tables"
echo "== postgresql"
mkdir -p "$work/pgi"
printf 'pg_admin = %s\n' "$admin" > "$work/pgi/zbk.conf"
"$out" "$work/pgi" postgresql "host=$work/pg/sock dbname=zbk_costs" "$tables"
