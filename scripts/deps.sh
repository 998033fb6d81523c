#!/usr/bin/env bash
# Installs the Debian packages the build needs; does nothing when all are present.
set -euo pipefail

paquets=(
    build-essential cmake pkg-config ccache clang-format
    juce-modules-source juce-modules-source-data
    libfreetype-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libxext-dev libxrender-dev libxcomposite-dev libasound2-dev libgl-dev
    libflac-dev libvorbis-dev
    libgtest-dev libbenchmark-dev
    fonts-dejavu-core
    xvfb xauth openbox imagemagick xdotool
    zam-plugins
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev wine64
)

manquants=()
for p in "${paquets[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || manquants+=("$p")
done
[ ${#manquants[@]} -eq 0 ] && exit 0

sudo_=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "deps: root or sudo is needed to install: ${manquants[*]}" >&2; exit 1; }
    sudo_="sudo"
fi

echo "deps: installing ${manquants[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# A fresh machine may still be running its own apt at boot: wait for the lock.
$sudo_ apt-get -o DPkg::Lock::Timeout=600 update -q
$sudo_ apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${manquants[@]}"
