#!/usr/bin/env bash
# A throw-away PostgreSQL cluster in a folder, for the tests and the demo.
#   tools/pg-cluster.sh start DIR   initdb DIR/data (when new) and start it; prints the libpq
#                                    connection string of its administrator on standard output
#   tools/pg-cluster.sh stop DIR    stop it (the folder stays; remove it yourself)
#   tools/pg-cluster.sh fresh DIR   stop and remove what DIR held, then start a new cluster
#   tools/pg-cluster.sh place       make a new folder for clusters where the server's own user
#                                    can reach it (under $TMPDIR, else /tmp) and print its path:
#                                    a clone in a folder only its owner may enter (root's home)
#                                    cannot hold a cluster that runs as postgres
# The connection string is also written to DIR/conninfo.
# The cluster listens on a Unix socket in DIR/sock only, never on a TCP port. Its superuser
# connects from this machine without a password; every other role needs its SCRAM password.
# Run as root, the server runs as the user postgres (initdb refuses root).
set -euo pipefail

usage() { echo "usage: $0 start|stop|fresh DIR, or $0 place" >&2; exit 2; }
case $# in
1) [ "$1" = place ] || usage ;;
2) case $1 in start|stop|fresh) ;; *) usage ;; esac ;;
*) usage ;;
esac
verb=$1
dir=${2:-}

bin=""
for d in /usr/lib/postgresql/*/bin; do
    [ -x "$d/initdb" ] && bin=$d
done
if [ -z "$bin" ]; then
    echo "$0: PostgreSQL server programs not found under /usr/lib/postgresql/*/bin" \
         "(install the packages postgresql and libpq-dev: tools/install-deps.sh)" >&2
    exit 3
fi

# As root, the server's user runs from / : the current folder may be one it cannot enter.
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then (cd / && runuser -u postgres -- "$@"); else "$@"; fi
}
owner=$(if [ "$(id -u)" -eq 0 ]; then echo postgres; else id -un; fi)

case $verb in
place)
    # A folder of our own with an unguessable name, which the server's user may pass through.
    for base in "${TMPDIR:-/tmp}" /tmp; do
        place=$(mktemp -d "$base/rzvmig-pg.XXXXXX") || continue
        chmod 711 "$place"
        if as_owner test -x "$place"; then echo "$place"; exit 0; fi
        rmdir "$place"
    done
    echo "$0: no folder the user $owner can reach under ${TMPDIR:-/tmp} or /tmp" >&2
    exit 1
    ;;
start)
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd -P)
    if [ "$(id -u)" -eq 0 ]; then chown postgres "$dir"; fi
    if [ ! -f "$dir/data/PG_VERSION" ]; then
        as_owner mkdir -p "$dir/sock"
        as_owner "$bin/initdb" -D "$dir/data" -U "$owner" -A trust --no-instructions \
            --encoding UTF8 --locale C >"$dir/initdb.log" 2>&1 \
            || { cat "$dir/initdb.log" >&2; exit 1; }
        as_owner tee "$dir/data/pg_hba.conf" >/dev/null <<EOF
local all $owner trust
local all all scram-sha-256
EOF
        # Durability is not what tests measure; a unit of work with thousands of DDL statements
        # needs a large lock table.
        as_owner tee -a "$dir/data/postgresql.conf" >/dev/null <<EOF
listen_addresses = ''
unix_socket_directories = '$dir/sock'
max_connections = 40
max_locks_per_transaction = 2048
fsync = off
synchronous_commit = off
full_page_writes = off
lc_messages = 'C'
EOF
    fi
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null \
        || { tail -n 20 "$dir/server.log" >&2; exit 1; }
    echo "host=$dir/sock user=$owner dbname=postgres" | as_owner tee "$dir/conninfo"
    ;;
fresh)
    "$0" stop "$dir" || true
    rm -rf "$dir"
    exec "$0" start "$dir"
    ;;
stop)
    [ -d "$dir" ] || exit 0
    dir=$(cd "$dir" && pwd -P)
    [ -f "$dir/data/postmaster.pid" ] || exit 0
    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null
    ;;
*) usage ;;
esac
