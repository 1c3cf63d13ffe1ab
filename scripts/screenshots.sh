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

# The title bar's buttons are glyphs of the Marlett font ("r" is the close
# button). Debian's Wine 8 looks for its own fonts, Marlett among them, in
# "Z:\usr\share\wine\../fonts", a name its file layer never resolves ("/" is
# no separator there), so it finds none and draws the letters in another
# font. A copy in the prefix's Fonts folder is found.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
[ -f "$fonts/marlett.ttf" ] || cp /usr/share/wine/fonts/marlett.ttf "$fonts/"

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
