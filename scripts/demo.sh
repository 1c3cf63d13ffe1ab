#!/bin/sh
# Shows the plug-in at work: installed with its decompressors in a folder of
# its own, the command-line host lists the bundled sample catalogs, one of them
# plain, one gzip- and one bzip2-compressed, tells why a cut-off one does not
# open, and finds files in all of them.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
linux="${2:-}"
export WINEPREFIX="$here/.wine" WINEDEBUG=-all

samples="$build/samples"
mkdir -p "$samples"
cp "$here/samples/music.xml" "$samples/music.xml"
gzip -n -c "$here/samples/photos.xml" > "$samples/photos.xml.gz"
bzip2 -1 -c "$here/samples/backups.xml" > "$samples/backups.xml.bz2"
head -c 900 "$here/samples/photos.xml" | gzip -n -c > "$samples/cut off.xml.gz"

# Installed as a user installs it: the decompressors lie beside the plug-in,
# and nothing is on PATH.
installed="$build/demo/plugins/wfx/vexal1"
mkdir -p "$installed"
cp "$build/vexal1.wfx" "$build/vexal1-host.exe" "$build/filters/gunzip.exe" "$build/filters/bunzip2.exe" "$installed/"
windows() { winepath -w "$1"; }
cat > "$samples/host.ini" <<INI
[vexal1]
Music=$(windows "$samples/music.xml")
Family photos=$(windows "$samples/photos.xml.gz")
Old backups=$(windows "$samples/backups.xml.bz2")
Cut off=$(windows "$samples/cut off.xml.gz")
INI

host="$installed/vexal1-host.exe"
echo "== the 32-bit DLL under Wine: the root of the plug-in"
wine "$host" --config "$(windows "$samples/host.ini")" '\' 2>/dev/null
echo
echo "== the 32-bit DLL under Wine: every catalog, as a tree (the cut-off one marked as not opening)"
wine "$host" --tree --config "$(windows "$samples/host.ini")" '\' 2>/dev/null
echo
echo "== the 32-bit DLL under Wine: one directory, through the narrow entry points"
wine "$host" --narrow --config "$(windows "$samples/host.ini")" '\Music\Music collection\Jazz 1\Miles Davis' 2>/dev/null
echo
echo "== the 32-bit DLL under Wine: one folder with every content field, as a file manager's columns show them"
wine "$host" --config "$(windows "$samples/host.ini")" --columns '\Music\Music collection\Jazz 1\Miles Davis' 2>/dev/null
echo
echo "== the 32-bit DLL under Wine: why the cut-off catalog does not open"
wine "$host" --check "$(windows "$samples/cut off.xml.gz")" 2>/dev/null || true
echo
echo "== the 32-bit DLL under Wine: Find in catalogs, every .jpg of every catalog, in its place (the cut-off catalog is passed over)"
wine "$host" --config "$(windows "$samples/host.ini")" --find '*.jpg' 2>/dev/null

# A catalog as cataloguing programs write it, made by the tests' generator:
# thumbnails, file contents and archive lists beside the entries, sizes in
# binary units, a directory of 255 CJK characters.
python3 - "$here/tests/loading" "$samples/photo discs.xml.gz" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import make_catalogs
open(sys.argv[2], 'wb').write(make_catalogs.gzip_plain(make_catalogs.cataloguer_catalog()))
PY
echo
echo "== the 32-bit DLL under Wine: a catalog as cataloguing programs write it, and what --check says of it"
wine "$host" --path '\photo discs\Photo discs\Holiday 2011' "$(windows "$samples/photo discs.xml.gz")" 2>/dev/null
wine "$host" --check "$(windows "$samples/photo discs.xml.gz")" 2>/dev/null

# What cataloguing programs store beside the entries, made by the tests'
# generator: PNG thumbnails, a small file's contents whole and cut, an
# archive's member list.
python3 - "$here/tests/loading" "$samples/holiday discs.xml" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import make_catalogs
open(sys.argv[2], 'wb').write(make_catalogs.stored_catalog())
PY
copies="$build/demo/copies"
rm -rf "$copies" && mkdir -p "$copies"
stored="$(windows "$samples/holiday discs.xml")"
echo
echo "== the 32-bit DLL under Wine: what is stored beside the entries, in the Stored column"
wine "$host" "$stored" --columns '\holiday discs\Holiday discs\Disc 1' 2>/dev/null
echo
echo "== the 32-bit DLL under Wine: a stored .nfo copied out (FsGetFileW), and a file of which only the start is stored"
wine "$host" "$stored" --copy '\holiday discs\Holiday discs\Disc 1\disc.nfo' "$(windows "$copies/disc.nfo")" 2>/dev/null
cat "$copies/disc.nfo"
wine "$host" "$stored" --copy '\holiday discs\Holiday discs\Disc 1\file_id.diz' "$(windows "$copies/file_id.diz")" 2>/dev/null
echo
echo "== the 32-bit DLL under Wine: a stored thumbnail as a file manager's thumbnail view gets it (FsGetPreviewBitmapW), written as a .bmp"
wine "$host" "$stored" --preview '\holiday discs\Holiday discs\Disc 1\sunset.png' 96 96 "$(windows "$copies/sunset.bmp")" 2>/dev/null
wine "$host" "$stored" --preview '\holiday discs\Holiday discs\Disc 1\tiles.png' 96 24 "$(windows "$copies/tiles.bmp")" 2>/dev/null
echo
echo "== the 32-bit DLL under Wine: an archive's members, listed as folders and files"
wine "$host" --tree "$stored" --path '\holiday discs\Holiday discs\Disc 1\tour.zip' 2>/dev/null

# The same catalogs through the Linux build, natively, with "/" paths.
if [ -n "$linux" ] && [ -x "$linux/vexal1-host" ]; then
    # Installed as on Windows: the decompressors beside the plug-in.
    linux_installed="$linux/demo/vexal1"
    mkdir -p "$linux_installed"
    cp "$linux/vexal1.wfx" "$linux/vexal1-host" "$linux/filters/gunzip" "$linux/filters/bunzip2" "$linux_installed/"
    printf '[vexal1]\nMusic=%s\nFamily photos=%s\nOld backups=%s\nCut off=%s\n' "$samples/music.xml" \
        "$samples/photos.xml.gz" "$samples/backups.xml.bz2" "$samples/cut off.xml.gz" > "$samples/linux.ini"
    echo
    echo "== the Linux build: the same catalogs, as a tree"
    "$linux_installed/vexal1-host" --tree --config "$samples/linux.ini" /
    echo
    echo "== the Linux build: the discs with their content fields"
    "$linux_installed/vexal1-host" --config "$samples/linux.ini" --columns "/Music/Music collection"
    echo
    echo "== the Linux build: Find in catalogs, two patterns, letter case not counting"
    "$linux_installed/vexal1-host" --config "$samples/linux.ini" --find 'miles*;img_0001*'
    echo
    echo "== the Linux build: why the cut-off catalog does not open"
    "$linux_installed/vexal1-host" --check "$samples/cut off.xml.gz" 2>/dev/null || true
    echo
    echo "== the Linux build: the stored .nfo copied out, and the archive's members"
    rm -f "$copies/linux disc.nfo"
    "$linux_installed/vexal1-host" "$samples/holiday discs.xml" --copy "/holiday discs/Holiday discs/Disc 1/disc.nfo" \
        "$copies/linux disc.nfo"
    "$linux_installed/vexal1-host" --tree "$samples/holiday discs.xml" --path "/holiday discs/Holiday discs/Disc 1/tour.zip"
fi
