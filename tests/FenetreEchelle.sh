#!/usr/bin/env bash
# Opens the plug-in's editor through the host stand-in at the largest content scale its view
# takes (the bound in the VST3 wrapper's patch), on a virtual X display large enough to show it
# whole, while the demo track scrolls the display. Once the window is up, no turn of the host's
# message loop may take over 250 ms; the view must have painted at that scale.
#   FenetreEchelle.sh HOST BUNDLE PATCH FOLDER
set -euo pipefail
hote="$1" module="$2" correctif="$3" dossier="$4"
mkdir -p "$dossier"
png="$dossier/echelle.png" journal="$dossier/echelle.log"
rm -f "$png"

# A whole number of pixels per pixel, as "maxScaleFactor = 4.0f" in the patch.
echelle=$(sed -n 's/.*maxScaleFactor = \([0-9]*\)\.0f.*/\1/p' "$correctif")
[[ "$echelle" =~ ^[1-9][0-9]*$ ]] || { echo "no whole largest scale in $correctif: '$echelle'" >&2; exit 1; }
largeur=$((1040 * echelle)) hauteur=$((680 * echelle))

statut=0
sortie=$(xvfb-run -a -s "-screen 0 $((largeur + 200))x$((hauteur + 200))x24" sh -c \
    'openbox >/dev/null 2>&1 & exec "$0" editor "$1" --seconds 15 --scale "$2" --png "$3"' \
    "$hote" "$module" "$echelle" "$png" 2>"$journal") || statut=$?
echo "$sortie"
grep -v "juce_VST3PluginFormat.cpp" "$journal" >&2 || true
[ "$statut" -eq 0 ] || { echo "the host ended with $statut" >&2; exit 1; }

grep -q "^editor window: $largeur x $hauteur$" <<<"$sortie" || { echo "no $largeur x $hauteur editor" >&2; exit 1; }
# The window opens in the loop's first turns, however long they take; the host counts the turns
# that begin after the first 2 s. A window still opening after most of the run fails too.
read -r duree tour < <(sed -n 's/^message loop after the first 2 s: [0-9]* turns in \([0-9]*\)\.[0-9] s, the longest \([0-9]*\) ms.*/\1 \2/p' <<<"$sortie")
[ -n "${tour:-}" ] || { echo "the host reported no turns of its message loop" >&2; exit 1; }
if ((duree < 8)); then
    echo "at scale $echelle the host's message loop turned for only $duree s once the window was up" >&2
    exit 1
fi
if ((tour > 250)); then
    echo "at scale $echelle a turn of the host's message loop took $tour ms" >&2
    exit 1
fi

# What the window shows, at the pixels the scale-1 test reads, scaled: one per area.
pixel() { convert "$png" -crop "1x1+$1+$2" -depth 8 -format '%[fx:int(255*r+0.5)] %[fx:int(255*g+0.5)] %[fx:int(255*b+0.5)]' info:; }
verifier() { # x y test-on-r-g-b description, x and y at scale 1
    read -r r g b <<<"$(pixel $(($1 * echelle + echelle / 2)) $(($2 * echelle + echelle / 2)))"
    if ! (($3)); then
        echo "pixel ($1, $2) at scale $echelle is $r $g $b: not $4" >&2
        exit 1
    fi
}
verifier 151 412 'r < 90 && g < 90 && b < 90' "the THRESHOLD knob's dark cap"
verifier 280 350 'r > 225 && g > 225 && b > 225' "the light controls panel"
verifier 936 30 'r > 200 && g > 200 && b > 200' "the AUTO button's light body"
echo "at scale $echelle the window kept every turn of the message loop within 250 ms (longest $tour ms)"
