#!/bin/sh
# Checks the release zip as a user receives it: unpacks it and checks the file
# list, the install description, that the DLLs are the two builds with the
# host's entry points, no TLS directory, the release's version in their version
# resource, that the decompressors are static 32-bit programs, and that each
# DLL, installed from the zip as a file manager installs it, loads in a host
# of its own width and lists a plain, a gzip and a bzip2 catalog through the
# readme's kind of configuration section, with no decompressor on PATH.
#   tests/release/release_test.sh ZIP BUILD BUILD64
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
build64=$(cd "$3" && pwd)
version=$(basename "$zip" .zip | sed 's/^vexal1-//')

failures=0
checks=0
check() {  # check DESCRIPTION COMMAND...
    description=$1; shift
    checks=$((checks + 1))
    if "$@"; then :; else printf "release_test: FAILED: %s\n" "$description"; failures=$((failures + 1)); fi
}

work=$(mktemp -d "$build/release-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
unpacked="$work/unpacked"

# The zip: intact, the release files at its top, the install description first.
check "zip is intact" unzip -tqq "$zip"
listing=$(unzip -Z1 "$zip" | tr '\n' ' ')
check "zip holds exactly the release files, pluginst.inf first (has: $listing)" \
    test "$listing" = "pluginst.inf vexal1.wfx vexal1.wfx64 gunzip.exe bunzip2.exe zlib-license.txt bzip2-license.txt vexal1-host.exe readme.txt music.xml "
check "zip unpacks" unzip -qq "$zip" -d "$unpacked"

# The install description: one [plugininstall] section with the host's keys.
inf="$unpacked/pluginst.inf"
value() { tr -d '\r' < "$inf" | sed -n "s/^$1=//p"; }
check "pluginst.inf starts with [plugininstall]" \
    test "$(head -n 1 "$inf" | tr -d '\r')" = "[plugininstall]"
check "pluginst.inf has one section" test "$(grep -c '^\[' "$inf")" = 1
check "pluginst.inf type=wfx" test "$(value type)" = wfx
check "pluginst.inf file=vexal1.wfx" test "$(value file)" = vexal1.wfx
check "pluginst.inf defaultdir=vexal1" test "$(value defaultdir)" = vexal1
check "pluginst.inf has a description" test -n "$(value description)"
check "pluginst.inf version=$version" test "$(value version)" = "$version"
check "pluginst.inf has CRLF line ends" test "$(grep -c "$(printf '\r')\$" "$inf")" = "$(wc -l < "$inf")"
check "readme names the section, the version and the decompressors" \
    sh -c 'grep -q "^  \[vexal1\]" "$1" && grep -q "vexal1 $2 " "$1" && grep -q gunzip.exe "$1" && grep -q bunzip2.exe "$1"' \
    - "$unpacked/readme.txt" "$version"
check "sample catalog is samples/music.xml" cmp -s "$unpacked/music.xml" "$here/samples/music.xml"
check "readme says compressed catalogs need nothing else and names the recognised forms" \
    sh -c 'grep -q "need nothing else installed" "$1" && grep -q "every gzip file" "$1" && grep -q "every bzip2 file" "$1" && grep -q -- "--check" "$1"' \
    - "$unpacked/readme.txt"
for licence in zlib bzip2; do
    check "$licence-license.txt is a licence text with CRLF line ends" \
        sh -c 'grep -qi "copyright" "$1" && test "$(grep -c "$(printf "\r")\$" "$1")" = "$(wc -l < "$1")"' - "$unpacked/$licence-license.txt"
done

# The DLLs: the two builds, each of its own machine, with the same exports.
check "vexal1.wfx is the 32-bit build" cmp -s "$unpacked/vexal1.wfx" "$build/vexal1.wfx"
check "vexal1.wfx64 is the 64-bit build" cmp -s "$unpacked/vexal1.wfx64" "$build64/vexal1.wfx64"
entry_points="FsContentGetDefaultView FsContentGetDefaultViewW FsContentGetSupportedField FsContentGetSupportedFieldFlags FsContentGetValue FsContentGetValueW FsContentPluginUnloading FsContentStopGetValue FsContentStopGetValueW FsExecuteFile FsExecuteFileW FsFindClose FsFindFirst FsFindFirstW FsFindNext FsFindNextW FsGetDefRootName FsGetFile FsGetFileW FsGetPreviewBitmap FsGetPreviewBitmapW FsInit FsInitW FsSetDefaultParams "
headers() {  # headers OBJDUMP DLL FORMAT
    dump=$("$1" -p "$2") || return 1
    printf "%s\n" "$dump" | grep -q "file format $3" || { echo "$2: not $3"; return 1; }
    # The name table, in the order the export directory lists it.
    names=$(printf "%s\n" "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
            sed -n 's/^\s*\[ *[0-9]*\] \([A-Za-z0-9_@]*\)$/\1/p' | tr '\n' ' ')
    [ "$names" = "$entry_points" ] || { echo "$2 exports: $names"; return 1; }
    # Data directory 9 is the TLS directory: address and size 0.
    printf "%s\n" "$dump" | grep -Eq '^Entry 9 0+ 0+ Thread Storage Directory' ||
        { echo "$2: $(printf "%s\n" "$dump" | grep '^Entry 9')"; return 1; }
    # The runtime is linked in: only system DLLs are imported.
    runtime=$(printf "%s\n" "$dump" | sed -n 's/^\s*DLL Name: //p' | grep -Ei '^lib|gcc|stdc|pthread')
    [ -z "$runtime" ] || { echo "$2 imports $runtime"; return 1; }
}
check "vexal1.wfx: i386, exports, no TLS directory, static runtime" \
    headers i686-w64-mingw32-objdump "$unpacked/vexal1.wfx" pei-i386
check "vexal1.wfx64: x86-64, exports, no TLS directory, static runtime" \
    headers x86_64-w64-mingw32-objdump "$unpacked/vexal1.wfx64" pei-x86-64

# The decompressors and the host: the build's own, 32-bit console programs
# that need no runtime DLL beside them.
program() {  # program FILE
    dump=$(i686-w64-mingw32-objdump -p "$1") || return 1
    printf "%s\n" "$dump" | grep -q "file format pei-i386" || { echo "$1: not pei-i386"; return 1; }
    printf "%s\n" "$dump" | grep -Eq '^Subsystem\s+0+3\s' || { echo "$1: not a console program"; return 1; }
    runtime=$(printf "%s\n" "$dump" | sed -n 's/^\s*DLL Name: //p' | grep -Ei '^lib|gcc|stdc|pthread|zlib|bz2')
    [ -z "$runtime" ] || { echo "$1 imports $runtime"; return 1; }
}
for name in gunzip.exe bunzip2.exe; do
    check "$name is the build's" cmp -s "$unpacked/$name" "$build/filters/$name"
    check "$name: 32-bit console program, static runtime" program "$unpacked/$name"
done
check "vexal1-host.exe is the build's" cmp -s "$unpacked/vexal1-host.exe" "$build/vexal1-host.exe"
check "vexal1-host.exe: 32-bit console program, static runtime" program "$unpacked/vexal1-host.exe"

# The version resource's fixed part and its version string carry the release's version.
version_resource() {
    python3 - "$1" "$version" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
major, minor, patch = (int(part) for part in sys.argv[2].split("."))
at = data.find(struct.pack("<I", 0xFEEF04BD))  # VS_FIXEDFILEINFO's signature
if at < 0:
    sys.exit("%s: no version resource" % sys.argv[1])
_, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", data, at)
expected = ((major << 16) | minor, patch << 16)
if (file_ms, file_ls) != expected or (product_ms, product_ls) != expected:
    sys.exit("%s: version %08x %08x, product %08x %08x" % (sys.argv[1], file_ms, file_ls, product_ms, product_ls))
text = "FileVersion\0\0%s\0" % sys.argv[2]
if text.encode("utf-16-le") not in data:
    sys.exit("%s: no FileVersion string %s" % (sys.argv[1], sys.argv[2]))
PY
}
check "vexal1.wfx version resource is $version" version_resource "$unpacked/vexal1.wfx"
check "vexal1.wfx64 version resource is $version" version_resource "$unpacked/vexal1.wfx64"

# Installed as a file manager installs it: the zip unpacked into
# plugins\wfx\vexal1 under the file manager's folder, the host program in a
# folder of its own, and no decompressor on PATH. Each DLL loads into a host
# of its own width and lists the sample catalog plain, gzip- and
# bzip2-compressed: the 64-bit one runs the same 32-bit decompressors.
export WINEDEBUG=-all TZ=UTC-1 LANG=C.UTF-8 LC_ALL=C.UTF-8
windows_path() { echo "Z:$1" | tr '/' '\\'; }
installed="$work/File Manager/plugins/wfx/vexal1"
mkdir -p "$installed" "$work/host32" "$work/host64" "$work/catalogs"
unzip -qq "$zip" -d "$installed"
cp "$build/vexal1-host.exe" "$work/host32/"
cp "$build64/vexal1-host.exe" "$work/host64/"
cp "$unpacked/music.xml" "$work/catalogs/music.xml"
gzip -c "$unpacked/music.xml" > "$work/catalogs/music.xml.gz"
bzip2 -c "$unpacked/music.xml" > "$work/catalogs/music.xml.bz2"
printf '[vexal1]\r\nMusic=%s\r\nGzip=%s\r\nBzip2=%s\r\n' "$(windows_path "$work/catalogs/music.xml")" \
    "$(windows_path "$work/catalogs/music.xml.gz")" "$(windows_path "$work/catalogs/music.xml.bz2")" > "$work/host.ini"
list() {  # list PREFIX RUNNER HOST DLL
    WINEPREFIX="$here/$1"; export WINEPREFIX
    started=0
    if wineserver -p 2>/dev/null; then started=1; fi
    "$here/scripts/$2" cmd /c exit >/dev/null 2>&1 </dev/null
    (cd "$work/catalogs" && WINEPATH= "$here/scripts/$2" "$3" --dll "$(windows_path "$4")" --tree \
        --config "$(windows_path "$work/host.ini")" '\' 2>&1)
    [ $started = 0 ] || wineserver -k || true
}
listing32=$(list .wine wine-run "$work/host32/vexal1-host.exe" "$installed/vexal1.wfx")
listing64=$(list .wine64 wine-run64 "$work/host64/vexal1-host.exe" "$installed/vexal1.wfx64")
lists_all() {  # the sample's deepest file, once under each catalog
    count=$(printf "%s\n" "$1" | grep -c '^file  *65431144  .*(2019-05-01 12:00:00 local)  *So What.flac$')
    [ "$count" = 3 ] && ! printf "%s\n" "$1" | grep -q 'does not open'
}
check "installed vexal1.wfx lists the plain, gzip and bzip2 catalogs: $listing32" lists_all "$listing32"
check "installed vexal1.wfx64 lists the plain, gzip and bzip2 catalogs: $listing64" lists_all "$listing64"
check "both builds list the same tree" test "$listing32" = "$listing64"

echo "release_test: $checks checks, $failures failed ($(basename "$zip"))"
[ "$failures" = 0 ]
