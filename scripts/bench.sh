#!/bin/sh
# Runs the benchmark programs and prints their figures: the Windows ones under
# Wine (the 64-bit ones under the 64-bit prefix), then the Linux build's load
# benchmark natively on the same catalog files (with pugixml beside it, for
# comparison), and a summary of the loads side by side. They are not tests: nothing here passes or fails on a figure.
#   scripts/bench.sh BUILD BUILD64 BUILD-LINUX
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
build64=$(cd "${2:-build64}" && pwd)
build_linux=$(cd "${3:-build-linux}" && pwd)
export WINEDEBUG=-all
figures=$(mktemp -d "$build/bench/figures.XXXXXX")
data=$(mktemp -d "$build/bench/filter-data.XXXXXX")
trap 'rm -rf "$figures" "$data"' EXIT

# WINE-PREFIX RUNNER PROGRAM ARGUMENTS...: a server already running is used
# and left running.
under_wine() {
    WINEPREFIX="$here/$1"; export WINEPREFIX
    runner="$here/scripts/$2"; shift 2
    started=0
    if wineserver -p 2>/dev/null; then started=1; fi
    "$runner" cmd /c exit >/dev/null 2>&1 </dev/null
    status=0
    "$runner" "$@" 2>/dev/null || status=$?
    [ $started = 0 ] || wineserver -k || true
    return $status
}

echo "== markup reader: load speed and memory (100 MB catalogs: plain, and in the cataloguing programs' layout), 32-bit"
under_wine .wine wine-run "$build/bench/bench_xml.exe" 100 | tee "$figures/reader32"
echo
echo "== markup reader: load speed and memory (100 MB catalogs: plain, and in the cataloguing programs' layout), 64-bit"
under_wine .wine64 wine-run64 "$build64/bench/bench_xml.exe" 100 | tee "$figures/reader64"
echo
echo "== content fields: every field of every entry of a 10,000-file folder, one call per cell"
echo "   (targets: 20 ms natively, 100 ms through the 32-bit DLL; at most 32 bytes kept per entry)"
echo "-- through the 32-bit DLL under Wine"
under_wine .wine wine-run "$build/bench/fields_bench.exe" 10000 5
echo "-- through the 64-bit DLL under Wine"
under_wine .wine64 wine-run64 "$build64/bench/fields_bench.exe" 10000 5
echo "-- through the Linux build, natively"
cmake -S "$here/bench/posix" -B "$build_linux/bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_linux/bench" -j2 >/dev/null
"$build_linux/bench/fields_bench" "$build_linux/vexal1.wfx" 10000 5
echo
echo "== listings through the DLL (100,000 files; then with 400,000 more elsewhere)"
under_wine .wine wine-run "$build/bench/listing_bench.exe" 100000 0
under_wine .wine wine-run "$build/bench/listing_bench.exe" 100000 400000
echo
# One catalog for every load below: bench_xml's, written once.
windows_catalog="Z:$(echo "$data/catalog.xml" | tr / '\\')"
under_wine .wine wine-run "$build/bench/filter_bench.exe" write "$windows_catalog" 100
gzip -n -6 -c "$data/catalog.xml" > "$data/catalog.xml.gz"
bzip2 -1 -c "$data/catalog.xml" > "$data/catalog.xml.bz2"
# The same catalog in UTF-8 and declared ISO-8859-1, the characters outside
# Latin-1 (its Cyrillic and Japanese names) made accented letters in both:
# the loads below compare the two.
python3 - "$data/catalog.xml" <<'EOF'
import re, sys
path = sys.argv[1]
with open(path, encoding='utf-8') as source:
    text = re.sub('[^\x00-\xff]', '\u00e9', source.read())
with open(path + '.accented', 'wb') as out:
    out.write(text.encode('utf-8'))
with open(path + '.latin1', 'wb') as out:
    out.write(text.replace('encoding="UTF-8"', 'encoding="ISO-8859-1"', 1).encode('iso-8859-1'))
EOF
echo "== compressed catalogs through the 32-bit DLL and the shipped filters (100 MB catalog)"
under_wine .wine wine-run "$build/bench/filter_bench.exe" run "$windows_catalog" 3 | tee "$figures/loads32" || true
echo
echo "== compressed catalogs through the 64-bit DLL and the shipped filters (100 MB catalog)"
under_wine .wine64 wine-run64 "$build64/bench/filter_bench.exe" run "$windows_catalog" 3 | tee "$figures/loads64" || true
echo
echo "== the Linux build through dlopen, its native filters beside it (100 MB catalog)"
cmake -S "$here/bench/posix" -B "$build_linux/bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_linux/bench" -j2 >/dev/null
# Installed as a user installs it, the decompressors beside the plug-in.
installed="$data/linux-plugin"
mkdir -p "$installed"
cp "$build_linux/vexal1.wfx" "$build_linux/filters/gunzip" "$build_linux/filters/bunzip2" "$installed/"
"$build_linux/bench/load_bench" "$installed/vexal1.wfx" "$data/catalog.xml" 3 | tee "$figures/loads_linux" || true

# "Find in catalogs" over the same catalog, once it is loaded, and a walk of
# every entry through the listings, as a host's own search goes.
# printf, as an echo of the result would read "\b" and "\v" in it as escapes.
windows_path() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }
echo
echo "== Find in catalogs through the Linux build (100 MB catalog)"
"$build_linux/bench/find_bench" "$installed/vexal1.wfx" "$data/catalog.xml" 5 || true
echo
echo "== Find in catalogs through the 32-bit DLL (100 MB catalog)"
under_wine .wine wine-run "$build/bench/find_bench.exe" "$(windows_path "$build/vexal1.wfx")" "$windows_catalog" 5 || true
echo
echo "== Find in catalogs through the 64-bit DLL (100 MB catalog)"
under_wine .wine64 wine-run64 "$build64/bench/find_bench.exe" "$(windows_path "$build64/vexal1.wfx64")" "$windows_catalog" 5 || true

# The loads in MB/s of text, and memory per byte of text: for the Linux build
# the resident set the loaded document holds, for the DLLs the committed size
# of the document heap as the 64-bit and 32-bit readers measure it.
speed() { sed -n "s/^  load, $2 .* \([0-9.]*\) MB\/s of text.*/\1/p" "$figures/$1"; }
held() { sed -n "s/^  load, $1 .*resident held \([0-9.]*\),.*/\1/p" "$figures/loads_linux"; }
committed() { sed -n 's/.*committed \([0-9.]*\) per input byte.*/\1/p' "$figures/$1" | head -n 1; }  # the plain catalog, the first
echo
echo "== summary: loads of the 100 MB catalog through each build, MB/s of text"
printf "  %-6s %14s %20s %20s\n" form "Linux .so" "Windows 64-bit DLL" "Windows 32-bit DLL"
for form in plain gzip bzip2; do
    printf "  %-6s %14s %20s %20s\n" $form "$(speed loads_linux $form)" "$(speed loads64 $form)" "$(speed loads32 $form)"
done
printf "  %-6s %14s %20s %20s\n" memory "$(held plain)" "$(committed reader64)" "$(committed reader32)"
ratio() { sed -n 's/^  ISO-8859-1 catalog: \([0-9.]*\) x .*/\1/p' "$figures/$1"; }
printf "  %-6s %14s %20s %20s\n" latin1 "$(ratio loads_linux)" "$(ratio loads64)" "$(ratio loads32)"
echo "  (latin1: the speed of a catalog declared ISO-8859-1 against the same catalog in UTF-8;"
echo "   memory in bytes per byte of text: resident set held by the loaded document on Linux,"
echo "   committed document heap for the DLLs; the DLLs run under Wine)"
echo "  pugixml, the same plain file read whole and parsed in place, in the same run as the Linux loads:"
pugixml=$(speed loads_linux pugixml)
echo "    ${pugixml:-not measured} MB/s of text, memory $(held pugixml) (its tree and the text it points into)"
if [ -n "$pugixml" ] && [ -n "$(speed loads_linux plain)" ]; then
    echo "    the Linux build's plain load at $(awk "BEGIN { printf \"%.2f\", $(speed loads_linux plain) / $pugixml }") times pugixml's speed"
fi
