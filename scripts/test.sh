#!/bin/sh
# Runs every test through CTest: the 32-bit build's suite under the project's
# 32-bit Wine prefix, the 64-bit build's suite (when given) under the 64-bit
# one, then the check of the release package that `make release` made from both.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-build}"
build64="$2"
export WINEDEBUG=-all

# The dialog tests make real windows: a virtual display of this script's own,
# on the first free number, stopped when the script ends, however it ends. It
# is exported before the first Wine program, whose desktop process keeps it.
display=90
while :; do
    while [ -e /tmp/.X11-unix/X$display ] || [ -e /tmp/.X$display-lock ]; do display=$((display + 1)); done
    Xvfb :$display -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 </dev/null &
    xvfb=$!
    waited=0
    while kill -0 $xvfb 2>/dev/null && [ ! -e /tmp/.X11-unix/X$display ] && [ $waited -lt 100 ]; do
        sleep 0.1; waited=$((waited + 1))
    done
    [ -e /tmp/.X11-unix/X$display ] && kill -0 $xvfb 2>/dev/null && break
    kill $xvfb 2>/dev/null || true
    display=$((display + 1))
    [ $display -lt 200 ] || { echo "no virtual display could be started"; exit 1; }
done
trap 'kill $xvfb 2>/dev/null || true' EXIT
trap 'exit 1' INT TERM
export DISPLAY=:$display

# Start Wine's background processes with their output elsewhere, or CTest waits
# for them on every test. Each prefix has a server of its own; a server that
# was already running is used and left running.
suite() {
    WINEPREFIX="$here/$2"; export WINEPREFIX
    started=0
    if wineserver -p 2>/dev/null; then started=1; fi
    "$here/scripts/$3" cmd /c exit >/dev/null 2>&1 </dev/null
    (cd "$1" && ctest --output-on-failure -j2) || status=1
    [ $started = 0 ] || wineserver -k || true
}

status=0
suite "$build" .wine wine-run
if [ -n "$build64" ]; then
    suite "$build64" .wine64 wine-run64
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
    zip="$build/vexal1-$version.zip"
    sh "$here/tests/release/release_test.sh" "$zip" "$build" "$build64" || status=1
fi
exit $status
