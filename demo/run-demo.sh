#!/usr/bin/env bash
# The demo: builds demo/instance afresh with the zbk tool (a migration database and one
# version-1 data server per platform), then runs MIGRATE for each data server and shows what
# each run changed. Usage: demo/run-demo.sh [BUILD_DIR]   (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/${1:-build}"
zbk="$build/zbk"
rzvmig="$build/rzvmig"
demo="$root/demo"
inst="$demo/instance"
run="$demo/run"
user=DBA1

for program in "$zbk" "$rzvmig"; do
    [ -x "$program" ] || { echo "demo: $program is missing; run 'make demo'" >&2; exit 2; }
done

Z() { "$zbk" --instance "$inst" "$@"; }
section() { printf '\n==== %s\n' "$*"; }

rm -rf "$inst" "$run"
mkdir -p "$run"

section "Building the demo instance in $inst"
Z init
Z config user "$user"
Z config default_server LOCAL
# A fresh password (16 characters; a password file holds at most 17) for this instance only; it lives in the user's password file and, hashed,
# in the servers' user tables.
password=$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')
printf '%s\n' "$password" > "$run/$user.PWD"
chmod 600 "$run/$user.PWD"

create() {  # name platform
    Z create "$1" --platform "$2"
    Z user "$1" "$user" --password-file "$run/$user.PWD"
}
create LOCAL workstation
create MIGDB workstation
Z sql MIGDB -f "$root/ddl/migdb.sql"
Z sql MIGDB -f "$demo/data/migdb.sql"
for ds in DSHOST:host DSMID:midrange DSWS:workstation; do
    name=${ds%%:*}
    create "$name" "${ds##*:}"
    Z sql "$name" -f "$root/ddl/capture.sql"
    Z sql "$name" -f "$root/ddl/capture_small.sql"
    Z sql "$name" -f "$root/ddl/capture_v1.sql"
    Z sql "$name" -f "$demo/data/v1_capture.sql"
done
Z list

show_capture() {  # server
    echo "-- $1: capture-side objects (type T table, V view)"
    if [ "$1" = DSMID ]; then
        Z sql "$1" "SELECT DBNAME, NAME, TYPE FROM MRSYS.SYSTABLES WHERE NAME LIKE 'PRUNE%' OR NAME LIKE 'MRUNE%' OR NAME LIKE 'QMXSNAP_CD%' ORDER BY 1, 2"
    else
        Z sql "$1" "SELECT CREATOR, NAME, TYPE FROM SYSQMX.SYSTABLES WHERE NAME LIKE 'PRUNE%' OR NAME LIKE 'MRUNE%' OR NAME LIKE 'QMXSNAP_CD%' ORDER BY 1, 2"
    fi
    echo "-- $1: registrations and pruning control"
    Z sql "$1" "SELECT SOURCE_OWNER, SOURCE_TABLE, SOURCE_VIEW_QUAL, SOURCE_STRUCTURE, PHYS_CHANGE_TABLE, DISABLE_REFRESH FROM RZV.QMXSNAP_REGISTER ORDER BY 1, 2"
    Z sql "$1" "SELECT SOURCE_OWNER, SOURCE_TABLE, TARGET_TABLE, SYNCHPOINT, APPLY_QUAL, SET_NAME FROM RZV.QMXSNAP_PRUNCNTL ORDER BY 1, 2, 3"
}

# rzvmig finds the instance the way every program on the runtime does.
export ZBK_INSTANCE="$inst"

# Runs rzvmig in a folder of its own (runs in the same minute would share their file names),
# prints its summary line and fails the demo unless every named side succeeded.
status=0
step=0
run_rzvmig() {
    step=$((step + 1))
    local dir="$run/$step-$1"
    mkdir -p "$dir"
    cp "$run/$user.PWD" "$dir/"
    local rc=0
    (cd "$dir" && "$rzvmig" "$@") || rc=$?
    local line
    line=$(tail -n 1 "$dir"/*.RPT)
    echo "-- exit code $rc; summary line:"
    echo "$line"
    if [ "$rc" -ne 0 ] || grep -qE 'Failure|Pending' <<<"$line"; then status=1; fi
}

for name in DSHOST DSMID DSWS; do
    section "MIGRATE D=MIGDB S=$name"
    echo "-- before:"
    show_capture "$name"
    run_rzvmig MIGRATE D=MIGDB S="$name"
    echo "-- after:"
    show_capture "$name"
done

section "Run files"
echo "The report (.RPT) and trace (.TRC) files of these runs are under $run:"
(cd "$run" && ls -1 */*.RPT */*.TRC | sed 's/^/  /')
exit "$status"
