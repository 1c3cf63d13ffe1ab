#!/bin/sh
# Runs every test through CTest under the project's Wine prefix.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-build}"
export WINEPREFIX="$here/.wine" WINEDEBUG=-all
# Start Wine's background processes with their output elsewhere, or CTest waits
# for them on every test.
wineserver -p
wine cmd /c exit >/dev/null 2>&1 </dev/null
status=0
(cd "$build" && ctest --output-on-failure -j2) || status=$?
wineserver -k || true
exit $status
