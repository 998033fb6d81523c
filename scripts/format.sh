#!/usr/bin/env bash
# Lays out the project's C++ files by .clang-format (Debian's clang-format 14).
#   scripts/format.sh           rewrites the files that need it
#   scripts/format.sh --check   changes nothing; fails with the list of files to format
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

mapfile -t fichiers < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" != "--check" ]; then
    clang-format -i "${fichiers[@]}"
    exit 0
fi

a_formater=()
for f in "${fichiers[@]}"; do
    clang-format --dry-run --Werror "$f" > /dev/null 2>&1 || a_formater+=("$f")
done
if [ ${#a_formater[@]} -gt 0 ]; then
    echo "format: ${#a_formater[@]} file(s) to lay out with scripts/format.sh:" >&2
    printf '  %s\n' "${a_formater[@]}" >&2
    exit 1
fi
echo "format: the ${#fichiers[@]} C++ files are laid out"
