#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the tests; non-zero on any failure.
set -euo pipefail
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$racine/scripts/deps.sh"
"$racine/scripts/build.sh"
cd "$racine/build/release"
ctest --output-on-failure --no-tests=error --parallel "$(nproc)"
