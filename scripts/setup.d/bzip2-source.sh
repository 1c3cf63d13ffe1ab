#!/bin/sh
# Fetches Debian's source package of bzip2, whose library bunzip2.exe is built
# from, and unpacks its upstream tarball into .cache/bzip2-<upstream version>.
# The version is pinned and the tarball checked against the digest recorded
# here before it is unpacked. Debian's patches of 1.0.8-5 touch only the
# programs, manual and scripts, none of the library's files, so they are not
# applied. Does nothing when the checked sources are already there.
set -e
here=$(cd "$(dirname "$0")/../.." && pwd)
cache="$here/.cache"
package=bzip2
version=1.0.8-5
upstream=1.0.8
orig="${package}_$upstream.orig.tar.gz"
orig_digest=ab5a03176ee106d3f0fa90e381da478ddae405918153cca248e682cd0c4a2269
target="$cache/$package-$upstream"
stamp="$target/.checked-$version"

[ -f "$stamp" ] && exit 0

matches() { echo "$2  $1" | sha256sum -c --quiet - >/dev/null 2>&1; }

# A deb-src entry for each of the machine's Debian entries, with the same
# URIs, suites, components and keyring; apt reads its lists again only when
# that entry is new or its source lists are missing.
fetch() {
    sources=/etc/apt/sources.list.d/vexal1-sources.sources
    written=0
    if [ ! -f "$sources" ]; then
        awk '/^Types:/ { print "Types: deb-src"; next }
             /^(URIs|Suites|Components|Signed-By):/ { print; next }
             /^[[:space:]]*$/ { print ""; next }' /etc/apt/sources.list.d/debian.sources > "$sources.new"
        mv "$sources.new" "$sources"
        written=1
    fi
    if [ $written = 1 ] || ! ls /var/lib/apt/lists/*_source_Sources* >/dev/null 2>&1; then
        apt-get update -qq
    fi
    # As root apt says that its own user cannot write here; the download works.
    (cd "$cache/debian-source" && apt-get source -qq --download-only "$package=$version" 2>&1 >/dev/null |
        grep -v "unsandboxed as root" >&2) || true
}

mkdir -p "$cache/debian-source"
matches "$cache/debian-source/$orig" "$orig_digest" || fetch
if ! matches "$cache/debian-source/$orig" "$orig_digest"; then
    echo "$orig of $package $version is missing or does not match its recorded digest; not used" >&2
    exit 1
fi

rm -rf "$target" "$target.new"
mkdir -p "$target.new"
tar -xzf "$cache/debian-source/$orig" --no-same-owner -C "$target.new" --strip-components=1
mv "$target.new" "$target"
touch "$stamp"
