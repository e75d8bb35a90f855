#!/usr/bin/env bash
# The build installed into a temporary prefix with `cmake --install`, as a package installs it:
# every file in its place, the installed rzvmig finding its catalog from another folder with no
# NLSPATH (and a lone copy of it only through NLSPATH), --version and --help exiting 0, zbk making a tiny instance with the installed ddl
# scripts, a plain sqlite3 writing its tables only with the installed value check loaded, and both
# manual pages rendering without a warning.
# Usage: installed_programs_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > "$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
for f in bin/rzvmig bin/zbk share/man/man1/rzvmig.1 share/man/man1/zbk.1 \
         share/rzvmig/rzvmig.cat share/rzvmig/ddl/migdb.sql share/rzvmig/ddl/capture.sql \
         share/doc/rzvmig/copyright; do
    [ -f "$prefix/$f" ] || fail "$f not installed"
done
check_ext=$(find "$prefix" -path '*/rzvmig/zbkcheck.so')
[ -n "$check_ext" ] || fail "LIBDIR/rzvmig/zbkcheck.so not installed"
[ ! -e "$prefix/bin/rzvmig.cat" ] || fail "the catalog belongs in share/rzvmig, not beside the program"

mkdir "$work/elsewhere"
cd "$work/elsewhere"
unset NLSPATH ZBK_INSTANCE
rzvmig=$prefix/bin/rzvmig
zbk=$prefix/bin/zbk

# run NAME EXPECTED_EXIT PROGRAM ARGS...: standard output in $out, standard error in $err.
# EXPECTED_EXIT "failure" takes any exit code but 0.
run() {
    local name=$1 want=$2 rc=0
    shift 2
    "$@" > "$work/out" 2> "$work/err" || rc=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
    if [ "$want" = failure ]; then
        [ "$rc" -ne 0 ] || fail "$name: exit 0, expected a failure; stdout: $out"
    else
        [ "$rc" -eq "$want" ] || fail "$name: exit $rc, expected $want; stdout: $out; stderr: $err"
    fi
}

run "rzvmig --version" 0 "$rzvmig" --version
grep -Eq "^rzvmig $version( \(commit [^)]+\))?$" <<<"$out" || fail "rzvmig --version: $out"
grep -Eq '^SQLite [0-9.]+, libpq [0-9.]+$' <<<"$out" || fail "rzvmig --version: $out"
for opt in --help -h; do
    run "rzvmig $opt" 0 "$rzvmig" "$opt"
    [ -z "$err" ] || fail "rzvmig $opt: $err"
    grep -q '^Usage: rzvmig \[--rehearse\] COMMAND D=migdb' <<<"$out" || fail "rzvmig $opt did not find its catalog: $out"
done
help=$out
run "rzvmig without arguments" 4 "$rzvmig"
[ "$out" = "$help" ] || fail "rzvmig without arguments shows another usage: $out"

# A copy of the program with no catalog beside it or in ../share/rzvmig finds it on NLSPATH only.
mkdir -p "$work/lonely/bin"
cp "$rzvmig" "$work/lonely/bin/"
run "rzvmig without a catalog" 0 "$work/lonely/bin/rzvmig" --help
grep -q 'Load rzvmig.cat failed' <<<"$err" || fail "rzvmig without a catalog: $err"
! grep -q '^Usage: rzvmig' <<<"$out" || fail "rzvmig without a catalog showed the usage: $out"
NLSPATH="$prefix/share/rzvmig/%N.cat" run "rzvmig on NLSPATH" 0 "$work/lonely/bin/rzvmig" --help
[ "$out" = "$help" ] || fail "rzvmig with NLSPATH: $out $err"

run "zbk --version" 0 "$zbk" --version
grep -Eq "^zbk $version( \(commit [^)]+\))?$" <<<"$out" || fail "zbk --version: $out"
export ZBK_INSTANCE=$work/inst
run "zbk init" 0 "$zbk" init
run "zbk create" 0 "$zbk" create MIGDB --platform workstation
run "zbk sql -f" 0 "$zbk" sql MIGDB -f "$prefix/share/rzvmig/ddl/migdb.sql"
run "zbk sql -f -" 0 "$zbk" sql MIGDB -f - <<<"INSERT INTO RZV.VERSION_CONTROL (VERSION, COLLECT_TIME) VALUES (1, '2026-01-02-03.04.05.000000')"
run "zbk sql" 0 "$zbk" sql MIGDB --tsv "SELECT VERSION FROM RZV.VERSION_CONTROL"
[ "$out" = 1 ] || fail "zbk sql: $out"
if command -v sqlite3 > /dev/null; then
    db=$work/inst/servers/MIGDB.db
    insert="INSERT INTO \"RZV.VERSION_CONTROL\" (VERSION, COLLECT_TIME) VALUES"
    run "sqlite3 without the value check" failure sqlite3 -bail "$db" "$insert (2, '2026-01-02-03.04.05.000000')"
    grep -q 'unknown function: zbk_vc' <<<"$err" || fail "sqlite3 without the value check: $err"
    run "sqlite3 with the value check" 0 sqlite3 -bail -cmd ".load ${check_ext%.so}" "$db" "$insert (2, '2026-01-02-03.04.05.000000')"
    run "sqlite3 held to the value check" failure sqlite3 -bail -cmd ".load ${check_ext%.so}" "$db" "$insert (3, '2026-02-30-03.04.05.000000')"
    grep -q 'CHECK constraint failed: zbk_ts_COLLECT_TIME' <<<"$err" || fail "sqlite3 with the value check: $err"
    run "zbk sql after sqlite3" 0 "$zbk" sql MIGDB --tsv "SELECT VERSION FROM RZV.VERSION_CONTROL ORDER BY 1"
    [ "$out" = "$(printf '1\n2')" ] || fail "zbk sql after sqlite3: $out"
fi

for page in rzvmig zbk; do
    warnings=$(groff -ww -man -z "$prefix/share/man/man1/$page.1" 2>&1)
    [ -z "$warnings" ] || fail "groff on $page.1: $warnings"
    if command -v man > /dev/null; then
        warnings=$(MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1" 2>&1 > /dev/null)
        [ -z "$warnings" ] || fail "man -l on $page.1: $warnings"
    fi
done
echo "installed programs: ok"
