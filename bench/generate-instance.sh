#!/usr/bin/env bash
# Builds a large instance with the zbk tool: a migration database, the data server DSBIG
# (host) with N version-1 registrations, and subscriber SUBS1 with its routing server ROUTER,
# the control server APPLYCTL and three version-1 control servers (V1CA, V1CB, and
# WAREHOUSECTL reached through its alias WHCTL) holding M subscriptions.
#
# Usage: bench/generate-instance.sh ZBK INSTANCE_DIR RUN_DIR N [M]      (M defaults to N)
#
# Registration i (0 <= i < N) is OWNk.TABi (k = i mod 7) with three rows in its pruning-control
# table: one for its subscription's copy WHOUSE.COPY.Ci and two for targets of other
# subscribers. Every 200th registration and the two after it share one pruning-control table;
# every 1000th (offset 500) has an 18-character one; 1 in 100 is omitted and 1 in 50 is a
# source entry (the view OWNk.Vi, two registrations). Subscription j (0 <= j < M) copies
# registration j mod N into WHOUSE.COPY.Cj with 3 column rows; ten consecutive subscriptions
# form the set SETj/10 of one version-1 control server; 1 in 50 is omitted, and every 25th set
# also has a statement run before each refresh. The SQL scripts are generated into RUN_DIR/gen
# and loaded with `zbk sql -f`, one process per script. N and M are at most 10,000, which keeps
# every table the utility counts under 32,767 rows.
set -euo pipefail

[ $# -ge 4 ] || { echo "usage: $0 ZBK INSTANCE_DIR RUN_DIR N [M]" >&2; exit 2; }
zbk=$1
inst=$2
run=$3
n=$4
m=${5:-$4}
for v in "$n" "$m"; do
    [[ "$v" =~ ^[0-9]+$ ]] && [ "$v" -ge 1 ] && [ "$v" -le 10000 ] ||
        { echo "generate-instance: N and M must be 1 to 10000" >&2; exit 2; }
done
root=$(cd "$(dirname "$0")/.." && pwd)
user=DBA1
subscriber=SUBS1
data_servers=DSBIG  # the data cluster's server when ZBK_ENGINE=postgresql
gen="$run/gen"

Z() { "$zbk" --instance "$inst" "$@" > /dev/null; }

. "$root/tools/instance-start.sh"
mkdir -p "$gen"

# The data: one awk program writes every script, so the servers agree on every name.
awk -v N="$n" -v M="$m" -v GEN="$gen" '
function owner(i) { return "OWN" (i % 7) }
function base(i) { return sprintf("TAB%05d", i) }
function shared(i) { return i % 200 <= 2 }
function omitted(i) { return i % 100 == 7 }
function source(i) { return i % 50 == 5 }
function pc_owner(i) { return shared(i) ? "RZV" : owner(i) }
function pc_table(i) {
    if (shared(i)) return sprintf("PCS%05d", int(i / 200))
    if (i % 1000 == 500) return sprintf("PRUNE_CONTROL_%04d", int(i / 1000))
    return sprintf("PC%05d", i)
}
function seq(k) { return sprintf("X%c%020X%c", 39, k, 39) }
function q(s) { return "\047" s "\047" }
function ts(k) { return sprintf("%c2001-07-%02d-%02d.%02d.00.000000%c", 39, 1 + k % 28, k % 24, k % 60, 39) }
function cntl_of(j) { return CS[int(j / 10) % 3] }
function alias_of(j) { return CA[int(j / 10) % 3] }
function file_of(j) { return FILEOF[int(j / 10) % 3] }
BEGIN {
    CS[0] = "V1CA"; CS[1] = "V1CB"; CS[2] = "WAREHOUSECTL"
    CA[0] = "V1CA"; CA[1] = "V1CB"; CA[2] = "WHCTL"
    FILEOF[0] = GEN "/v1ca.sql"; FILEOF[1] = GEN "/v1cb.sql"; FILEOF[2] = GEN "/whctl.sql"
    migdb = GEN "/migdb.sql"; ds = GEN "/dsbig.sql"; rt = GEN "/router.sql"

    # The subscription of each registration, when there is one (the first j with j mod N = i).
    for (i = 0; i < N; ++i) sub_cs[i] = "OTHERCTL"
    for (j = 0; j < M && j < N; ++j) sub_cs[j] = cntl_of(j)

    print "INSERT INTO RZV.VERSION_CONTROL (VERSION, COLLECT_TIME, PREPARE_TIME) VALUES (1, " \
          "\0472001-07-01-10.00.00.000000\047, \0472001-07-02-10.00.00.000000\047);" > migdb

    # Data server: version-1 registrations, their pruning-control tables and rows.
    for (i = 0; i < N; ++i) {
        printf "INSERT INTO RZV.GLOBAL_CD_CNTL (VERSION, DATA_ALIAS, DATA_SERVER, BASE_OWNER, " \
               "BASE_TABLE, PRUNE_CNTL_OWNER, PRUNE_CNTL_TABLE, SOURCE_OWNER, SOURCE_TABLE, " \
               "SOURCE_VIEW_QUAL, NEW_BASE_STRUCTURE, OMIT) VALUES (1, \047DSBIG\047, " \
               "\047DSBIG\047, %s, %s, %s, %s, %s, %s, %s, %s, %s);\n",
               q(owner(i)), q(base(i)), q(pc_owner(i)), q(pc_table(i)),
               source(i) ? q(owner(i)) : "NULL", source(i) ? q(sprintf("V%05d", i)) : "NULL",
               source(i) ? 1 : "NULL", source(i) ? 2 : "NULL", omitted(i) ? "\047Y\047" : "NULL" > migdb
        printf "INSERT INTO RZV.QMXSNAP_CD_CNTL (BASE_OWNER, BASE_TABLE, CRIT_SECTION_OWNER, " \
               "CRIT_SECTION_TABLE, CD_OWNER, CD_TABLE, PRUNE_CNTL_OWNER, PRUNE_CNTL_TABLE, " \
               "CD_OLDEST_CHANGE, FULLREFRESHENABLE, CCD_OWNER, CCD_TABLE, CCD_OLDEST_CHANGE, " \
               "CD_CONDENSED, CD_CONSISTENT, CD_COMPLETE, CCD_CONDENSED, CCD_CONSISTENT, " \
               "CCD_COMPLETE, BASE_STRUCTURE, BASE_CONDENSED, BASE_CONSISTENT, BASE_COMPLETE, " \
               "REGISTRAR, ARCH_LEVEL, DESCRIPTION, PREFIX_CHAR) VALUES (%s, %s, \047RZV\047, " \
               "\047QMXSNAP_CRITSEC\047, %s, %s, %s, %s, %s, %d, %s, %s, %s, \047Y\047, " \
               "\047Y\047, \047N\047, %s, %s, %s, %d, \047N\047, \047Y\047, \047Y\047, " \
               "\047DBA1\047, \0470101\047, %s, %s);\n",
               q(owner(i)), q(base(i)), q(owner(i)), q(sprintf("CD%05d", i)), q(pc_owner(i)),
               q(pc_table(i)), seq(100000 + i), i % 9 == 4 ? 0 : 1,
               i % 10 == 3 ? q(owner(i)) : "NULL", i % 10 == 3 ? q(sprintf("CCD%05d", i)) : "NULL",
               i % 10 == 3 ? seq(200000 + i) : "NULL", i % 10 == 3 ? "\047Y\047" : "NULL",
               i % 10 == 3 ? "\047N\047" : "NULL", i % 10 == 3 ? "\047Y\047" : "NULL",
               i % 10 == 3 ? 3 : 1, q("Registration " i), i % 2 ? "\047X\047" : "NULL" > ds
        t = pc_owner(i) "." pc_table(i)
        if (!(t in made)) {
            made[t] = 1
            x = pc_table(i)
            x = length(x) == 18 ? "X" substr(x, 2) : x "X"
            printf "CREATE TABLE %s (COPY_SERVER CHAR(18) NOT NULL, COPY_OWNER CHAR(18) NOT " \
                   "NULL, COPY_TABLE CHAR(18) NOT NULL, QMXSNAP_LOGMARKER TIMESTAMP, " \
                   "PRUNE_LIMIT_SEQ CHAR(10) FOR BIT DATA, CNTL_SERVER CHAR(18) NOT NULL, " \
                   "COPY_STRUCTURE SMALLINT NOT NULL) DATA CAPTURE CHANGES;\n", t > ds
            printf "CREATE UNIQUE INDEX %s.%s ON %s (COPY_OWNER, COPY_TABLE, COPY_SERVER);\n",
                   pc_owner(i), x, t > ds
        }
        printf "INSERT INTO %s VALUES (\047WHOUSE\047, \047COPY\047, %s, %s, %s, %s, 1), " \
               "(\047OTHERSRV\047, \047COPY\047, %s, NULL, NULL, \047OTHERCTL\047, 1), " \
               "(\047ARCHSRV\047, \047ARCH\047, %s, %s, %s, \047OTHERCTL\047, 8);\n",
               t, q(sprintf("C%05d", i)), ts(i), seq(300000 + i), q(sub_cs[i]),
               q(sprintf("C%05d", i)), q(sprintf("A%05d", i)), ts(i + 7), seq(400000 + i) > ds
    }
    print "INSERT INTO RZV.QMXSNAP_CCPPARMS (RETENTION_LIMIT, LAG_LIMIT, COMMIT_INTERVAL) " \
          "VALUES (10080, 10080, 30);" > ds
    print "INSERT INTO RZV.QMXSNAP_WARM_START (SEQ, AUTHID, UOWTIME) VALUES " \
          "(X\04700000000000000000100\047, \047CAPTURE\047, 1);" > ds
    print "INSERT INTO RZV.QMXSNAP_UOW (QMXSNAP_UOWID, QMXSNAP_COMMITSEQ, QMXSNAP_LOGMARKER) " \
          "VALUES (X\04700000000000000000001\047, X\04700000000000000000002\047, " \
          "\0472001-07-01-11.00.00.000000\047);" > ds

    # Subscriber: the routing table, the version-1 subscriptions and their column rows.
    for (c = 0; c < 3; ++c)
        printf "INSERT INTO QMXSNAP_ROUTING (CNTL_SERVER, TRY_CONNECT_TIME) VALUES (%s, NULL);\n",
               q(CS[c]) > rt
    for (j = 0; j < M; ++j) {
        i = j % N
        copy = sprintf("C%05d", j)
        set = sprintf("SET%04d", int(j / 10))
        src = source(i)
        om = j % 50 == 13
        member_row(j, i, copy, set, src, om, 0, "PA", "NULL", "NULL")
        if (j % 250 == 0)
            member_row(j, i, copy, set, 0, 0, 1, "EI", q("DELETE FROM COPY.LOG" int(j / 10)), "\047B\047")
        for (k = 1; k <= 3; ++k)
            printf "INSERT INTO QMXSNAP_REF_COLS (COPY_SERVER, COPY_OWNER, COPY_TABLE, " \
                   "STMT_NUMBER, COL_TYPE, TARGET_NAME, IS_KEY, COLNO, EXPRESSION) VALUES " \
                   "(\047WHOUSE\047, \047COPY\047, %s, 0, \047R\047, \047COL%d\047, %s, %d, " \
                   "\047COL%d\047);\n", q(copy), k, k == 1 ? "\047Y\047" : "\047N\047", k, k > file_of(j)
    }
}
# One version-1 subscription at its control server and its row of the migration data.
function member_row(j, i, copy, set, src, om, stmt, mode, sql, when) {
    printf "INSERT INTO QMXSNAP_REF_CNTL (DATA_SERVER, BASE_OWNER, BASE_TABLE, COPY_SERVER, " \
           "COPY_OWNER, COPY_TABLE, STMT_NUMBER, RUNMODE, ENABLE, STATUS, INTERVAL_MINUTES, " \
           "COPY_CONDENSED, COPY_COMPLETE, COPY_STRUCTURE, PREDICATES, SQL_STMT, " \
           "BEFORE_OR_AFTER, LAST_DIFF_SEQUENCE, QMXSNAP_LOGMARKER, LASTRUN) VALUES " \
           "(\047DSBIG\047, %s, %s, \047WHOUSE\047, \047COPY\047, %s, %d, %s, 1, 0, 20, " \
           "\047Y\047, \047Y\047, 1, %s, %s, %s, %s, %s, %s);\n",
           q(owner(i)), q(base(i)), q(copy), stmt, q(mode), j % 3 ? "NULL" : "\047COL1 > 0\047",
           sql, when, stmt ? "NULL" : seq(500000 + j), stmt ? "NULL" : ts(j),
           stmt ? "NULL" : ts(j + 1) > file_of(j)
    printf "INSERT INTO RZV.GLOBAL_REF_CNTL (VERSION, SUBSCRIBER, CNTL_SERVER, CNTL_ALIAS, " \
           "DATA_ALIAS, COPY_ALIAS, ENABLE, DATA_SERVER, BASE_OWNER, BASE_TABLE, STMT_NUMBER, " \
           "COPY_OWNER, COPY_TABLE, RUNMODE, STATUS, INTERVAL_MINUTES, COPY_CONDENSED, " \
           "COPY_COMPLETE, COPY_STRUCTURE, COPY_SERVER, PREDICATES, SQL_STMT, BEFORE_OR_AFTER, " \
           "ACTION_ON_PRED, SUBSTITUTE_PRED, ACTION_ON_SQLSTMT, SUBSTITUTE_SQLSTMT, " \
           "FINAL_SET_NAME, OMIT, NEW_APPLY_QUAL, REFRESH_TIMING, EVENT_NAME, SOURCE_OWNER, " \
           "SOURCE_TABLE, SOURCE_VIEW_QUAL) VALUES (1, \047SUBS1\047, %s, %s, \047DSBIG\047, " \
           "\047WHOUSE\047, 1, \047DSBIG\047, %s, %s, %d, \047COPY\047, %s, %s, 0, 20, \047Y\047, " \
           "\047Y\047, 1, \047WHOUSE\047, %s, %s, %s, NULL, NULL, NULL, NULL, %s, %s, " \
           "\047BIGAPPLY\047, \047R\047, NULL, %s, %s, %s);\n",
           q(cntl_of(j)), q(alias_of(j)), q(owner(i)), q(base(i)), stmt, q(copy), q(mode),
           j % 3 ? "NULL" : "\047COL1 > 0\047", sql, when, q(set), om ? "\047Y\047" : "NULL",
           src ? q(owner(i)) : "NULL", src ? q(sprintf("V%05d", i)) : "NULL", src ? 1 : "NULL" > migdb
}'

create LOCAL workstation
create MIGDB workstation
Z sql MIGDB -f "$root/ddl/migdb.sql"
Z sql MIGDB -f "$gen/migdb.sql"
create DSBIG host
for script in capture.sql capture_small.sql capture_v1.sql; do
    Z sql DSBIG -f "$root/ddl/$script"
done
Z sql DSBIG -f "$gen/dsbig.sql"
create APPLYCTL host
Z sql APPLYCTL -f "$root/ddl/apply.sql"
Z sql APPLYCTL -f "$root/ddl/apply_trail.sql"
create ROUTER workstation
Z sql ROUTER --user "$subscriber" -f "$root/ddl/apply_v1_routing.sql"
Z sql ROUTER --user "$subscriber" -f "$gen/router.sql"
for ctl in V1CA:midrange:v1ca V1CB:workstation:v1cb WHCTL:host:whctl; do
    IFS=: read -r name platform file <<<"$ctl"
    create "$name" "$platform"
    Z sql "$name" --user "$subscriber" -f "$root/ddl/apply_v1_control.sql"
    Z sql "$name" --user "$subscriber" -f "$gen/$file.sql"
done
