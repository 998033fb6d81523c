#!/usr/bin/env bash
# Builds static libjpeg and libpng for x86_64-w64-mingw32 from Debian's own source packages (with
# Debian's patches), which Debian has no MinGW build of, into DOSSIER/prefixe. The sources come
# through a private apt configuration in DOSSIER: the machine's own lists and caches stay as
# they are. A build is reused while the archive's source versions stay the same.
#   scripts/bibliotheques-windows.sh DOSSIER
set -euo pipefail
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dossier="$(mkdir -p "$1" && cd "$1" && pwd)"
prefixe="$dossier/prefixe"
apt_prive="$dossier/apt"

# The same Debian mirror as the machine's own lists, for sources.
miroir="$(cat /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null \
    | sed -nE 's,^(URIs:[[:space:]]*|deb[[:space:]]+(\[[^]]*\][[:space:]]+)?)(https?://[^[:space:]]+/debian/?)([[:space:]].*)?$,\3,p' \
    | head -n 1 || true)"
miroir="${miroir:-http://deb.debian.org/debian}"
mkdir -p "$apt_prive/lists/partial" "$apt_prive/cache/archives/partial"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] ${miroir%/} bookworm main" \
    > "$apt_prive/sources.list"
options=(-o "Dir::Etc::SourceList=$apt_prive/sources.list" -o Dir::Etc::SourceParts=/dev/null
         -o "Dir::State::Lists=$apt_prive/lists" -o "Dir::Cache=$apt_prive/cache" -q)
version_de () {
    apt-cache "${options[@]}" showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2; exit }'
}
jpeg="" png=""
if apt-get "${options[@]}" update >"$dossier/apt-update.log" 2>&1; then
    jpeg="$(version_de libjpeg-turbo)"
    png="$(version_de libpng1.6)"
fi
if [ -z "$jpeg" ] || [ -z "$png" ]; then
    # Offline, a build made before still serves.
    if [ -f "$prefixe/versions" ]; then
        echo "windows: cannot read the archive's source versions; keeping $(cat "$prefixe/versions")" >&2
        exit 0
    fi
    echo "windows: the source list from $miroir names no libjpeg-turbo or libpng1.6:" >&2
    cat "$dossier/apt-update.log" >&2
    exit 1
fi
versions="libjpeg-turbo $jpeg libpng1.6 $png"
if [ -f "$prefixe/versions" ] && [ "$(cat "$prefixe/versions")" = "$versions" ]; then
    echo "windows: libjpeg and libpng for Windows are up to date ($versions)"
    exit 0
fi

sources="$dossier/sources"
rm -rf "$sources" "$prefixe"
mkdir -p "$sources"
(cd "$sources" && apt-get "${options[@]}" source --download-only libjpeg-turbo libpng1.6 >/dev/null 2>&1) \
    || { echo "windows: apt-get source libjpeg-turbo libpng1.6 failed" >&2; exit 1; }
# apt checked the files against the archive's signed index; dpkg-source has no keys for the
# uploaders' own signatures and only warns.
(cd "$sources" && dpkg-source -x libjpeg-turbo_*.dsc jpeg && dpkg-source -x libpng1.6_*.dsc png) >"$dossier/sources.log" 2>&1 \
    || { echo "windows: dpkg-source -x failed:" >&2; cat "$dossier/sources.log" >&2; exit 1; }

chaine="$racine/cmake/Windows64.cmake"
# No SIMD in libjpeg (it needs nasm); zlib is MinGW's static one.
cmake -S "$sources/jpeg" -B "$sources/jpeg-build" -DCMAKE_TOOLCHAIN_FILE="$chaine" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefixe" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF >/dev/null
cmake --build "$sources/jpeg-build" --parallel "$(nproc)" --target install >/dev/null
# JUCE's loader includes jpegint.h, which the library's install leaves out. It also includes
# jpeglib.h inside a namespace of its own and names that namespace's "boolean", which jconfig.h
# declares only when <rpcndr.h> has not declared it at global scope: declare it always, as the
# type the library was built with (a second typedef of the same type is legal C and C++).
cp "$sources/jpeg/jpegint.h" "$prefixe/include/"
sed -i 's/^#ifndef __RPCNDR_H__.*$/#if 1/' "$prefixe/include/jconfig.h"
grep -q '^#if 1$' "$prefixe/include/jconfig.h" || { echo "windows: jconfig.h has no boolean guard to lift" >&2; exit 1; }

cmake -S "$sources/png" -B "$sources/png-build" -DCMAKE_TOOLCHAIN_FILE="$chaine" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefixe" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_USE_STATIC_LIBS=ON >/dev/null
cmake --build "$sources/png-build" --parallel "$(nproc)" --target install >/dev/null

rm -rf "$sources"
echo "$versions" > "$prefixe/versions"
echo "windows: built libjpeg and libpng for Windows ($versions)"
