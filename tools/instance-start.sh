# Sourced by the scripts that build an instance with the zbk tool (demo/build-instance.sh,
# bench/generate-instance.sh). Expects $inst, $run and $user, and a function Z that runs zbk on
# the instance. Creates the instance afresh with the environment's user and connection LOCAL,
# writes a fresh password (16 characters; a password file holds at most 17) into
# $run/$user.PWD, readable by the owner alone, and defines `create NAME PLATFORM`, which makes a
# server with that user registered. The password lives only in that file and, hashed, in the
# servers' user tables (on PostgreSQL, as the SCRAM verifier of the user's role).
#
# Servers are SQLite files unless ZBK_ENGINE=postgresql: then ZBK_PG_DATA and ZBK_PG_CONTROL
# name the socket folders of two PostgreSQL clusters whose superuser connects without a password
# (tools/pg-cluster.sh); the servers named in $data_servers go into the first, every other one
# (migration database, control, routing and version-1 control servers) into the second, each
# as a database of the server's name in lower case.
rm -rf "$inst" "$run"
mkdir -p "$run"

Z init
Z config user "$user"
Z config default_server LOCAL
case ${ZBK_ENGINE:-sqlite} in
    sqlite) ;;
    postgresql)
        [ -d "${ZBK_PG_DATA:-}" ] && [ -d "${ZBK_PG_CONTROL:-}" ] ||
            { echo "ZBK_ENGINE=postgresql needs ZBK_PG_DATA and ZBK_PG_CONTROL (socket folders)" >&2; exit 2; }
        # The administrator's user; where each server is comes from its own connection string.
        Z config pg_admin "user=$(if [ "$(id -u)" -eq 0 ]; then echo postgres; else id -un; fi)" ;;
    *) echo "ZBK_ENGINE must be sqlite or postgresql" >&2; exit 2 ;;
esac
password=$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')
(umask 077; printf '%s\n' "$password" > "$run/$user.PWD")  # never readable by others
chmod 600 "$run/$user.PWD"
unset password

create() {  # name platform
    if [ "${ZBK_ENGINE:-sqlite}" = postgresql ]; then
        local host=$ZBK_PG_CONTROL
        case " ${data_servers:-} " in *" $1 "*) host=$ZBK_PG_DATA ;; esac
        Z create "$1" --platform "$2" --engine postgresql \
            --conninfo "host=$host dbname=$(tr '[:upper:]' '[:lower:]' <<<"$1")"
    else
        Z create "$1" --platform "$2"
    fi
    Z user "$1" "$user" --password-file "$run/$user.PWD"
}
