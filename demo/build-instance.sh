#!/usr/bin/env bash
# Builds the demo instance afresh with the zbk tool: a migration database, a version-1 data
# server per platform (DSHOST host, DSMID midrange, DSWS workstation), and subscriber SUBS1
# with its routing server ROUTER, the control server APPLYCTL and two version-1 control servers
# (V1CTL, and WAREHOUSECTL reached through its alias WHCTL). The password file DBA1.PWD, with a
# fresh password, goes into RUN_DIR.
# Usage: demo/build-instance.sh ZBK INSTANCE_DIR RUN_DIR
set -euo pipefail

zbk=$1
inst=$2
run=$3
root=$(cd "$(dirname "$0")/.." && pwd)
demo="$root/demo"
user=DBA1
subscriber=SUBS1

Z() { "$zbk" --instance "$inst" "$@"; }

data_servers="DSHOST DSMID DSWS"  # the data cluster's servers when ZBK_ENGINE=postgresql
. "$root/tools/instance-start.sh"
create LOCAL workstation
create MIGDB workstation
Z sql MIGDB -f "$root/ddl/migdb.sql"
Z sql MIGDB -f "$demo/data/migdb.sql"
for ds in DSHOST:host DSMID:midrange DSWS:workstation; do
    name=${ds%%:*}
    create "$name" "${ds##*:}"
    for script in capture.sql capture_small.sql capture_v1.sql; do
        Z sql "$name" -f "$root/ddl/$script"
    done
    Z sql "$name" -f "$demo/data/v1_capture.sql"
done
create APPLYCTL host                       # the control server (C=)
Z sql APPLYCTL -f "$root/ddl/apply.sql"
Z sql APPLYCTL -f "$root/ddl/apply_trail.sql"
create ROUTER workstation                  # the routing server (T=)
Z sql ROUTER --user "$subscriber" -f "$root/ddl/apply_v1_routing.sql"
Z sql ROUTER --user "$subscriber" -f "$demo/data/v1_routing.sql"
create V1CTL midrange                      # version-1 control server V1CTL
create WHCTL workstation                   # version-1 control server WAREHOUSECTL (alias WHCTL)
for ctl in V1CTL:v1ctl WHCTL:whctl; do
    Z sql "${ctl%%:*}" --user "$subscriber" -f "$root/ddl/apply_v1_control.sql"
    Z sql "${ctl%%:*}" --user "$subscriber" -f "$demo/data/v1_apply_${ctl##*:}.sql"
done
Z list

