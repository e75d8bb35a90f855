# Sourced by bench/run-cycle.sh when ENGINE=postgresql: the instance in two private clusters
# (tools/pg-cluster.sh, made afresh for each size in a folder under $TMPDIR or /tmp, removed at
# the end: the data server in data/, every other server in control/; both with fsync,
# synchronous_commit and full_page_writes on, as a DBA's servers run, where the test clusters
# keep them off), the baseline's copies of its databases (CREATE DATABASE ... TEMPLATE, named
# base_<name>) and the baseline scripts of bench/baseline-pg through psql, one script per server
# and step, each in one transaction. A copy reaches the others' copies through postgres_fdw, as
# the SQLite baseline reaches them through ATTACH. Besides the client's peak memory, each run
# reports the largest resident memory (outside the shared buffers) of a server backend serving
# it, sampled every 0.2 s.

base="$root/bench/baseline-pg"
# The clusters' folder is one the server's own user can reach (not in the build folder, which
# may be in a folder only its owner may enter), removed at the end.
pg=$("$root/tools/pg-cluster.sh" place)
pg_owner=$(if [ "$(id -u)" -eq 0 ]; then echo postgres; else id -un; fi)
for program in psql pgrep; do
    command -v "$program" > /dev/null || { echo "run-cycle: $program is missing" >&2; exit 2; }
done
stop_clusters() { for c in data control; do "$root/tools/pg-cluster.sh" stop "$pg/$c" || true; done; }
trap 'stop_clusters; rm -rf "$pg"' EXIT

sock_of() { if [ "$1" = dsbig ]; then echo "$pg/data/sock"; else echo "$pg/control/sock"; fi; }
conn_of() {  # database: psql's connection, without notices
    echo "host=$(sock_of "${1#base_}") user=$pg_owner dbname=$1 options='-c client_min_messages=warning'"
}
psql_at() {  # database, then psql's arguments
    local db=$1
    shift
    psql -X -v ON_ERROR_STOP=1 "$(conn_of "$db")" "$@"
}

# Samples the backends of both clusters that serve a client (their title holds "[local]") until
# sampler_stop, which sets sampler_mb to the largest RssAnon + RssFile seen, in MB (call it in
# this shell, not in a command substitution: it waits for the sampler).
sampler_start() {
    local out=$1 pids
    pids=$(for c in data control; do head -n 1 "$pg/$c/data/postmaster.pid"; done)
    (
        set +e  # a backend may end between the listing and the reading of its status
        max=0
        trap 'echo "$max" > "$out"; exit 0' TERM
        while :; do
            for p in $(for pm in $pids; do pgrep -P "$pm"; done); do
                grep -aq '\[local\]' "/proc/$p/cmdline" 2>/dev/null || continue
                kb=$(awk '/^(RssAnon|RssFile):/ { s += $2 } END { print s + 0 }' "/proc/$p/status" 2>/dev/null)
                [ "${kb:-0}" -gt "$max" ] && max=$kb
            done
            sleep 0.2
        done
    ) &
    sampler_pid=$!
    sampler_out=$out
}
sampler_stop() {
    kill "$sampler_pid" 2> /dev/null || true
    wait "$sampler_pid" 2> /dev/null || true
    [ -s "$sampler_out" ] || echo 0 > "$sampler_out"
    sampler_mb=$(awk '{ printf "%.1f", $1 / 1024 }' "$sampler_out")
}

# The instance of the utility in fresh clusters, and the baseline's copies with their links.
make_instances() {  # size
    local db name
    stop_clusters
    for c in data control; do
        "$root/tools/pg-cluster.sh" fresh "$pg/$c" > /dev/null
        # The test clusters leave durability off; the benchmark's run as a DBA's servers do.
        psql -X -q -v ON_ERROR_STOP=1 "host=$pg/$c/sock user=$pg_owner dbname=postgres" \
            -c "ALTER SYSTEM SET fsync = on" -c "ALTER SYSTEM SET synchronous_commit = on" \
            -c "ALTER SYSTEM SET full_page_writes = on" -c "SELECT pg_reload_conf()" > /dev/null
    done
    rm -rf "$u_inst" "$u_run" "$b_inst"
    ZBK_ENGINE=postgresql ZBK_PG_DATA="$pg/data/sock" ZBK_PG_CONTROL="$pg/control/sock" \
        "$root/bench/generate-instance.sh" "$zbk" "$u_inst" "$u_run" "$1"
    # The baseline's instance folder names the copies, so that `zbk sql` re-creates tables there
    # as it does at the utility's; each copy's owner role acts as the original's.
    cp -r "$u_inst" "$b_inst"
    for db in dsbig migdb applyctl router v1ca v1cb whctl; do
        psql -X -q -v ON_ERROR_STOP=1 "host=$(sock_of "$db") user=$pg_owner dbname=postgres" \
            -c "CREATE DATABASE base_$db TEMPLATE $db" \
            -c "CREATE ROLE base_${db}_owner NOLOGIN IN ROLE ${db}_owner"
        name=$(tr '[:lower:]' '[:upper:]' <<<"$db")
        sed -i "s/dbname=$db\$/dbname=base_$db/" "$b_inst/servers/$name.pg"
    done
    link base_dsbig m base_migdb RZV GLOBAL_CD_CNTL GLOBAL_REF_CNTL
    link base_applyctl m base_migdb RZV GLOBAL_REF_CNTL
    link base_applyctl a base_v1ca SUBS1 QMXSNAP_REF_CNTL QMXSNAP_REF_COLS
    link base_applyctl b base_v1cb SUBS1 QMXSNAP_REF_CNTL QMXSNAP_REF_COLS
    link base_applyctl w base_whctl SUBS1 QMXSNAP_REF_CNTL QMXSNAP_REF_COLS
    for db in base_v1ca base_v1cb base_whctl; do
        link "$db" c base_applyctl RZV QMXSNAP_SUBS_SET QMXSNAP_SUBS_MEMBR
    done
}

# Tables of another copy as the foreign schema ALIAS of a copy.
link() {  # db alias other_db schema table...
    local db=$1 alias=$2 other=$3 schema=$4 list=""
    shift 4
    for t in "$@"; do list+="${list:+, }\"$t\""; done
    psql_at "$db" -q <<SQL
CREATE EXTENSION IF NOT EXISTS postgres_fdw;
CREATE SERVER $alias FOREIGN DATA WRAPPER postgres_fdw
  OPTIONS (host '$(sock_of "${other#base_}")', dbname '$other', fetch_size '10000');
CREATE USER MAPPING FOR CURRENT_USER SERVER $alias;
CREATE SCHEMA $alias;
IMPORT FOREIGN SCHEMA "$schema" LIMIT TO ($list) FROM SERVER $alias INTO $alias;
SQL
}

# One baseline script at one copy, in one transaction: adds to b_wall and b_rows (INSERT,
# UPDATE and DELETE rows, as the SQLite baseline counts them) and b_mb (psql's peak).
run_script() {  # db script
    local t0 t1 out rows
    t0=$(now)
    out=$(/usr/bin/time -f "%M" -o "$b_inst/rusage" psql -X -v ON_ERROR_STOP=1 "$(conn_of "$1")" -1 -f "$2")
    t1=$(now)
    rows=$(awk '/^(INSERT 0|UPDATE|DELETE) [0-9]+$/ { s += $NF } END { print s + 0 }' <<<"$out")
    b_wall=$(awk -v w="$b_wall" -v d="$(elapsed "$t0" "$t1")" 'BEGIN { printf "%.2f", w + d }')
    b_rows=$((b_rows + rows))
    b_mb=$(awk -v m="$b_mb" '{ v = $1 / 1024 } END { printf "%.1f", (v > m ? v : m) }' "$b_inst/rusage")
}

tables_script() {  # part out
    psql_at base_migdb -At -v part="$1" -f "$base/tables.sql" > "$2"
}

baseline_step() {  # step
    local gen="$b_inst/gen"
    b_wall=0 b_rows=0 b_mb=0
    mkdir -p "$gen"
    sampler_start "$b_inst/backend-peak"
    case $1 in
        MIGRATE)
            tables_script migrate "$gen/ds_tables.sql"
            cat "$base/ds_migrate.sql" "$gen/ds_tables.sql" "$base/ds_migrate_subscriber.sql" > "$gen/ds.sql"
            run_script base_dsbig "$gen/ds.sql"
            run_script base_applyctl "$base/ctl_migrate.sql"
            run_script base_router "$base/router_migrate.sql" ;;
        FALLBACK)
            for v in v1ca v1cb whctl; do run_script "base_$v" "$base/v1_fallback.sql"; done
            run_script base_applyctl "$base/ctl_fallback.sql"
            run_script base_router "$base/router_fallback.sql"
            tables_script fallback "$gen/ds_tables.sql"
            cat "$gen/ds_tables.sql" "$base/ds_fallback.sql" > "$gen/ds.sql"
            run_script base_dsbig "$gen/ds.sql" ;;
        CLEANUP)
            tables_script cleanup "$gen/ds_tables.sql"
            cat "$base/ds_cleanup.sql" "$gen/ds_tables.sql" > "$gen/ds.sql"
            run_script base_dsbig "$gen/ds.sql"
            for v in v1ca v1cb whctl; do run_script "base_$v" "$base/v1_cleanup.sql"; done
            run_script base_router "$base/router_cleanup.sql" ;;
    esac
    sampler_stop
    b_srv=$sampler_mb
}
