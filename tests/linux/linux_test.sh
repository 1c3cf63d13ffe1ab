#!/bin/sh
# The Linux build through its own host, as a Linux file manager loads it:
# the exports against vexal1.def, the root and plain, gzip and bzip2
# catalogs listed from an empty current folder with nothing on PATH but the
# system's, "/" paths, the narrow pair in UTF-8, the strings by the locale and
# the trace only when asked for.
#   linux_test.sh BUILD-LINUX
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-build-linux}" && pwd)
host="$build/vexal1-host"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
check() {  # check NAME EXPECTED ACTUAL
    if [ "$2" = "$3" ]; then echo "ok   $1"; else echo "FAIL $1"; echo "  expected: $2"; echo "  actual:   $3"; failures=$((failures + 1)); fi
}

exports=$(nm -D --defined-only "$build/vexal1.wfx" | awk '{print $3}' | sort | tr '\n' ' ')
wanted=$(sed -n 's/^    \(Fs[A-Za-z]*\).*/\1/p' "$here/src/plugin/vexal1.def" | sort | tr '\n' ' ')
check "exports are exactly the .def's entry points" "$wanted" "$exports"
check "an ELF x86-64 shared object" "yes" "$(file -b "$build/vexal1.wfx" | grep -q 'ELF 64-bit LSB shared object, x86-64' && echo yes)"

catalogs="$scratch/catalogs"
empty="$scratch/empty"
mkdir -p "$catalogs" "$empty"
cp "$here/samples/music.xml" "$catalogs/music.xml"
gzip -n -c "$here/samples/photos.xml" > "$catalogs/photos.xml.gz"
bzip2 -1 -c "$here/samples/backups.xml" > "$catalogs/backups.xml.bz2"
printf '[vexal1]\nMusic=%s\nFamily photos=%s\nOld backups=%s\n' \
    "$catalogs/music.xml" "$catalogs/photos.xml.gz" "$catalogs/backups.xml.bz2" > "$catalogs/host.ini"
run() { (cd "$empty" && env -i PATH=/usr/bin:/bin LANG="${LANG_FOR:-C.UTF-8}" ${TRACE_FOR:+VEXAL1_TRACE=$TRACE_FOR} "$host" --config "$catalogs/host.ini" "$@"); }
names() { sed 's/.*  //'; }

check "root" "New or existing catalog file|Music|Family photos|Old backups|" "$(run / | names | tr '\n' '|')"
check "plain catalog" "Music collection|" "$(run /Music | names | tr '\n' '|')"
check "gzip catalog" "Family photos|" "$(run '/Family photos' | names | tr '\n' '|')"
check "bzip2 catalog, a walk's trailing /" "yes" "$(run '/Old backups/' | grep -q . && echo yes)"
check "a deep folder" "So What.flac|Blue in Green.flac|cover.jpg|" \
    "$(run '/Music/Music collection/Jazz 1/Miles Davis' | names | tr '\n' '|')"
check "the narrow pair takes and gives UTF-8" "01 Kommt, ihr Töchter.flac|02 Herzliebster Jesu.flac|" \
    "$(run --narrow '/Music/Music collection/Klassik & Chor/Bach – Matthäus-Passion' | names | tr '\n' '|')"
check "a backslash path names nothing" "nothing to list at \\Music" "$(run '\Music')"
check "German pseudo-entry by LANG" "Neue oder vorhandene Katalog-Datei" "$(LANG_FOR=de_DE.UTF-8 run / | names | head -n 1)"
check "no trace unless asked" "" "$(run / 2>&1 >/dev/null)"
check "trace on standard error when asked" "FsFindFirstW(/," "$(TRACE_FOR=1 run / 2>&1 >/dev/null | grep -o '^FsFindFirstW(/,' | head -n 1)"
utc=$(cd "$empty" && env -i PATH=/usr/bin:/bin TZ=UTC "$host" --config "$catalogs/host.ini" /Music | sed 's/ UTC.*//; s/.*  //')
ahead=$(cd "$empty" && env -i PATH=/usr/bin:/bin TZ=UTC-2 "$host" --config "$catalogs/host.ini" /Music | sed 's/ UTC.*//; s/.*  //')
check "a zone two hours ahead moves UTC two hours back" \
    "$(date -u -d "$utc UTC - 2 hours" '+%Y-%m-%d %H:%M:%S')" "$ahead"
printf '<catalog name="x"><media name="y">' > "$catalogs/cut.xml"
printf '[vexal1]\nCut=%s\n' "$catalogs/cut.xml" > "$scratch/cut.ini"
check "a catalog cut off does not open" "nothing to list at /Cut" \
    "$(cd "$empty" && "$host" --config "$scratch/cut.ini" /Cut)"

[ $failures = 0 ] && echo "linux tests: all passed" || echo "linux tests: $failures failed"
[ $failures = 0 ]
