#!/usr/bin/env bash
# The benchmark of the full cycle: for each size, builds an instance with
# bench/generate-instance.sh, then runs on one copy of its server files the utility
# (MIGRATE, FALLBACK, the current tables re-created as a DBA would, MIGRATE, CLEANUP) and on
# another copy the set-based baseline (bench/baseline/*.sql through the sqlite3 shell with the
# runtime's value check loaded from BUILD_DIR/zbkcheck.so, one script per server and step), and
# prints per step: wall time, peak memory, runtime operations and rows written of the utility,
# wall time, peak memory and rows written of the baseline, and the ratio of the wall times.
#
# Usage: bench/run-cycle.sh [BUILD_DIR] [SIZE...]     (default: build, sizes 1000 5000 10000)
# SIZE is the number of registrations and of subscriptions. BENCH_DIR (default
# BUILD_DIR/bench-cycle, or BUILD_DIR/bench-cycle-pg) holds the instances, run folders and the
# table (cycle.txt). ENGINE=postgresql runs the same on PostgreSQL (bench/cycle-pg.sh), with
# the server backends' peak memory in two more columns (srv_MB).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- 1000 5000 10000
zbk="$build/zbk"
rzvmig="$build/rzvmig"
base="$root/bench/baseline"
engine=${ENGINE:-sqlite}
case $engine in
    sqlite) work=${BENCH_DIR:-$build/bench-cycle} ;;
    postgresql) work=${BENCH_DIR:-$build/bench-cycle-pg} ;;
    *) echo "run-cycle: ENGINE is sqlite or postgresql" >&2; exit 2 ;;
esac
table="$work/cycle.txt"
mkdir -p "$work"
# The servers' files must be on a disk: on a memory file system a sync costs nothing, and the
# utility's durable points and the baseline's commits would not be measured.
case $(stat -f -c %T "$work") in
    tmpfs|ramfs) echo "run-cycle: $work is on a memory file system; set BENCH_DIR to a folder on a disk" >&2
                 exit 2 ;;
esac
for program in "$zbk" "$rzvmig" /usr/bin/time; do
    command -v "$program" > /dev/null || { echo "run-cycle: $program is missing" >&2; exit 2; }
done
[ "$engine" = postgresql ] || command -v sqlite3 > /dev/null || { echo "run-cycle: sqlite3 is missing" >&2; exit 2; }
[ "$engine" = postgresql ] || [ -f "$build/zbkcheck.so" ] || { echo "run-cycle: $build/zbkcheck.so is missing" >&2; exit 2; }

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
u_srv="" b_srv=""

# One utility run in its own folder, with the runtime's counts (ZBK_STATS) and getrusage of
# the child (/usr/bin/time): sets u_wall, u_mb, u_ops, u_rows; fails unless both sides succeed.
run_utility() {  # inst run step command
    local inst=$1 dir="$2/$3" t0 t1 line
    mkdir -p "$dir"
    cp "$2/DBA1.PWD" "$dir/"
    if [ "$engine" = postgresql ]; then sampler_start "$dir/backend-peak"; fi
    t0=$(now)
    (cd "$dir" && ZBK_INSTANCE="$inst" ZBK_STATS="$dir/stats" /usr/bin/time -f "%M" -o "$dir/rusage" \
        "$rzvmig" "$4" D=MIGDB S=DSBIG C=APPLYCTL T=ROUTER U=SUBS1 > "$dir/console" 2>&1) || true
    t1=$(now)
    if [ "$engine" = postgresql ]; then sampler_stop; u_srv=$sampler_mb; fi
    u_wall=$(elapsed "$t0" "$t1")
    u_mb=$(awk 'END { printf "%.1f", $1 / 1024 }' "$dir/rusage")
    u_ops=$(sed -n 's/.*operations=\([0-9]*\).*/\1/p' "$dir/stats")
    u_rows=$(sed -n 's/.*rows_written=\([0-9]*\).*/\1/p' "$dir/stats")
    line=$(tail -n 1 "$dir"/*.RPT)
    if grep -qE 'Failure|Pending' <<<"$line" || ! grep -q Success <<<"$line"; then
        echo "run-cycle: $4 did not succeed; see $dir" >&2
        exit 1
    fi
}

# One baseline script at one server file (with the attached copies named `alias=SERVER`):
# adds to b_wall, b_rows and b_mb.
run_script() {  # inst server script [alias=SERVER...]
    local inst=$1 server=$2 script=$3 t0 t1 rows
    shift 3
    # The same page cache as the runtime gives each of its connections: the file's schema table
    # and a quarter more, plus 4 MB, at most 32 MB.
    local kb
    kb=$(sqlite3 -batch "$inst/servers/$server.db" \
        "SELECT min(32768, count(*) * (SELECT page_size FROM pragma_page_size) / 1024 * 5 / 4 + 4096) FROM dbstat('main') WHERE name = 'sqlite_schema'")
    # The runtime's value check, which the checks of its tables call (zbk/ENGINES.md).
    local cmd=(sqlite3 -bail -batch -cmd ".load $build/zbkcheck" -cmd "PRAGMA cache_size = -$kb")
    for a in "$@"; do cmd+=(-cmd "ATTACH '$inst/servers/${a#*=}.db' AS ${a%%=*}"); done
    t0=$(now)
    rows=$( { cat "$script"; echo "SELECT total_changes();"; } |
        /usr/bin/time -f "%M" -o "$inst/rusage" "${cmd[@]}" "$inst/servers/$server.db" "BEGIN" ".read /dev/stdin" "COMMIT" |
        tail -n 1)
    t1=$(now)
    b_wall=$(awk -v w="$b_wall" -v d="$(elapsed "$t0" "$t1")" 'BEGIN { printf "%.2f", w + d }')
    b_rows=$((b_rows + rows))
    b_mb=$(awk -v m="$b_mb" '{ v = $1 / 1024 } END { printf "%.1f", (v > m ? v : m) }' "$inst/rusage")
}

# The per-table part of the data server's baseline for one step, from the migration database.
tables_script() {  # inst part out
    sqlite3 -batch -cmd "ATTACH '$1/servers/MIGDB.db' AS m" -cmd ".parameter set @part '$2'" \
        :memory: < "$base/tables.sql" > "$3"
}

baseline_step() {  # inst step
    local inst=$1 gen="$1/gen"
    b_wall=0 b_rows=0 b_mb=0
    mkdir -p "$gen"
    case $2 in
        MIGRATE)
            tables_script "$inst" migrate "$gen/ds_tables.sql"
            cat "$base/ds_migrate.sql" "$gen/ds_tables.sql" "$base/ds_migrate_subscriber.sql" > "$gen/ds.sql"
            run_script "$inst" DSBIG "$gen/ds.sql" m=MIGDB
            run_script "$inst" APPLYCTL "$base/ctl_migrate.sql" m=MIGDB a=V1CA b=V1CB w=WHCTL
            run_script "$inst" ROUTER "$base/router_migrate.sql" ;;
        FALLBACK)
            for v in V1CA V1CB WHCTL; do run_script "$inst" "$v" "$base/v1_fallback.sql" c=APPLYCTL; done
            run_script "$inst" APPLYCTL "$base/ctl_fallback.sql"
            run_script "$inst" ROUTER "$base/router_fallback.sql"
            tables_script "$inst" fallback "$gen/ds_tables.sql"
            cat "$gen/ds_tables.sql" "$base/ds_fallback.sql" > "$gen/ds.sql"
            run_script "$inst" DSBIG "$gen/ds.sql" ;;
        CLEANUP)
            tables_script "$inst" cleanup "$gen/ds_tables.sql"
            cat "$base/ds_cleanup.sql" "$gen/ds_tables.sql" > "$gen/ds.sql"
            run_script "$inst" DSBIG "$gen/ds.sql"
            for v in V1CA V1CB WHCTL; do run_script "$inst" "$v" "$base/v1_cleanup.sql"; done
            run_script "$inst" ROUTER "$base/router_cleanup.sql" ;;
    esac
}

# What a DBA runs after FALLBACK, before the next MIGRATE: the current tables FALLBACK dropped.
recreate() {  # inst
    "$zbk" --instance "$1" sql DSBIG -f "$root/ddl/capture.sql" > /dev/null
    "$zbk" --instance "$1" sql APPLYCTL -f "$root/ddl/apply.sql" > /dev/null
}

# The instance of the utility and a copy of it for the baseline, for one size.
make_instances() {  # size
    local gen_inst="$work/gen-$1" gen_run="$work/gen-$1-run"
    "$root/bench/generate-instance.sh" "$zbk" "$gen_inst" "$gen_run" "$1"
    rm -rf "$u_inst" "$u_run" "$b_inst"
    cp -r "$gen_inst" "$u_inst"
    cp -r "$gen_inst" "$b_inst"
    mkdir -p "$u_run"
    cp "$gen_run/DBA1.PWD" "$u_run/"
    rm -rf "$gen_inst"
}

[ "$engine" = postgresql ] && . "$root/bench/cycle-pg.sh"

# The baseline does the utility's job: after the cycle every server file holds the same tables
# and views on both sides. A difference is printed and kept in BENCH_DIR.
same_objects() {  # size
    local f s q="SELECT type, name FROM sqlite_master WHERE type IN ('table', 'view') ORDER BY 1, 2"
    for f in "$u_inst"/servers/*.db; do
        s=$(basename "$f" .db)
        if ! diff <(sqlite3 "$f" "$q") <(sqlite3 "$b_inst/servers/$s.db" "$q") > "$work/objects-$1-$s.diff"; then
            echo "-- size $1: $s ends with other objects than the baseline's; see $work/objects-$1-$s.diff" | tee -a "$table"
        else
            rm -f "$work/objects-$1-$s.diff"
        fi
    done
}

row() {
    if [ "$engine" = postgresql ]; then
        printf '%-6s %-10s %9s %8s %7s %9s %9s | %9s %8s %7s %9s | %6s\n' "$@" | tee -a "$table"
    else  # no server backends: their columns are left out
        printf '%-6s %-10s %9s %8s %9s %9s | %9s %8s %9s | %6s\n' "${@:1:4}" "${@:6:4}" "${@:11}" | tee -a "$table"
    fi
}

: > "$table"
echo "-- engine $engine; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$table"
row size step util_s util_MB srv_MB ops rows base_s base_MB srv_MB rows ratio
for size in "$@"; do
    u_inst="$work/util-$size" u_run="$work/util-$size-run" b_inst="$work/base-$size"
    t0=$(now)
    make_instances "$size"
    echo "-- size $size: instance generated in $(elapsed "$t0" "$(now)") s" | tee -a "$table"
    step=0 sum_u=0 sum_b=0
    for command in MIGRATE FALLBACK MIGRATE CLEANUP; do
        step=$((step + 1))
        if [ "$step" -eq 3 ]; then recreate "$u_inst"; recreate "$b_inst"; fi
        run_utility "$u_inst" "$u_run" "$step-$command" "$command"
        if [ "$engine" = postgresql ]; then baseline_step "$command"; else baseline_step "$b_inst" "$command"; fi
        ratio=$(awk -v u="$u_wall" -v b="$b_wall" 'BEGIN { printf "%.1f", (b > 0 ? u / b : 0) }')
        row "$size" "$step-$command" "$u_wall" "$u_mb" "$u_srv" "$u_ops" "$u_rows" "$b_wall" "$b_mb" "$b_srv" "$b_rows" "$ratio"
        if [ "$step" -le 2 ]; then
            sum_u=$(awk -v s="$sum_u" -v w="$u_wall" 'BEGIN { printf "%.2f", s + w }')
            sum_b=$(awk -v s="$sum_b" -v w="$b_wall" 'BEGIN { printf "%.2f", s + w }')
        fi
    done
    ratio=$(awk -v u="$sum_u" -v b="$sum_b" 'BEGIN { printf "%.1f", (b > 0 ? u / b : 0) }')
    row "$size" "MIG+FALL" "$sum_u" "" "" "" "" "$sum_b" "" "" "" "$ratio"
    echo "-- load average after size $size: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$table"
    [ "$engine" = postgresql ] || same_objects "$size"
    rm -rf "$b_inst"
done
echo "The table is in $table; the utility's run folders (report, trace, counts) in $work/util-SIZE-run."
