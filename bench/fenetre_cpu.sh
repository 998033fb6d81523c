#!/usr/bin/env bash
# CPU share of one core that the open editor window costs the host process: the demo track plays
# in real time through dormella-host, once with the window and once without, on a virtual X
# display with a window manager. Each run's CPU time (utime + stime from /proc) is read over a
# span that starts after the window is up, so that loading and the first paints do not count.
# The two kinds of run alternate, so that a change of load on the machine falls on both.
#   bench/fenetre_cpu.sh [host] [bundle] [seconds] [pairs]
set -euo pipefail
hote="${1:-build/release/tools/host/DormellaHote_artefacts/Release/dormella-host}"
module="${2:-build/release/Dormella_artefacts/Release/VST3/Dormella.vst3}"
duree="${3:-20}"
paires="${4:-2}"
attente=4

# Run inside the virtual display: CPU percent of one core of the host over the span.
mesurer() { # extra-arguments
    xvfb-run -a -s '-screen 0 1280x800x24' bash -c '
        openbox >/dev/null 2>&1 &
        "$0" editor "$1" --seconds "$(($2 + $3 + 2))" $4 >/dev/null 2>&1 &
        pid=$!
        temps() { awk "{ print \$14 + \$15 }" "/proc/$pid/stat"; }
        sleep "$2"; a=$(temps)
        sleep "$3"; b=$(temps)
        wait "$pid"
        awk -v a="$a" -v b="$b" -v s="$3" -v hz="$(getconf CLK_TCK)" "BEGIN { printf \"%.1f\", 100 * (b - a) / hz / s }"
    ' "$hote" "$module" "$attente" "$duree" "$1"
}

avec=() sans=()
for ((i = 0; i < paires; i++)); do
    avec+=("$(mesurer "")")
    sans+=("$(mesurer "--no-window")")
done
moyenne() { printf '%s\n' "$@" | awk '{ s += $1 } END { printf "%.1f", s / NR }'; }
echo "with the window:    ${avec[*]} (mean $(moyenne "${avec[@]}")) % of one core"
echo "without the window: ${sans[*]} (mean $(moyenne "${sans[@]}")) % of one core"
awk -v a="$(moyenne "${avec[@]}")" -v s="$(moyenne "${sans[@]}")" \
    'BEGIN { printf "the window costs:   %.1f %% of one core\n", a - s }'
