#!/bin/sh
# The native tooling build (sanitizer tests and fuzz targets) needs clang and
# its sanitizer and libFuzzer runtimes.
set -e
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
need=""
for package in clang libclang-rt-dev; do
    have "$package" || need="$need $package"
done
[ -z "$need" ] && exit 0
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need >/dev/null
