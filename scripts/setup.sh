#!/bin/sh
# Installs what the build and the tests need on a Debian machine, and only what
# is missing, then makes the project's Wine prefix. Safe to run again.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)

need=""
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for package in cmake make python3 g++-mingw-w64-i686 libz-mingw-w64-dev librapidxml-dev \
               googletest icoutils locales zip unzip gzip bzip2 wine wine32:i386 \
               g++-mingw-w64-x86-64 wine64 xvfb imagemagick; do
    have "$package" || need="$need $package"
done
if [ -n "$need" ]; then
    if ! dpkg --print-foreign-architectures | grep -q i386; then dpkg --add-architecture i386; fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need >/dev/null
fi

# Wine takes its code page and UI language from a generated Unix locale.
for locale in de_DE ja_JP; do
    if ! locale -a 2>/dev/null | grep -qi "^$locale.utf-\?8$"; then
        sed -i "s/^# *$locale.UTF-8 UTF-8/$locale.UTF-8 UTF-8/" /etc/locale.gen
        grep -q "^$locale.UTF-8 UTF-8" /etc/locale.gen || echo "$locale.UTF-8 UTF-8" >> /etc/locale.gen
        regenerate=1
    fi
done
[ -z "$regenerate" ] || locale-gen >/dev/null

# The prefix prints on its first start, so it is made here and not by a test.
if [ ! -f "$here/.wine/system.reg" ]; then
    WINEPREFIX="$here/.wine" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        wineboot -i >/dev/null 2>&1 </dev/null
    WINEPREFIX="$here/.wine" wineserver -w
fi
# The 64-bit build runs in a 64-bit prefix of its own, started by the 64-bit loader.
if [ ! -f "$here/.wine64/system.reg" ]; then
    WINEPREFIX="$here/.wine64" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        WINELOADER=/usr/lib/wine/wine64 /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 </dev/null
    WINEPREFIX="$here/.wine64" wineserver -w
fi

for script in "$here"/scripts/setup.d/*.sh; do
    [ -f "$script" ] && sh "$script"
done
exit 0
