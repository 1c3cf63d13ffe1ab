#!/bin/sh
# Makes the README's pictures of the catalogs dialog and its sub-dialog, in
# English and German: the dialog test's screenshot mode under Wine on a
# virtual display of its own, then PNG files in docs/. Run after `make build`.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-build}"
export WINEDEBUG=-all WINEPREFIX="$here/.wine"

display=90
while [ -e /tmp/.X11-unix/X$display ] || [ -e /tmp/.X$display-lock ]; do display=$((display + 1)); done
Xvfb :$display -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 </dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$shots"' EXIT
trap 'exit 1' INT TERM
export DISPLAY=:$display
waited=0
while [ ! -e /tmp/.X11-unix/X$display ] && [ $waited -lt 100 ]; do sleep 0.1; waited=$((waited + 1)); done

shots=$(mktemp -d)
folder=$("$here/scripts/wine-run" winepath -w "$shots" 2>/dev/null | tr -d '\r')
for locale in C.UTF-8 de_DE.UTF-8; do
    LANG=$locale LC_ALL=$locale VEXAL1_SCREENSHOTS="$folder" \
        "$here/scripts/wine-run" "$build/tests/catalog_dialog_test.exe" \
        --gtest_filter=CatalogDialog.Screenshots >/dev/null 2>&1 </dev/null
done
mkdir -p "$here/docs"
for picture in catalogs-en catalogs-de catalog-en catalog-de; do
    [ -f "$shots/$picture.bmp" ] || { echo "no $picture.bmp was made"; exit 1; }
    /usr/bin/convert "$shots/$picture.bmp" -strip "$here/docs/$picture.png"
    echo "docs/$picture.png"
done
