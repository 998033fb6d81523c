#!/usr/bin/env bash
# Opens the plug-in's editor through the host stand-in in a real window, on a virtual X display
# with a window manager (JUCE cannot open a window on a bare one), and checks what the X server
# shows: the size of the plug-in's view and a few of its pixels.
#   FenetreHote.sh HOST BUNDLE FOLDER
set -euo pipefail
hote="$1" module="$2" dossier="$3"
mkdir -p "$dossier"
png="$dossier/fenetre.png" journal="$dossier/fenetre.log"
rm -f "$png"

statut=0
sortie=$(xvfb-run -a -s '-screen 0 1280x800x24' sh -c \
    'openbox >/dev/null 2>&1 & exec "$0" editor "$1" --seconds 2 --png "$2"' \
    "$hote" "$module" "$png" 2>"$journal") || statut=$?
echo "$sortie"
# The host side's own VST3 wrapper asserts about a call it receives off the message thread;
# everything else the programs print is shown.
grep -v "juce_VST3PluginFormat.cpp" "$journal" >&2 || true
[ "$statut" -eq 0 ] || { echo "the host ended with $statut" >&2; exit 1; }

grep -q "^editor window: 1040 x 680$" <<<"$sortie" || { echo "no 1040 x 680 editor" >&2; exit 1; }
taille=$(identify -format '%w x %h' "$png")
[ "$taille" = "1040 x 680" ] || { echo "the window on screen is $taille" >&2; exit 1; }

# Channels 0..255 of one pixel of the screenshot.
pixel() { convert "$png" -crop "1x1+$1+$2" -depth 8 -format '%[fx:int(255*r+0.5)] %[fx:int(255*g+0.5)] %[fx:int(255*b+0.5)]' info:; }
verifier() { # x y test-on-r-g-b description
    read -r r g b <<<"$(pixel "$1" "$2")"
    if ! (($3)); then
        echo "pixel ($1, $2) is $r $g $b: not $4" >&2
        exit 1
    fi
}
verifier 151 412 'r < 90 && g < 90 && b < 90' "the THRESHOLD knob's dark cap"
verifier 280 350 'r > 225 && g > 225 && b > 225' "the light controls panel"
verifier 936 30 'r > 200 && g > 200 && b > 200' "the AUTO button's light body"
echo "the editor opened at 1040 x 680 and closed cleanly"
