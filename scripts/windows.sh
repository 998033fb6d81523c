#!/usr/bin/env bash
# Compiles every source of the plug-in for 64-bit Windows with MinGW-w64, syntax only: the
# project's own files and the patched VST3 wrapper, each with the definitions and include paths
# that CMake gives it in the Release build (build/release/compile_commands.json). Fails on an
# error, or on a warning in a project file. Nothing is linked (see the README).
set -euo pipefail
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dossier="$racine/build/release"
compilateur=x86_64-w64-mingw32-g++-posix
command -v "$compilateur" >/dev/null || { echo "windows: $compilateur is missing (scripts/deps.sh installs it)" >&2; exit 1; }

# The configure step writes the compile database and the patched wrapper; the editor includes
# the header that the resources' target generates.
"$racine/scripts/build.sh" DormellaRessources >/dev/null

reponses="$dossier/windows"
cmake -DBUILD="$dossier" -DRACINE="$racine" -DSORTIE="$reponses" -P "$racine/scripts/windows.cmake" >/dev/null

export compilateur
echecs=0
find "$reponses" -name '*.rsp' -print0 | xargs -0 -P "$(nproc)" -n 1 sh -c \
    '"$compilateur" "@$1" >"$1.log" 2>&1 || { echo "windows: $(tail -n 1 "$1") does not compile:"; cat "$1.log"; exit 1; }' sh \
    || echecs=1
[ "$echecs" -eq 0 ] || exit 1
echo "windows: the $(find "$reponses" -name '*.rsp' | wc -l) sources of the plug-in compile for x86_64-w64-mingw32"
