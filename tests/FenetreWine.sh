#!/usr/bin/env bash
# Opens the Windows module's editor under Wine through the Windows host stand-in and checks what
# the X server shows, as a user meets it: the view at 1040 x 680 with its background, knobs and
# texts; a display that scrolls while nothing else moves; a tooltip under the pointer; a click
# that selects RMS; drags that move a knob's value and the threshold. Run by SousWine.sh ($WINE,
# a virtual display with a window manager).
#   FenetreWine.sh HOST.exe BUNDLE FOLDER
set -euo pipefail
hote="$1" module="$2" dossier="$3"
mkdir -p "$dossier"
sortie="$dossier/sortie.txt" journal="$dossier/journal.txt"
rm -f "$dossier"/*.png "$sortie" "$journal"

echecs=0
echec() {
    echo "FAIL: $*" >&2
    echecs=$((echecs + 1))
}

# Under Wine a pointer that rests on a widget when the window opens shows its tooltip: the
# pointer waits in the screen's corner, away from the window (at 40, 40, 1040 x 680).
xdotool mousemove 1270 790
# The run lasts until the checks are done (the file "fin"), two minutes at most.
arret="$dossier/fin"
rm -f "$arret"
"$WINE" "$hote" editor "$module" --seconds 120 --until-file "$arret" >"$sortie" 2>"$journal" &
pid=$!
fin() {
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
trap fin EXIT
vivant() { kill -0 "$pid" 2>/dev/null; }
attendre() { # seconds command...: true once the command succeeds, tried every 0.25 s
    local echeance=$((SECONDS + $1))
    shift
    while ((SECONDS < echeance)); do
        "$@" && return 0
        vivant || return 1
        sleep 0.25
    done
    "$@"
}
ouverte() { grep -q "^editor window:" "$sortie"; }
attendre 60 ouverte || { cat "$sortie" "$journal" >&2; echo "no editor window" >&2; exit 1; }
# Windows ends the host's lines with CR LF.
tr -d '\r' <"$sortie" | grep -q "^editor window: 1040 x 680$" || { cat "$sortie" >&2; echo "no 1040 x 680 editor" >&2; exit 1; }
fenetre=""
trouvee() { fenetre=$(xdotool search --onlyvisible --name '^Dormella$' | head -n 1) && [ -n "$fenetre" ]; }
attendre 20 trouvee || { echo "no window named Dormella on the display" >&2; exit 1; }

# The window's content as the X server shows it (tooltips, windows of their own, included).
# ImageMagick's import asks for a click on a window when the one named is gone: the host must be
# up, and a capture that hangs ends.
capturer() { vivant && timeout 20 import -window "$fenetre" "$dossier/$1.png"; }
# Channels 0..255 of one pixel of a screenshot.
pixel() { convert "$dossier/$1.png" -crop "1x1+$2+$3" -depth 8 -format '%[fx:int(255*r+0.5)] %[fx:int(255*g+0.5)] %[fx:int(255*b+0.5)]' info:; }
couleur() { # shot x y test-on-r-g-b
    local r g b
    # shellcheck disable=SC2034 # the test reads them
    read -r r g b <<<"$(pixel "$1" "$2" "$3")"
    (($4))
}
verifier() { # shot x y test-on-r-g-b description
    couleur "$@" || echec "$1: pixel ($2, $3) is $(pixel "$1" "$2" "$3"): not $5"
}
# The pixels that differ by more than a share (a percentage) between two shots within an area
# (WxH+X+Y), the rectangles given (x0,y0 x1,y1, inclusive) left out. A region repainted after a
# tooltip goes differs from the first paint by a few levels at its edges: a share of 15 % sees
# texts and boxes come and go, and not that. -1 when a shot is missing.
differents() { # share shot shot area [rectangle...]
    local flou="$1" a="$2" b="$3" zone="$4" masque=() n=-1 r
    shift 4
    for r in "$@"; do masque+=(-draw "rectangle $r"); done
    if convert "$dossier/$a.png" -fill black "${masque[@]}" -crop "$zone" +repage "$dossier/masque-a.png" \
        && convert "$dossier/$b.png" -fill black "${masque[@]}" -crop "$zone" +repage "$dossier/masque-b.png"; then
        n=$(compare -metric AE -fuzz "$flou" "$dossier/masque-a.png" "$dossier/masque-b.png" null: 2>&1) || [ $? -eq 1 ] || n=-1
    fi
    rm -f "$dossier/masque-a.png" "$dossier/masque-b.png"
    echo "$n"
}
# Of a text's box, the share of pixels darker (or lighter) than mid-grey: 0 when nothing is drawn.
encre() { # shot area dark|light
    local blanc
    blanc=$(convert "$dossier/$1.png" -crop "$2" +repage -colorspace gray -threshold 50% -format '%[fx:mean]' info:)
    if [ "$3" = dark ]; then awk -v m="$blanc" 'BEGIN { printf "%.3f", 1 - m }'; else echo "$blanc"; fi
}

vue="1040x680+0+0"
# What moves by itself while the demo track plays, in the view's pixels: the display (the
# waveform and the gain curve below it), the reduction meter at its right, and at the right of
# the legend row the gate's state pill, "réduction" and its readout (which follow the readout's
# width). Everything else stays as it was drawn.
affichage="61,91 942,278"
mobiles=("$affichage" "973,91 988,278" "760,66 1007,81")
# An empty spot of the view, with no tooltip: the pointer waits there between the steps.
repos() { xdotool mousemove --window "$fenetre" 520 655; }

# The first paint: the light controls panel and a knob's dark cap.
peinte() { capturer premier && couleur premier 280 350 'r > 225 && g > 225 && b > 225' && couleur premier 151 412 'r < 90 && g < 90 && b < 90'; }
attendre 30 peinte || echec "the view was never painted"
# The first shot after the first paint has reached the screen whole.
sleep 0.5
capturer premier || echec "no screenshot of the window"
taille=$(identify -format '%w x %h' "$dossier/premier.png")
[ "$taille" = "1040 x 680" ] || echec "the window on screen is $taille"

verifier premier 151 412 'r < 90 && g < 90 && b < 90' "the THRESHOLD knob's dark cap"
verifier premier 596 368 'r < 90 && g < 90 && b < 90' "the ATTACK knob's dark cap"
verifier premier 280 350 'r > 225 && g > 225 && b > 225' "the light controls panel"
verifier premier 936 30 'r > 200 && g > 200 && b > 200' "the AUTO button's light body"
verifier premier 700 30 'r < 70 && g < 70 && b < 70' "the dark header"
verifier premier 30 150 'r > 225 && g > 225 && b > 225' "the display's light card"
# Texts: each box holds some ink and much background.
while read -r zone teinte quoi; do
    part=$(encre premier "$zone" "$teinte")
    awk -v p="$part" 'BEGIN { exit !(p >= 0.05 && p <= 0.6) }' || echec "$quoi: $part of its box in ink"
done <<'TEXTES'
112x16+95+310 dark the panel's title THRESHOLD
52x12+570+318 dark the label ATTACK
100x22+100+487 dark the threshold's value
66x14+45+66 dark the legend "ce qui arrive"
384x16+155+22 light the header's line
TEXTES

# The display scrolls: a second later it differs, and nothing else does.
sleep 1
capturer second || echec "no second screenshot"
n=$(differents 0 premier second "$vue" "${mobiles[@]}")
[ "$n" -eq 0 ] || echec "a second later, $n pixels changed outside the display and its readouts"
n=$(differents 0 premier second 882x188+61+91)
# The display is 882 x 188 pixels; a second of the demo track moves most of its columns.
((n > 2000)) || echec "a second later, only $n pixels of the display changed: it does not scroll"

# Hover: the ATTACK knob's tooltip, a box wider than the knob's cell.
xdotool mousemove --window "$fenetre" 596 372
bulle() { capturer survol && (($(differents 15% second survol "$vue" "${mobiles[@]}" "538,316 654,431") > 2000)); }
attendre 6 bulle || echec "no tooltip over the ATTACK knob"
# Where there is no tip, the tooltip goes.
repos
partie() {
    local n
    capturer repos && n=$(differents 15% second repos "$vue" "${mobiles[@]}") && ((n >= 0 && n <= 20))
}
attendre 6 partie || echec "the tooltip stayed once the pointer left the knob"

# Click: RMS, the detection selector's right half, becomes the lit one.
verifier second 106 560 'r > 200 && g < 140 && b < 140' "PEAK lit before the click"
verifier second 180 560 'r > 200 && g > 200 && b > 200' "RMS unlit before the click"
xdotool mousemove --window "$fenetre" 195 567 click 1
repos
rms() { capturer clic && couleur clic 180 560 'r > 200 && g < 140 && b < 140' && couleur clic 106 560 'r > 200 && g > 200 && b > 200'; }
attendre 4 rms || echec "a click on RMS did not select it: PEAK $(pixel clic 106 560), RMS $(pixel clic 180 560)"

# Drags: the RANGE knob upwards, then the threshold line down; each moves its value's text.
glisser() { # x y dy
    local i
    xdotool mousemove --window "$fenetre" "$1" "$2" mousedown 1
    for ((i = 1; i <= 6; ++i)); do
        xdotool mousemove --window "$fenetre" "$1" $(($2 + $3 * i / 6))
        sleep 0.05
    done
    xdotool mouseup 1
    repos
}
glisser 362 368 -60
plage() { capturer plage && (($(differents 15% clic plage 117x18+304+403) > 50)); }
attendre 4 plage || echec "dragging the RANGE knob left its value as it was"
glisser 500 126 24
seuil() { capturer seuil && (($(differents 15% plage seuil 180x24+60+485) > 50)); }
attendre 4 seuil || echec "dragging the threshold line left the threshold's value as it was"

vivant || echec "the host's run ended before the checks did"
touch "$arret"
ferme() { ! vivant; }
attendre 30 ferme || echec "the host did not end its run within 30 s of being asked"
trap - EXIT
statut=0
wait "$pid" || statut=$?
tr -d '\r' <"$sortie"
# The host side's own VST3 wrapper asserts about a call it receives off the message thread.
grep -v "juce_VST3PluginFormat.cpp" "$journal" >&2 || true
[ "$statut" -eq 0 ] || echec "the host ended with $statut"
if ((echecs > 0)); then
    echo "$echecs checks failed; the screenshots are in $dossier" >&2
    exit 1
fi
echo "the editor opened under Wine at 1040 x 680, its display scrolled, and it answered the pointer"
