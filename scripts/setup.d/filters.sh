#!/bin/sh
# Fetches what the test decompressors need: 7za.exe from the npm package
# 7zip-bin (the bzip2 filter runs it), unpacked into .cache/7zip-bin.
# The gzip filter needs only libz-mingw-w64-dev, which setup.sh installs.
set -e
here=$(cd "$(dirname "$0")/../.." && pwd)
cache="$here/.cache"
target="$cache/7zip-bin/win/ia32/7za.exe"
[ -f "$target" ] && exit 0

if ! command -v npm >/dev/null 2>&1; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq npm >/dev/null
fi
mkdir -p "$cache"
work=$(mktemp -d "$cache/7zip-bin.XXXXXX")
(cd "$work" && npm pack --silent 7zip-bin >/dev/null && tar -xzf 7zip-bin-*.tgz package/win/ia32/7za.exe)
mkdir -p "$(dirname "$target")"
mv "$work/package/win/ia32/7za.exe" "$target"
rm -rf "$work"
