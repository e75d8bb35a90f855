#!/usr/bin/env bash
# Builds the two fuzz targets with clang in build-fuzz and runs each for the given seconds
# (default 30) on a fresh copy of its seed corpus. Exits non-zero when either finds a crash;
# the crashing inputs are left in build-fuzz/findings/<target>/. Installs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
build="${FUZZ_BUILD:-build-fuzz}"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRZV_FUZZ=ON -DRZV_TESTS=OFF -DRZV_WERROR=ON \
    "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" >/dev/null
cmake --build "$build" --target fuzz_command_line fuzz_translate

# Longest input each target is given: a few dozen arguments; a DDL script.
declare -A max_len=([fuzz_command_line]=512 [fuzz_translate]=4096)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

failed=0
for target in fuzz_command_line fuzz_translate; do
    corpus="$work/$target"
    findings="$build/findings/$target"
    mkdir -p "$corpus" "$findings"
    cp tests/fuzz/corpus/"$target"/* "$corpus"/
    echo "== $target: ${seconds}s"
    if ! "$build/$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" \
            -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
            -artifact_prefix="$findings/" "$corpus" 2>"$work/$target.log"; then
        failed=1
        echo "!! $target found a crash (inputs in $findings/):"
        grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz_|artifact_prefix|Test unit written)' \
            "$work/$target.log" || tail -n 40 "$work/$target.log"
    fi
    grep -E '(INITED|DONE) |^stat::(number_of_executed_units|peak_rss_mb)' \
        "$work/$target.log" || true
done
exit "$failed"
