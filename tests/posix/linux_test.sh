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
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Installed as a user installs it: the decompressors beside the plug-in.
installed="$scratch/plugin"
mkdir -p "$installed"
cp "$build/vexal1.wfx" "$build/vexal1-host" "$build/filters/gunzip" "$build/filters/bunzip2" "$installed/"
host="$installed/vexal1-host"
failures=0
check() {  # check NAME EXPECTED ACTUAL
    if [ "$2" = "$3" ]; then echo "ok   $1"; else echo "FAIL $1"; echo "  expected: $2"; echo "  actual:   $3"; failures=$((failures + 1)); fi
}

exports=$(nm -D --defined-only "$build/vexal1.wfx" | awk '{print $3}' | sort | tr '\n' ' ')
# Not those for Windows hosts only (previews).
wanted=$(sed '/^; Windows hosts only/q' "$here/src/plugin/vexal1.def" | sed -n 's/^    \(Fs[A-Za-z]*\).*/\1/p' | sort | tr '\n' ' ')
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
names() { grep -E '^(dir |file) ' | sed 's/.*  //'; }

check "root" "New or existing catalog file|Find in catalogs|Music|Family photos|Old backups|" "$(run / | names | tr '\n' '|')"
check "plain catalog" "Music collection|" "$(run /Music | names | tr '\n' '|')"
check "gzip catalog" "Family photos|" "$(run '/Family photos' | names | tr '\n' '|')"
check "bzip2 catalog, a walk's trailing /" "yes" "$(run '/Old backups/' | grep -q . && echo yes)"
check "a deep folder" "So What.flac|Blue in Green.flac|cover.jpg|" \
    "$(run '/Music/Music collection/Jazz 1/Miles Davis' | names | tr '\n' '|')"
check "the narrow pair takes and gives UTF-8" "01 Kommt, ihr Töchter.flac|02 Herzliebster Jesu.flac|" \
    "$(run --narrow '/Music/Music collection/Klassik & Chor/Bach – Matthäus-Passion' | names | tr '\n' '|')"
check "German pseudo-entry by LANG" "Neue oder vorhandene Katalog-Datei" "$(LANG_FOR=de_DE.UTF-8 run / | names | head -n 1)"
check "--find lists the results folder as a tree" "Music|Music collection|Jazz 1|Miles Davis|cover.jpg|" \
    "$(run --find '*.JPG' | names | head -n 5 | tr '\n' '|')"
check "--find names the results folder" "results folder /Found (1) miles" "$(run --find miles | grep '^results folder')"
check "--find in German" "results folder /Gefunden (1) miles" "$(LANG_FOR=de_DE.UTF-8 run --find miles | grep '^results folder')"
check "no trace unless asked" "" "$(run / 2>&1 >/dev/null)"
check "no trace with VEXAL1_TRACE=0" "" "$(TRACE_FOR=0 run / 2>&1 >/dev/null)"
check "no trace with VEXAL1_TRACE empty" "" "$(cd "$empty" && env -i PATH=/usr/bin:/bin LANG=C.UTF-8 VEXAL1_TRACE= "$host" --config "$catalogs/host.ini" / 2>&1 >/dev/null)"
check "trace on standard error when asked" "FsFindFirstW(/," "$(TRACE_FOR=1 run / 2>&1 >/dev/null | grep -o '^FsFindFirstW(/,' | head -n 1)"
entries() { grep -E '^(dir |file) ' | head -n 100; }  # bounded: a tree that repeats itself is cut
check "--tree of a folder with a trailing /" "$(run --tree /Music | entries)" "$(run --tree /Music/ | entries)"
check "--tree of a folder with a doubled trailing /" "$(run --tree /Music | entries)" "$(run --tree /Music// | entries)"
check "catalog files are named without their extensions" "New or existing catalog file|Find in catalogs|photos|music|" \
    "$(cd "$empty" && env -i PATH=/usr/bin:/bin LANG=C.UTF-8 "$host" "$catalogs/photos.xml.gz" "$catalogs/music.xml" | names | tr '\n' '|')"
utc=$(cd "$empty" && env -i PATH=/usr/bin:/bin TZ=UTC "$host" --config "$catalogs/host.ini" /Music | grep '^dir' | sed 's/ UTC.*//; s/.*  //')
ahead=$(cd "$empty" && env -i PATH=/usr/bin:/bin TZ=UTC-2 "$host" --config "$catalogs/host.ini" /Music | grep '^dir' | sed 's/ UTC.*//; s/.*  //')
check "a zone two hours ahead moves UTC two hours back" \
    "$(date -u -d "$utc UTC - 2 hours" '+%Y-%m-%d %H:%M:%S')" "$ahead"

# The host's own cases: each run's exit code, then the line that tells what
# happened (standard output and standard error together); a usage error's
# first line, before the usage.
outcome() {  # outcome ARGUMENT...: "CODE|LINE..." of a run from the empty folder
    output=$(cd "$empty" && env -i PATH=/usr/bin:/bin LANG=C.UTF-8 "$host" "$@" 2>&1)
    code=$?
    printf '%s|%s' "$code" "$(printf '%s\n' "$output" | grep -v '^plug-in: \|^listing of ' | tr '\n' '|')"
}
mkdir -p "$catalogs/folder"
printf '<catalog name="x"><media name="y">' > "$catalogs/cut.xml"
printf '<catalog name="Empty"><media name="Disc"><directory name="Nothing"/></media></catalog>' > "$catalogs/empty.xml"
gzip -n -c "$here/samples/photos.xml" | head -c 300 > "$catalogs/cut.xml.gz"
gzip -n -c "$here/samples/photos.xml" | python3 -c 'import sys; d = bytearray(sys.stdin.buffer.read()); d[40:60] = bytes(20); sys.stdout.buffer.write(d)' > "$catalogs/corrupt.xml.gz"
printf '[vexal1]\nCut=%s\nEmpty=%s\n' "$catalogs/cut.xml" "$catalogs/empty.xml" > "$scratch/more.ini"
usage=$(cd "$empty" && "$host" --help)
check "--help: the usage on standard output, exit 0" "0|yes" "$?|$(printf '%s' "$usage" | grep -q '^  --check CATALOG' && echo yes)"
check "--help shows \"/\" paths and the narrow pair's UTF-8" "yes" \
    "$(printf '%s' "$usage" | grep -q 'as in "/Music/Jazz" (default "/")' && printf '%s' "$usage" | grep -q '(UTF-8) entry points' && echo yes)"
firstLine() { cut -d'|' -f1,2; }
check "a usage error" "2|vexal1-host: name a configuration file with --config, or catalog files to list" "$(outcome | firstLine)"
check "a usage error goes to standard error" "" "$(cd "$empty" && "$host" 2>/dev/null)"
check "--preview is the Windows host's" "2|vexal1-host: --preview is for the Windows host: no Linux host asks the plug-in for previews" \
    "$(outcome "$catalogs/music.xml" --preview /music/a 96 96 "$scratch/a.bmp" | firstLine)"
check "an unknown option" "2|vexal1-host: unknown option -x" "$(outcome -x "$catalogs/music.xml" | firstLine)"
check "a missing configuration file" \
    "1|vexal1-host: the configuration file $scratch/nope.ini cannot be read: the file does not exist: name an existing file with --config|" \
    "$(outcome --config "$scratch/nope.ini" /)"
check "a plug-in that does not load" "1|yes" \
    "$(outcome --dll "$scratch/none.wfx" --config "$catalogs/host.ini" / | sed 's/|vexal1-host: cannot load the plug-in .*none.wfx: .*: name the plug-in.s file with --dll PATH|$/|yes/')"
check "a path that names nothing" "1|no entry /Music/Nope: the catalog has no Nope in /Music|" \
    "$(outcome --config "$catalogs/host.ini" /Music/Nope)"
check "a catalog the root does not have" "1|no entry /Nope: the root has no catalog Nope|" \
    "$(outcome --config "$catalogs/host.ini" /Nope)"
check "an empty directory" "0|the directory is empty|" "$(outcome --config "$scratch/more.ini" /Empty/Empty/Disc/Nothing)"
check "a backslash path is told that paths use \"/\"" \
    "2|vexal1-host: the path \\Music has \"\\\" in it: the plug-in's paths use \"/\" between names, as in /Music|" \
    "$(outcome --config "$catalogs/host.ini" '\Music')"
check "a catalog cut off does not open, and --check tells why" \
    "1|! the catalog /Cut is empty or does not open: vexal1-host --check \"$catalogs/cut.xml\" tells why|" \
    "$(outcome --config "$scratch/more.ini" /Cut)"
check "--check: a good gzip catalog opens" \
    "0|catalog file: $catalogs/photos.xml.gz|form: gzip, stores no file name; decompressed by gunzip|filter program: $installed/gunzip|filter: ended with exit code 0|reader: read the whole text; every element is closed|entries the listings show: 1 catalog, 2 media, 3 directories and 6 files|the catalog opens|" \
    "$(outcome --check "$catalogs/photos.xml.gz")"
check "--check: a plain catalog cut off, where the reader stopped" "1|yes|the catalog does not open|" \
    "$(outcome --check "$catalogs/cut.xml" | sed 's/|reader: stopped at the end of the text, byte offset 34 (line 1, column 35): [^|]*<media>|[^|]*|  *^|the catalog/|yes|the catalog/' | sed 's/^1|catalog file: [^|]*|form: plain text[^|]*|/1|/')"
check "--check: a gzip catalog cut off, the filter's verdict" "1|yes|" \
    "$(outcome --check "$catalogs/cut.xml.gz" | grep -q '|filter: ended with exit code 1 and wrote on its standard error:|.*|the compressed data is damaged or cut off, as the filter reports; [^|]*|the catalog does not open|$' && echo '1|yes|')"
check "--check: a corrupt gzip catalog says one thing" "1|yes|no|" \
    "$(out=$(outcome --check "$catalogs/corrupt.xml.gz"); printf '%s' "$out" | grep -q 'filter: ended with exit code [1-9][0-9]* and wrote on its standard error:|.*the compressed data is damaged or cut off' && printf '1|yes|'; printf '%s' "$out" | grep -q 'text is empty' && echo yes || echo 'no|')"
check "--check: a missing catalog" "1|catalog file: $scratch/nope.xml|the file cannot be opened for reading: the file does not exist|the catalog does not open|" \
    "$(outcome --check "$scratch/nope.xml")"
# Without the gunzip beside the plug-in, and with a PATH that has none: the
# folders searched, the plug-in's first, relative and empty PATH elements left out.
mkdir -p "$scratch/bin"
cp -r "$build/vexal1.wfx" "$build/vexal1-host" "$scratch/bin/"
check "--check: the filter's search, beside the plug-in and then PATH" \
    "filter program: gunzip is not found; searched, in this order:|    $scratch/bin|    $empty|    /nowhere|put gunzip beside the plug-in's shared object (the release tarball has it there)|" \
    "$(cd "$empty" && env -i PATH="$empty::relative:/nowhere" "$scratch/bin/vexal1-host" --check "$catalogs/photos.xml.gz" 2>&1 | sed -n '/^filter program/,/^put/p' | tr '\n' '|')"

[ $failures = 0 ] && echo "linux tests: all passed" || echo "linux tests: $failures failed"
[ $failures = 0 ]
