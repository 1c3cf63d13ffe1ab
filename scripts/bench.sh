#!/bin/sh
# Runs the benchmark programs under Wine and prints their figures. They are not
# tests: nothing here passes or fails on a figure.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
export WINEPREFIX="$here/.wine" WINEDEBUG=-all
wineserver -p 2>/dev/null || true  # already running is fine
wine cmd /c exit >/dev/null 2>&1 </dev/null
echo "== markup reader: load speed and memory (100 MB catalog)"
wine "$build/bench/bench_xml.exe" 100 2>/dev/null
echo
echo "== listings through the DLL (100,000 files; then with 400,000 more elsewhere)"
wine "$build/bench/listing_bench.exe" 100000 0 2>/dev/null
wine "$build/bench/listing_bench.exe" 100000 400000 2>/dev/null
wineserver -k || true
