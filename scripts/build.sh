#!/usr/bin/env bash
# Configures and builds the project (Release) into build/release; extra arguments name targets.
# The tests it builds run the Windows module of build/windows (scripts/windows.sh) beside it.
set -euo pipefail
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
construction="$racine/build/release"

cmake -S "$racine" -B "$construction" -DCMAKE_BUILD_TYPE=Release -DDORMELLA_WINDOWS="$racine/build/windows" >/dev/null
if [ $# -gt 0 ]; then
    for cible in "$@"; do
        cmake --build "$construction" --parallel "$(nproc)" --target "$cible"
    done
else
    cmake --build "$construction" --parallel "$(nproc)"
fi
