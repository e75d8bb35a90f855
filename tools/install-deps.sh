#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail
# dpkg-dev and file: `make package` (CPack works out the package's dependencies with
# dpkg-shlibdeps); groff-base and man-db: the check that the manual pages render.
packages=(cmake ninja-build g++ make libsqlite3-dev sqlite3 libssl-dev libgtest-dev libc-bin
          clang libclang-rt-14-dev clang-format-14 postgresql libpq-dev
          dpkg-dev file groff-base man-db)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
