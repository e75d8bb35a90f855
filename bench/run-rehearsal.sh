#!/usr/bin/env bash
# The cost of a rehearsal: for each size, builds an instance with bench/generate-instance.sh,
# runs `rzvmig --rehearse MIGRATE` of both sides on it (which leaves it as it was; the script
# checks that the .CHG file is there), then the real MIGRATE on the same instance, and prints
# both wall times and their ratio. On PostgreSQL (ENGINE=postgresql, two private clusters as
# bench/cycle-pg.sh makes them) it also prints the locks each server's connection held at the
# rehearsal's end (pg_locks, through ZBK_REHEARSAL_LOCKS) and the locks per registration at the
# data server.
#
# Usage: bench/run-rehearsal.sh [BUILD_DIR] [SIZE...]     (default: build, sizes 100 1000)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- 100 1000
engine=${ENGINE:-sqlite}
work=${BENCH_DIR:-$build/bench-rehearsal-$engine}
mkdir -p "$work"
inst="$work/inst"
run="$work/run"
args=(MIGRATE D=MIGDB S=DSBIG C=APPLYCTL T=ROUTER U=SUBS1)

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

pg=""
if [ "$engine" = postgresql ]; then
    pg="$work/pg"
    trap 'for c in data control; do "$root/tools/pg-cluster.sh" stop "$pg/$c" > /dev/null || true; done' EXIT
fi

printf '%-8s %-10s %10s %10s %7s %s\n' size engine rehearse_s migrate_s ratio locks
for size in "$@"; do
    if [ -n "$pg" ]; then
        for c in data control; do "$root/tools/pg-cluster.sh" fresh "$pg/$c" > /dev/null; done
        ZBK_ENGINE=postgresql ZBK_PG_DATA="$pg/data/sock" ZBK_PG_CONTROL="$pg/control/sock" \
            "$root/bench/generate-instance.sh" "$build/zbk" "$inst" "$run" "$size" > /dev/null
    else
        "$root/bench/generate-instance.sh" "$build/zbk" "$inst" "$run" "$size" > /dev/null
    fi
    rm -f "$work/locks"
    cd "$run"
    t0=$(now)
    ZBK_INSTANCE="$inst" ZBK_REHEARSAL_LOCKS="$work/locks" "$build/rzvmig" --rehearse "${args[@]}" \
        > "$work/rehearse-$size.out"
    t1=$(now)
    ls MIGRATE_REHEARSAL_*.CHG > /dev/null
    ZBK_INSTANCE="$inst" "$build/rzvmig" "${args[@]}" > "$work/migrate-$size.out"
    t2=$(now)
    cd - > /dev/null
    r=$(elapsed "$t0" "$t1")
    m=$(elapsed "$t1" "$t2")
    locks=""
    if [ -s "$work/locks" ]; then
        locks=$(tr '\n' ' ' < "$work/locks")
        ds=$(awk '$1 == "DSBIG" { print $2 }' "$work/locks")
        locks+="(DSBIG: $(awk -v l="$ds" -v n="$size" 'BEGIN { printf "%.1f", l / n }') per registration)"
    fi
    printf '%-8s %-10s %10s %10s %7s %s\n' "$size" "$engine" "$r" "$m" \
        "$(awk -v a="$r" -v b="$m" 'BEGIN { printf "%.2f", a / b }')" "$locks"
done
