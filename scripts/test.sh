#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the tests; non-zero on any failure.
#   scripts/test.sh               the Windows build, the Release build and their tests (the
#                                 Windows module's under Wine)
#   scripts/test.sh --sanitizers  also the ThreadSanitizer and AddressSanitizer (with
#                                 UndefinedBehaviorSanitizer) builds and their runs
set -euo pipefail
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$racine/scripts/deps.sh"
"$racine/scripts/windows.sh"
"$racine/scripts/build.sh"
(cd "$racine/build/release" && ctest --output-on-failure --no-tests=error --parallel "$(nproc)")

if [ "${1:-}" = "--sanitizers" ]; then
    for s in thread address; do
        dossier="$racine/build/$s"
        cmake -S "$racine" -B "$dossier" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORMELLA_SANITISEUR=$s -DDORMELLA_BENCH=OFF >/dev/null
        cmake --build "$dossier" --parallel "$(nproc)"
        (cd "$dossier" && TSAN_OPTIONS="suppressions=$racine/tests/tsan.supp" \
            ctest --output-on-failure --no-tests=error --parallel "$(nproc)" --timeout 600)
    done
fi
