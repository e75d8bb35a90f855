#!/usr/bin/env bash
# The demo: builds demo/instance afresh with the zbk tool (a migration database, a version-1
# data server per platform, and a subscriber with two version-1 control servers, one of them
# named with more than 8 characters and reached through its alias), then runs the whole life
# cycle: MIGRATE, FALLBACK, MIGRATE again and CLEANUP, showing after each run its summary
# line and what it changed. The tables shown are also written to demo/run/tables.txt, and
# every table and view of every server at the end, rows sorted, to demo/run/end-state.txt.
#
# With ENGINE postgresql the servers are PostgreSQL databases in two private clusters made
# afresh in a folder under $TMPDIR or /tmp that demo/pg links to (tools/pg-cluster.sh): the
# data servers in demo/pg/data, the migration database, control, routing and version-1 control
# servers in demo/pg/control; the clusters are stopped at the end. The demo then runs once more on SQLite in a temporary folder and
# fails unless the tables shown and the end state are the same on both engines.
#
# Usage: demo/run-demo.sh [BUILD_DIR] [sqlite|postgresql]   (default: build sqlite)
# DEMO_OUT (default: demo/) chooses the folder of instance/, run/ and pg/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build_arg=${1:-build}
build="$root/$build_arg"
engine=${2:-sqlite}
zbk="$build/zbk"
rzvmig="$build/rzvmig"
demo="$root/demo"
out=${DEMO_OUT:-$demo}
inst="$out/instance"
run="$out/run"
user=DBA1
subscriber=SUBS1

case $engine in sqlite|postgresql) ;; *) echo "demo: ENGINE is sqlite or postgresql" >&2; exit 2 ;; esac
for program in "$zbk" "$rzvmig"; do
    [ -x "$program" ] || { echo "demo: $program is missing; run 'make demo'" >&2; exit 2; }
done

Z() { "$zbk" --instance "$inst" "$@"; }
section() { printf '\n==== %s\n' "$*"; }

rm -rf "$inst" "$run"
mkdir -p "$run"
export ZBK_ENGINE=$engine
if [ "$engine" = postgresql ]; then
    # The clusters live where the server's own user can reach them (tools/pg-cluster.sh place),
    # not in the clone, which may be in a folder only its owner may enter; $out/pg links to
    # them. The previous demo's folder is removed first, so only the last demo's is kept.
    if [ -L "$out/pg" ]; then
        old=$(readlink "$out/pg")
        for c in data control; do "$root/tools/pg-cluster.sh" stop "$old/$c" 2>/dev/null || true; done
        if [[ $old == */rzvmig-pg.* && -O $old ]]; then rm -rf "$old"; fi
        rm -f "$out/pg"
    fi
    rm -rf "$out/pg"
    pg=$("$root/tools/pg-cluster.sh" place)
    ln -s "$pg" "$out/pg"
    stop_clusters() { for c in data control; do "$root/tools/pg-cluster.sh" stop "$pg/$c" || true; done; }
    trap stop_clusters EXIT
    section "Starting two PostgreSQL clusters in $pg ($out/pg; data servers, all others)"
    for c in data control; do "$root/tools/pg-cluster.sh" fresh "$pg/$c" > /dev/null; done
    export ZBK_PG_DATA="$pg/data/sock" ZBK_PG_CONTROL="$pg/control/sock"
fi
section "Building the demo instance in $inst"
"$demo/build-instance.sh" "$zbk" "$inst" "$run"

# rzvmig finds the instance the way every program on the runtime does.
export ZBK_INSTANCE="$inst"

catalog() {  # server: the catalog view of its platform
    if [ "$1" = DSMID ] || [ "$1" = V1CTL ]; then echo "MRSYS.SYSTABLES"; else echo "SYSQMX.SYSTABLES"; fi
}
owner_col() { if [ "$(catalog "$1")" = MRSYS.SYSTABLES ]; then echo DBNAME; else echo CREATOR; fi; }

show_capture() {  # data server
    local c; c=$(owner_col "$1")
    echo "-- $1: control tables (T table, V view)"
    Z sql "$1" "SELECT $c, NAME, TYPE FROM $(catalog "$1") WHERE NAME LIKE 'PRUNE%' OR NAME LIKE 'MRUNE%' OR NAME LIKE 'QMXSNAP_CD%' OR NAME IN ('QMXSNAP_REGISTER', 'QMXSNAP_PRUNCNTL') ORDER BY 1, 2"
    Z sql "$1" "SELECT BASE_OWNER, BASE_TABLE, CD_OLDEST_CHANGE FROM RZV.QMXSNAP_CD_CNTL ORDER BY 1, 2" 2>/dev/null || true
    Z sql "$1" "SELECT SOURCE_OWNER, SOURCE_TABLE, TARGET_TABLE, APPLY_QUAL, SET_NAME, CNTL_SERVER FROM RZV.QMXSNAP_PRUNCNTL ORDER BY 1, 2, 3" 2>/dev/null || true
}

show_subscriber() {
    echo "-- APPLYCTL: subscription sets and members"
    Z sql APPLYCTL "SELECT APPLY_QUAL, SET_NAME, SOURCE_SERVER, TARGET_SERVER, STATUS, AUX_STMTS FROM RZV.QMXSNAP_SUBS_SET ORDER BY 1, 2" 2>/dev/null || echo "   (no RZV.QMXSNAP_SUBS_SET)"
    Z sql APPLYCTL "SELECT SET_NAME, SOURCE_OWNER, SOURCE_TABLE, TARGET_OWNER, TARGET_TABLE FROM RZV.QMXSNAP_SUBS_MEMBR ORDER BY 1, 2, 3" 2>/dev/null || true
    echo "-- ROUTER: the subscriber's routing table and its backup"
    Z sql ROUTER "SELECT CREATOR, NAME, TYPE FROM SYSQMX.SYSTABLES WHERE CREATOR = '$subscriber'"
    echo "-- V1CTL: the version-1 subscriptions"
    Z sql V1CTL "SELECT COPY_TABLE, STATUS, LAST_DIFF_SEQUENCE, LASTRUN FROM $subscriber.QMXSNAP_REF_CNTL ORDER BY 1" 2>/dev/null || echo "   (no $subscriber.QMXSNAP_REF_CNTL)"
}

tables() {  # heading: the section, its tables also into run/tables.txt
    { section "$1"; show_capture DSHOST; show_subscriber; } | tee -a "$run/tables.txt"
}

# Runs rzvmig in a folder of its own (runs in the same minute would share their file names),
# prints its summary line and fails the demo unless every named side succeeded.
status=0
step=0
run_rzvmig() {
    step=$((step + 1))
    local dir="$run/$step-$1"
    mkdir -p "$dir"
    cp "$run/$user.PWD" "$dir/"
    section "rzvmig $*"
    local rc=0
    (cd "$dir" && "$rzvmig" "$@") || rc=$?
    echo "-- exit code $rc; summary line:"
    local line=""
    [ -f "$dir"/*.RPT ] && line=$(tail -n 1 "$dir"/*.RPT)
    echo "$line"
    if [ "$rc" -ne 0 ] || ! grep -q Success <<<"$line" || grep -qE 'Failure|Pending' <<<"$line"; then
        status=1
    fi
}

cycle() {  # COMMAND
    run_rzvmig "$1" D=MIGDB S=DSHOST C=APPLYCTL T=ROUTER U="$subscriber"
    for name in DSMID DSWS; do run_rzvmig "$1" D=MIGDB S="$name"; done
}

tables "Before MIGRATE"

cycle MIGRATE
tables "After MIGRATE"

cycle FALLBACK
tables "After FALLBACK"

section "Re-creating the current tables FALLBACK dropped (as a DBA would before a new MIGRATE)"
for name in DSHOST DSWS; do Z sql "$name" -f "$root/ddl/capture.sql"; done  # midrange keeps them
Z sql APPLYCTL -f "$root/ddl/apply.sql"

cycle MIGRATE
tables "After the second MIGRATE"

cycle CLEANUP
tables "After CLEANUP"

# Every table and view of every server, rows sorted, into run/end-state.txt: what the two
# engines' runs are compared on besides the tables shown.
end_state() {
    local name c
    for name in $(Z list | awk '{ print $1 }'); do
        c=$(owner_col "$name")
        Z sql "$name" --tsv "SELECT $c, NAME, TYPE FROM $(catalog "$name") WHERE $c NOT IN ('SYSQMX', 'MRSYS') ORDER BY 1, 2" |
            sed 1d | while IFS=$'\t' read -r owner table type; do
                echo "== $name $owner.$table ($type)"
                Z sql "$name" --tsv "SELECT * FROM $owner.$table" | LC_ALL=C sort
            done
    done
}
end_state > "$run/end-state.txt"

section "Run files"
echo "Each run's report (.RPT) and trace (.TRC) file is in its own folder under $run:"
(cd "$run" && ls -1 */*.RPT */*.TRC | sed 's/^/  /')
[ "$status" -eq 0 ] && echo "Every run succeeded." || echo "Some run did not succeed: see its trace file."

if [ "$engine" = postgresql ]; then
    ref=$(mktemp -d)
    section "The same demo on SQLite, in $ref, for comparison"
    if DEMO_OUT="$ref" "$0" "$build_arg" sqlite > "$ref/demo.log" 2>&1 &&
       diff -u --label sqlite --label postgresql "$ref/run/tables.txt" "$run/tables.txt" &&
       diff -u --label sqlite --label postgresql "$ref/run/end-state.txt" "$run/end-state.txt"; then
        echo "The tables shown on PostgreSQL equal those shown on SQLite, and so does every"
        echo "server's end state ($(grep -c '^== ' "$run/end-state.txt") tables and views, in run/end-state.txt)."
        rm -rf "$ref"
    else
        echo "The tables shown differ from those on SQLite (above; the SQLite run is in $ref)."
        status=1
    fi
fi
exit "$status"
