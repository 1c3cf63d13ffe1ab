#!/bin/sh
# Packs the release: build/vexal1-<version>.zip with both DLLs, the two
# decompressors they run (32-bit programs, which 64-bit hosts start too) with
# their libraries' licences, the command-line host, the install description a
# file manager reads when the user opens the zip, a short readme and a sample
# catalog. The version is the project's, as CMake read it from the
# top CMakeLists.txt (the DLLs' version resource has it from there too).
#   scripts/release.sh BUILD BUILD64
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
build64=$(cd "${2:-build64}" && pwd)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
version64=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build64/CMakeCache.txt")
if [ -z "$version" ] || [ "$version" != "$version64" ]; then
    echo "release.sh: no project version, or the two builds differ ('$version', '$version64')" >&2
    exit 1
fi
filters="gunzip.exe bunzip2.exe zlib-license.txt bzip2-license.txt"
for part in "$build/vexal1.wfx" "$build64/vexal1.wfx64" "$build/vexal1-host.exe" $(for f in $filters; do echo "$build/filters/$f"; done); do
    [ -f "$part" ] || { echo "release.sh: $part is missing" >&2; exit 1; }
done

stage="$build/release"
rm -rf "$stage"
mkdir -p "$stage"
# The text files are for Windows users: CRLF line ends.
crlf() { sed -e 's/\r$//' -e 's/$/\r/' "$1" > "$2"; }
crlf_versioned() { sed -e "s/@VERSION@/$version/g" "$1" | crlf - "$2"; }
crlf_versioned "$here/packaging/pluginst.inf.in" "$stage/pluginst.inf"
crlf_versioned "$here/packaging/readme.txt.in" "$stage/readme.txt"
cp "$here/samples/music.xml" "$stage/music.xml"
cp "$build/vexal1.wfx" "$build64/vexal1.wfx64" "$build/vexal1-host.exe" "$stage/"
cp "$build/filters/gunzip.exe" "$build/filters/bunzip2.exe" "$stage/"
crlf "$build/filters/zlib-license.txt" "$stage/zlib-license.txt"
crlf "$build/filters/bzip2-license.txt" "$stage/bzip2-license.txt"

zip="$build/vexal1-$version.zip"
rm -f "$zip"
# The install description first, then the rest; no directories, no extra fields.
(cd "$stage" && zip -q -X -D "$zip" pluginst.inf vexal1.wfx vexal1.wfx64 $filters vexal1-host.exe readme.txt music.xml)
echo "$zip"
