#!/bin/sh
# Packs the release: build/vexal1-<version>.zip with both DLLs, the two
# decompressors they run (32-bit programs, which 64-bit hosts start too) with
# their libraries' licences, the command-line host, the install description a
# file manager reads when the user opens the zip, a short readme and a sample
# catalog. The version is the project's, as CMake read it from the
# top CMakeLists.txt (the DLLs' version resource has it from there too).
# With BUILD-LINUX it also packs build/vexal1-<version>-linux-x86_64.tar.gz:
# one top folder with the shared object, its native decompressors beside it
# (where it looks for them first) with their licences, the native host, a
# readme for Linux users and the sample catalog.
#   scripts/release.sh BUILD BUILD64 [BUILD-LINUX]
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
build64=$(cd "${2:-build64}" && pwd)
build_linux=${3:+$(cd "$3" && pwd)}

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

[ -n "$build_linux" ] || exit 0
version_linux=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_linux/CMakeCache.txt")
if [ "$version_linux" != "$version" ]; then
    echo "release.sh: the Linux build's version '$version_linux' is not the release's '$version'" >&2
    exit 1
fi
linux_files="vexal1.wfx gunzip bunzip2 zlib-license.txt bzip2-license.txt vexal1-host readme.txt music.xml"
for part in "$build_linux/vexal1.wfx" "$build_linux/vexal1-host" $(for f in gunzip bunzip2 zlib-license.txt bzip2-license.txt; do echo "$build_linux/filters/$f"; done); do
    [ -f "$part" ] || { echo "release.sh: $part is missing" >&2; exit 1; }
done
top="vexal1-$version-linux-x86_64"
stage_linux="$build/release-linux"
rm -rf "$stage_linux"
mkdir -p "$stage_linux/$top"
sed -e "s/@VERSION@/$version/g" "$here/packaging/readme-linux.txt.in" > "$stage_linux/$top/readme.txt"
cp "$here/samples/music.xml" "$stage_linux/$top/music.xml"
cp "$build_linux/vexal1.wfx" "$build_linux/vexal1-host" "$stage_linux/$top/"
for f in gunzip bunzip2 zlib-license.txt bzip2-license.txt; do cp "$build_linux/filters/$f" "$stage_linux/$top/"; done
chmod 0755 "$stage_linux/$top" "$stage_linux/$top/gunzip" "$stage_linux/$top/bunzip2" "$stage_linux/$top/vexal1-host"
chmod 0644 "$stage_linux/$top/vexal1.wfx" "$stage_linux/$top/readme.txt" "$stage_linux/$top/music.xml" \
    "$stage_linux/$top/zlib-license.txt" "$stage_linux/$top/bzip2-license.txt"
tarball="$build/$top.tar.gz"
# The folder first, then its files in a fixed order; owners fixed and every
# time the last commit's, so the same sources pack the same bytes.
stamp=${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct 2>/dev/null || date +%s)}
(cd "$stage_linux" && tar --format=ustar --owner=0 --group=0 --numeric-owner --mtime=@"$stamp" --no-recursion \
    -cf - "$top" $(for f in $linux_files; do echo "$top/$f"; done)) | gzip -n -9 > "$tarball"
echo "$tarball"
