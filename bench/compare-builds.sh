#!/usr/bin/env bash
# Compares builds of the utility on one instance: for each round, and in each round for every
# build in turn (the order turned by one from round to round), copies the instance afresh and
# runs MIGRATE, FALLBACK, the current tables re-created as a DBA would, MIGRATE and CLEANUP, each
# under /usr/bin/time. Prints per run and step the wall time, user+sys time and peak resident
# memory of the utility, and per build the means over its rounds of the cycle's wall and
# user+sys sums and of its largest peak, with their ratios to the first build's.
#
# Usage: bench/compare-builds.sh INSTANCE_DIR RUN_DIR ROUNDS BUILD_DIR...
# INSTANCE_DIR and RUN_DIR are what bench/generate-instance.sh made (RUN_DIR holds DBA1.PWD);
# both stay as they are. BENCH_DIR (default RUN_DIR/../compare) holds the copies, the run
# folders and the table (compare.txt); it must be on a disk. Pin it as wanted, e.g.
# `taskset -c 6-7 bench/compare-builds.sh ...`.
set -euo pipefail

[ $# -ge 4 ] || { echo "usage: $0 INSTANCE_DIR RUN_DIR ROUNDS BUILD_DIR..." >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
inst=$(cd "$1" && pwd)
gen_run=$(cd "$2" && pwd)
rounds=$3
shift 3
builds=()
for b in "$@"; do
    b=$(cd "$b" && pwd)
    for program in "$b/rzvmig" "$b/zbk"; do
        [ -x "$program" ] || { echo "compare-builds: $program is missing" >&2; exit 2; }
    done
    builds+=("$b")
done
work=${BENCH_DIR:-$gen_run/../compare}
mkdir -p "$work"
work=$(cd "$work" && pwd)
case $(stat -f -c %T "$work") in
    tmpfs|ramfs) echo "compare-builds: $work is on a memory file system" >&2; exit 2 ;;
esac
table="$work/compare.txt"
: > "$table"
say() { echo "$*" | tee -a "$table"; }

# One step: sets s_wall, s_cpu (user+sys) and s_mb; fails unless both sides succeeded.
run_step() {  # build copy dir command
    local dir=$3 line
    mkdir -p "$dir"
    cp "$gen_run/DBA1.PWD" "$dir/"
    (cd "$dir" && ZBK_INSTANCE="$2" /usr/bin/time -f "%e %U %S %M" -o "$dir/rusage" \
        "$1/rzvmig" "$4" D=MIGDB S=DSBIG C=APPLYCTL T=ROUTER U=SUBS1 > "$dir/console" 2>&1) || true
    line=$(tail -n 1 "$dir"/*.RPT)
    if grep -qE 'Failure|Pending' <<<"$line" || ! grep -q Success <<<"$line"; then
        echo "compare-builds: $4 did not succeed; see $dir" >&2
        exit 1
    fi
    read -r s_wall s_cpu s_mb < <(awk 'END { printf "%.2f %.2f %.1f\n", $1, $2 + $3, $4 / 1024 }' "$dir/rusage")
}

say "-- $(basename "$inst"); $rounds rounds; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
for i in "${!builds[@]}"; do say "-- build $i: ${builds[$i]}"; done
say "$(printf '%-5s %-5s %-10s %9s %9s %8s' round build step wall_s cpu_s peak_MB)"
declare -A sum_wall sum_cpu sum_mb
n=${#builds[@]}
for ((r = 1; r <= rounds; ++r)); do
    for ((k = 0; k < n; ++k)); do
        i=$(( (k + r - 1) % n ))
        b=${builds[$i]}
        copy="$work/instance" runs="$work/run-$r-$i"
        rm -rf "$copy" "$runs"
        cp -r "$inst" "$copy"
        step=0 c_wall=0 c_cpu=0 c_mb=0
        for command in MIGRATE FALLBACK MIGRATE CLEANUP; do
            step=$((step + 1))
            if [ "$step" -eq 3 ]; then
                "$b/zbk" --instance "$copy" sql DSBIG -f "$root/ddl/capture.sql" > /dev/null
                "$b/zbk" --instance "$copy" sql APPLYCTL -f "$root/ddl/apply.sql" > /dev/null
            fi
            run_step "$b" "$copy" "$runs/$step-$command" "$command"
            say "$(printf '%-5s %-5s %-10s %9s %9s %8s' "$r" "$i" "$step-$command" "$s_wall" "$s_cpu" "$s_mb")"
            read -r c_wall c_cpu c_mb < <(awk -v w="$c_wall" -v c="$c_cpu" -v m="$c_mb" \
                -v sw="$s_wall" -v sc="$s_cpu" -v sm="$s_mb" \
                'BEGIN { printf "%.2f %.2f %.1f\n", w + sw, c + sc, (sm > m ? sm : m) }')
        done
        say "$(printf '%-5s %-5s %-10s %9s %9s %8s' "$r" "$i" "cycle" "$c_wall" "$c_cpu" "$c_mb")"
        sum_wall[$i]=$(awk -v a="${sum_wall[$i]:-0}" -v b="$c_wall" 'BEGIN { print a + b }')
        sum_cpu[$i]=$(awk -v a="${sum_cpu[$i]:-0}" -v b="$c_cpu" 'BEGIN { print a + b }')
        sum_mb[$i]=$(awk -v a="${sum_mb[$i]:-0}" -v b="$c_mb" 'BEGIN { print a + b }')
    done
done
rm -rf "$work/instance"
say "-- means over $rounds rounds of the cycle (ratio to build 0)"
say "$(printf '%-5s %9s %6s %9s %6s %8s %6s  %s' build wall_s ratio cpu_s ratio peak_MB ratio folder)"
for i in "${!builds[@]}"; do
    say "$(awk -v r="$rounds" -v w="${sum_wall[$i]}" -v c="${sum_cpu[$i]}" -v m="${sum_mb[$i]}" \
        -v w0="${sum_wall[0]}" -v c0="${sum_cpu[0]}" -v m0="${sum_mb[0]}" -v i="$i" -v f="${builds[$i]}" \
        'BEGIN { printf "%-5s %9.2f %6.3f %9.2f %6.3f %8.1f %6.3f  %s\n", i, w / r, w / w0, c / r, c / c0, m / r, m / m0, f }')"
done
echo "The table is in $table; the run folders in $work/run-ROUND-BUILD."
