#!/bin/sh
# Runs the benchmark programs under Wine and prints their figures. They are not
# tests: nothing here passes or fails on a figure.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
export WINEPREFIX="$here/.wine" WINEDEBUG=-all
# A server already running is used and left running.
started=0
if wineserver -p 2>/dev/null; then started=1; fi
wine cmd /c exit >/dev/null 2>&1 </dev/null
echo "== markup reader: load speed and memory (100 MB catalogs: plain, and in the cataloguing programs' layout)"
wine "$build/bench/bench_xml.exe" 100 2>/dev/null
echo
echo "== listings through the DLL (100,000 files; then with 400,000 more elsewhere)"
wine "$build/bench/listing_bench.exe" 100000 0 2>/dev/null
wine "$build/bench/listing_bench.exe" 100000 400000 2>/dev/null
echo
echo "== compressed catalogs through the DLL and the shipped filters (100 MB catalog)"
data=$(mktemp -d "$build/bench/filter-data.XXXXXX")
wine "$build/bench/filter_bench.exe" write "$(winepath -w "$data/catalog.xml")" 100 2>/dev/null
gzip -n -6 -c "$data/catalog.xml" > "$data/catalog.xml.gz"
bzip2 -1 -c "$data/catalog.xml" > "$data/catalog.xml.bz2"
wine "$build/bench/filter_bench.exe" run "$(winepath -w "$data/catalog.xml")" 3 2>/dev/null || true
rm -rf "$data"
[ $started = 0 ] || wineserver -k || true
