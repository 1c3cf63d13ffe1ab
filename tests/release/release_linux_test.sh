#!/bin/sh
# Checks the Linux release tarball as a user receives it: one top folder with
# the build's shared object, decompressors, host, readme and sample, and,
# unpacked into a folder of its own, the packed host lists a plain, a gzip and
# a bzip2 catalog through the packed plug-in from an empty current folder with
# nothing on PATH but the system's folders.
#
# Which decompressors run: the packed ones. The plug-in searches its own folder
# before every PATH folder, so the system's gunzip and bunzip2 in /usr/bin are
# never reached while the package's lie beside it. The test shows it with
# decoys on PATH that fail and leave a mark: the package lists past them
# untouched, while a copy of the package without its decompressors does reach
# them, and with only the system's folders on PATH lists through the system's.
#   tests/release/release_linux_test.sh BUILD BUILD-LINUX
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-build}" && pwd)
build_linux=$(cd "${2:-build-linux}" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_linux/CMakeCache.txt")
top="vexal1-$version-linux-x86_64"
tarball="$build/$top.tar.gz"

failures=0
checks=0
check() {  # check DESCRIPTION COMMAND...
    description=$1; shift
    checks=$((checks + 1))
    if "$@"; then :; else printf "release_linux_test: FAILED: %s\n" "$description"; failures=$((failures + 1)); fi
}

work=$(mktemp -d "$build/release-linux-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
unpacked="$work/unpacked"
package="$unpacked/$top"

# The tarball: intact, one top folder holding exactly the release files.
check "$tarball is an intact gzip file" gzip -tq "$tarball"
listing=$(tar -tzf "$tarball" | tr '\n' ' ')
files="vexal1.wfx gunzip bunzip2 zlib-license.txt bzip2-license.txt vexal1-host readme.txt music.xml"
check "tarball holds exactly the release files in $top/ (has: $listing)" \
    test "$listing" = "$top/ $(for f in $files; do printf '%s ' "$top/$f"; done)"
mkdir -p "$unpacked"
check "tarball unpacks" tar -xzf "$tarball" -C "$unpacked"

# The parts are the Linux build's, the programs runnable as unpacked.
for name in vexal1.wfx vexal1-host; do
    check "$name is the Linux build's" cmp -s "$package/$name" "$build_linux/$name"
done
for name in gunzip bunzip2 zlib-license.txt bzip2-license.txt; do
    check "$name is the Linux build's" cmp -s "$package/$name" "$build_linux/filters/$name"
done
for name in gunzip bunzip2 vexal1-host; do
    check "$name is executable" test -x "$package/$name"
done
check "sample catalog is samples/music.xml" cmp -s "$package/music.xml" "$here/samples/music.xml"
readme="$package/readme.txt"
check "readme names the version, the section with a / path, the decompressors and the recognised forms" \
    sh -c 'grep -q "^vexal1 $2 for Linux" "$1" && grep -q "^  \[vexal1\]" "$1" && grep -q "^  Music=/" "$1" &&
           grep -q "gunzip and bunzip2" "$1" && grep -q "every gzip file" "$1" && grep -q "every bzip2 file" "$1"' - "$readme" "$version"
check "readme has Unix line ends" sh -c '! grep -q "$(printf "\r")" "$1"' - "$readme"

# Listing through the unpacked package, as a user starts it: an empty current
# folder and the system's folders alone on PATH.
catalogs="$work/catalogs"
empty="$work/empty"
decoys="$work/decoys"
mkdir -p "$catalogs" "$empty" "$decoys"
cp "$package/music.xml" "$catalogs/music.xml"
gzip -c "$package/music.xml" > "$catalogs/music.xml.gz"
bzip2 -c "$package/music.xml" > "$catalogs/music.xml.bz2"
printf '[vexal1]\nMusic=%s\nGzip=%s\nBzip2=%s\n' \
    "$catalogs/music.xml" "$catalogs/music.xml.gz" "$catalogs/music.xml.bz2" > "$work/host.ini"
for name in gunzip bunzip2; do
    printf '#!/bin/sh\ntouch "%s/%s.ran"\nexit 1\n' "$decoys" "$name" > "$decoys/$name"
    chmod +x "$decoys/$name"
done
list() {  # list FOLDER PATH-VALUE: the tree through the host and plug-in in FOLDER
    (cd "$empty" && env -i PATH="$2" LANG=C.UTF-8 TZ=UTC "$1/vexal1-host" --tree --config "$work/host.ini" / 2>&1)
}
lists_all() {  # the sample's deepest file, once under each catalog
    count=$(printf "%s\n" "$1" | grep -c '^file  *65431144  .*  So What\.flac$')
    [ "$count" = 3 ] && ! printf "%s\n" "$1" | grep -q 'does not open'
}
no_decoy_ran() { [ ! -e "$decoys/gunzip.ran" ] && [ ! -e "$decoys/bunzip2.ran" ]; }
both_decoys_ran() { [ -e "$decoys/gunzip.ran" ] && [ -e "$decoys/bunzip2.ran" ]; }

system_path=/usr/bin:/bin
tree=$(list "$package" "$system_path")
check "the package lists the plain, gzip and bzip2 catalogs with PATH=$system_path: $tree" lists_all "$tree"
tree=$(list "$package" "$decoys:$system_path")
check "the package lists them with failing decoys first on PATH: $tree" lists_all "$tree"
check "the package's own decompressors ran, not the decoys on PATH" no_decoy_ran

# The control: without the packed decompressors the search does go to PATH.
bare="$work/bare"
cp -R "$package" "$bare"
rm -f "$bare/gunzip" "$bare/bunzip2"
tree=$(list "$bare" "$decoys:$system_path")
check "without packed decompressors the decoys on PATH are started" both_decoys_ran
check "and the compressed catalogs do not open" \
    test "$(printf "%s\n" "$tree" | grep -c 'does not open')" = 2
tree=$(list "$bare" "$system_path")
check "without packed decompressors the system's list them: $tree" lists_all "$tree"

echo "release_linux_test: $checks checks, $failures failed ($(basename "$tarball"))"
[ "$failures" = 0 ]
