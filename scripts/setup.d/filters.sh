#!/bin/sh
# Fetches what the test decompressors need: 7za.exe from the npm package
# 7zip-bin (the bzip2 filter runs it), unpacked into .cache/7zip-bin.
# The gzip filter needs only libz-mingw-w64-dev, which setup.sh installs.
set -e
here=$(cd "$(dirname "$0")/../.." && pwd)
cache="$here/.cache"
target="$cache/7zip-bin/win/ia32/7za.exe"
# A program fetched from a registry is run by the tests, so the version is
# pinned and the program checked against the digest recorded here before use.
version=5.2.0
digest=31fd52f8996986623cf52c3b4d0f7ac74a9dec63fc16c902cef673eed550c435
matches() { echo "$digest  $1" | sha256sum -c --quiet - >/dev/null 2>&1; }
matches "$target" && exit 0
rm -f "$target"

if ! command -v npm >/dev/null 2>&1; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq npm >/dev/null
fi
mkdir -p "$cache"
work=$(mktemp -d "$cache/7zip-bin.XXXXXX")
(cd "$work" && npm pack --silent "7zip-bin@$version" >/dev/null && tar -xzf 7zip-bin-*.tgz package/win/ia32/7za.exe)
if ! matches "$work/package/win/ia32/7za.exe"; then
    echo "7za.exe from 7zip-bin@$version does not match its recorded digest; not used" >&2
    rm -rf "$work"
    exit 1
fi
mkdir -p "$(dirname "$target")"
mv "$work/package/win/ia32/7za.exe" "$target"
rm -rf "$work"
