#!/usr/bin/env bash
# The zbk tool as the fault sweep's fixture script sees it on PostgreSQL: the real tool
# (RZV_SWEEP_REAL_ZBK) with the same arguments, except that `create NAME ...` makes the server a
# database of the tests' cluster (folder ZBK_TEST_PG) named RZV_SWEEP_PG_PREFIX plus the name in
# lower case, and that `init` records the cluster's administrator in the new instance.
set -euo pipefail
zbk=$RZV_SWEEP_REAL_ZBK
args=("$@")
at=0
if [ "${args[0]:-}" = --instance ]; then at=2; fi
case ${args[$at]:-} in
create)
    name=${args[$((at + 1))]}
    exec "$zbk" "$@" --engine postgresql \
        --conninfo "host=$ZBK_TEST_PG/sock dbname=${RZV_SWEEP_PG_PREFIX}${name,,}"
    ;;
init)
    "$zbk" "$@"
    exec "$zbk" "${args[@]:0:$at}" config pg_admin "$(cat "$ZBK_TEST_PG/conninfo")"
    ;;
*)
    exec "$zbk" "$@"
    ;;
esac
