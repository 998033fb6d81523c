#!/usr/bin/env bash
# Runs a command with Wine set up for it: Debian's wine64 in a prefix of the project's own
# (made on first use), on a virtual X display with a window manager. Wine needs a display even
# for programs without windows: without one it loads no window driver, and the messages a JUCE
# program posts (timers, asynchronous calls) never run. The command finds Wine in $WINE.
#   SousWine.sh PREFIX COMMAND [ARGUMENTS...]
set -euo pipefail
prefixe="$1"
shift
export WINEPREFIX="$prefixe" WINEDEBUG=-all WINE=/usr/lib/wine/wine64 WINEDLLOVERRIDES="mscoree,mshtml="
[ -x "$WINE" ] || { echo "wine: $WINE is missing (scripts/deps.sh installs wine64)" >&2; exit 1; }

if [ ! -f "$prefixe/system.reg" ]; then
    mkdir -p "$prefixe"
    "$WINE" wineboot -i >/dev/null 2>&1
    /usr/lib/wine/wineserver -w
fi

statut=0
xvfb-run -a -s '-screen 0 1280x800x24' sh -c 'openbox >/dev/null 2>&1 & sleep 1; "$@"' sh "$@" || statut=$?
/usr/lib/wine/wineserver -k 2>/dev/null || true
exit "$statut"
