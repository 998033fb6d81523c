#!/usr/bin/env bash
# Opens the plug-in's editor through the host stand-in at the largest content scale its view
# takes (the bound in the VST3 wrapper's patch), on a virtual X display large enough to show it
# whole, while the demo track scrolls the display. Once the window is up, the host's message loop
# must not spend most of its time in turns over 100 ms, as it did where each frame held it for
# about 250 ms; the view must have painted at that scale.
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
# A loaded machine stretches a few turns (a healthy run on one core beside three busy loops spent
# 0.4 s of 12 s in turns over 100 ms); frames too dear to draw stretch nearly all of them (9.9 s
# of 10.4 s on two cores, though none took 300 ms). Times below in tenths of a second.
read -r duree dixieme tour lents lentsS lentsD < <(sed -n 's/^message loop after the first 2 s: [0-9]* turns in \([0-9]*\)\.\([0-9]\) s, the longest \([0-9]*\) ms, \([0-9]*\) over 100 ms taking \([0-9]*\)\.\([0-9]\) s$/\1 \2 \3 \4 \5 \6/p' <<<"$sortie")
[ -n "${lentsD:-}" ] || { echo "the host reported no turns of its message loop" >&2; exit 1; }
if ((duree < 8)); then
    echo "at scale $echelle the host's message loop turned for only $duree s once the window was up" >&2
    exit 1
fi
total=$((10#$duree * 10 + dixieme)) lentes=$((10#$lentsS * 10 + lentsD))
if ((2 * lentes > total)); then
    echo "at scale $echelle the host's message loop spent $lentsS.$lentsD s of $duree.$dixieme s in $lents turns over 100 ms (the longest $tour ms)" >&2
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
echo "at scale $echelle the message loop spent $lentsS.$lentsD s of $duree.$dixieme s in turns over 100 ms (the longest $tour ms)"
