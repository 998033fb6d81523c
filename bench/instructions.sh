#!/usr/bin/env bash
# Instructions per stereo frame of the engine's default case, counted by callgrind:
# (long run - short run) / frames between them. Needs valgrind.
set -euo pipefail
outil="${1:-build/release/bench/porte_instructions}"
compter() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$outil" "$1" 2>&1 |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
court=$(compter 200)
long=$(compter 2200)
echo "instructions per stereo frame: $(( (long - court) / (2000 * 512) ))"
