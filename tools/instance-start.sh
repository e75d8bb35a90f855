# Sourced by the scripts that build an instance with the zbk tool (demo/build-instance.sh,
# bench/generate-instance.sh). Expects $inst, $run and $user, and a function Z that runs zbk on
# the instance. Creates the instance afresh with the environment's user and connection LOCAL,
# writes a fresh password (16 characters; a password file holds at most 17) into
# $run/$user.PWD, readable by the owner alone, and defines `create NAME PLATFORM`, which makes a
# server with that user registered. The password lives only in that file and, hashed, in the
# servers' user tables.
rm -rf "$inst" "$run"
mkdir -p "$run"

Z init
Z config user "$user"
Z config default_server LOCAL
password=$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')
printf '%s\n' "$password" > "$run/$user.PWD"
chmod 600 "$run/$user.PWD"
unset password

create() {  # name platform
    Z create "$1" --platform "$2"
    Z user "$1" "$user" --password-file "$run/$user.PWD"
}
