#!/usr/bin/env bash
# Builds the 64-bit Windows module and the stand-ins for Windows into build/windows, a second tree
# of the same project made with Debian's MinGW-w64 (cmake/Windows64.cmake): the bundle
# Dormella.vst3/Contents/x86_64-win/Dormella.vst3, dormella-host.exe and dormella-leader.exe.
# libjpeg and libpng come from Debian's source packages (scripts/bibliotheques-windows.sh).
set -euo pipefail
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dossier="$racine/build/windows"
for outil in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres dpkg-source; do
    command -v "$outil" >/dev/null || { echo "windows: $outil is missing (scripts/deps.sh installs it)" >&2; exit 1; }
done

"$racine/scripts/bibliotheques-windows.sh" "$dossier/bibliotheques"

cmake -S "$racine" -B "$dossier" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$racine/cmake/Windows64.cmake" \
    -DDORMELLA_WINDOWS_DEPENDANCES="$dossier/bibliotheques/prefixe" \
    -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
    -DDORMELLA_TESTS=OFF -DDORMELLA_BENCH=OFF >/dev/null
cmake --build "$dossier" --parallel "$(nproc)" --target Dormella_VST3 DormellaHote dormella-leader

echo "windows: $dossier/Dormella_artefacts/Release/VST3/Dormella.vst3"
