#!/usr/bin/env bash
# Instructions per frame of each measured case, counted by callgrind inside the engine's call
# (Porte::traiter) and inside the plug-in's whole processBlock, disarmed and with both
# automatic settings listening: (long run - short run) / frames between them. Needs valgrind.
#   bench/instructions.sh [tool] [case ...]     (all cases when none is named)
set -euo pipefail
outil="${1:-build/release/bench/porte_instructions}"
shift || true
cas=("$@")
[ ${#cas[@]} -gt 0 ] || cas=(defaut salves mono ferme rms cle ecoute mix50 lpf expanseur glissement)

court=48
long=528
compter() { # calls case path function
    valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect="$4" "$outil" "$1" "$2" "$3" 2>&1 |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
par_trame() { # case path function
    local a b
    a=$(compter $court "$1" "$2" "$3")
    b=$(compter $long "$1" "$2" "$3")
    echo $(( (b - a) / ((long - court) * 512) ))
}

printf '%-12s %8s %8s %8s\n' "case" "engine" "block" "armed"
for c in "${cas[@]}"; do
    printf '%-12s %8s %8s %8s\n' "$c" "$(par_trame "$c" porte 'Porte::traiter*')" \
        "$(par_trame "$c" bloc 'GateProcessor::processBlock(*')" "$(par_trame "$c" arme 'GateProcessor::processBlock(*')"
done
