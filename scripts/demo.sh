#!/bin/sh
# Shows the plug-in at work: the command-line host lists the bundled sample
# catalogs, one of them plain, one gzip- and one bzip2-compressed.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
export WINEPREFIX="$here/.wine" WINEDEBUG=-all

samples="$build/samples"
mkdir -p "$samples"
cp "$here/samples/music.xml" "$samples/music.xml"
gzip -n -c "$here/samples/photos.xml" > "$samples/photos.xml.gz"
bzip2 -1 -c "$here/samples/backups.xml" > "$samples/backups.xml.bz2"

# The decompressors are found on the program search path.
export WINEPATH="$(winepath -w "$build/filters")"
windows() { winepath -w "$1"; }
cat > "$samples/host.ini" <<INI
[vexal1]
Music=$(windows "$samples/music.xml")
Family photos=$(windows "$samples/photos.xml.gz")
Old backups=$(windows "$samples/backups.xml.bz2")
INI

host="$build/vexal1-host.exe"
echo "== the root of the plug-in"
wine "$host" --config "$(windows "$samples/host.ini")" '\' 2>/dev/null
echo
echo "== every catalog, as a tree"
wine "$host" --tree --config "$(windows "$samples/host.ini")" '\' 2>/dev/null
echo
echo "== one directory, through the narrow entry points"
wine "$host" --narrow --config "$(windows "$samples/host.ini")" '\Music\Music collection\Jazz 1\Miles Davis' 2>/dev/null
