#!/usr/bin/env bash
# Opens the Windows module's view under Wine as a host that never sends a content scale
# (dormella-host.exe view) on screens of several densities, the prefix's LogPixels: JUCE's view
# then takes its scale from the window's monitor, which must stay within the bounds of the VST3
# wrapper's patch (a 500 % screen would otherwise make the view five times as large, and
# painting it would stall the host). Run by SousWine.sh in a prefix of its own, whose density it
# changes.
#   EchelleWine.sh HOST.exe BUNDLE PATCH
set -euo pipefail
hote="$1" module="$2" correctif="$3"

# The bounds as the patch writes them, "minScaleFactor = 0.25f, maxScaleFactor = 4.0f".
minimum=$(sed -n 's/.*minScaleFactor = \([0-9.]*\)f.*/\1/p' "$correctif")
maximum=$(sed -n 's/.*maxScaleFactor = \([0-9.]*\)f.*/\1/p' "$correctif")
[[ "$minimum" =~ ^[0-9.]+$ && "$maximum" =~ ^[0-9.]+$ ]] || {
    echo "no scale bounds in $correctif: '$minimum' '$maximum'" >&2
    exit 1
}

echecs=0
# Density (96 is 100 %) and what it shows: the path runs at all, and the view stays in bounds.
while read -r dpi quoi; do
    for cle in 'HKCU\Control Panel\Desktop' 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
        "$WINE" reg add "$cle" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
    done
    attendu=$(awk -v d="$dpi" -v min="$minimum" -v max="$maximum" 'BEGIN {
        e = d / 96; if (e < min) e = min; if (e > max) e = max
        printf "%d x %d", int(1040 * e + 0.5), int(680 * e + 0.5) }')
    # Windows ends the host's lines with CR LF.
    sortie=$("$WINE" "$hote" view "$module" --seconds 1.5 2>&1 | tr -d '\r') || true
    ouverte=$(sed -n 's/^view attached: //p' <<<"$sortie")
    apres=$(sed -n 's/^view after [0-9.]* s: //p' <<<"$sortie")
    if [ "$ouverte" = "$attendu" ] && [ "$apres" = "$attendu" ]; then
        echo "$dpi dpi ($quoi): $attendu"
    else
        echo "FAIL: at $dpi dpi ($quoi) the view is ${ouverte:-?} attached and ${apres:-?} after, not $attendu" >&2
        echo "$sortie" >&2
        echecs=$((echecs + 1))
    fi
done <<'CAS'
96 100 %, the scale 1
192 200 %, the scale taken from the monitor
480 500 %, bounded above
12 12.5 %, bounded below
CAS
((echecs == 0))
