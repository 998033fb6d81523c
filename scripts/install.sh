#!/usr/bin/env bash
# Builds the Release module and installs Dormella.vst3 into the user's VST3 folder, runs the host
# stand-in's demo on the installed module, then builds the 64-bit Windows bundle.
set -euo pipefail
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$racine/scripts/deps.sh"
"$racine/scripts/build.sh" Dormella_VST3 DormellaHote

module="$racine/build/release/Dormella_artefacts/Release/VST3/Dormella.vst3"
dossier="$HOME/.vst3"
mkdir -p "$dossier"
rm -rf "$dossier/Dormella.vst3"
cp -R "$module" "$dossier/"
echo "Dormella.vst3 installed in $dossier/Dormella.vst3"

hote="$racine/build/release/tools/host/DormellaHote_artefacts/Release/dormella-host"
"$hote" demo "$dossier/Dormella.vst3" --out "$racine/build/demo"
echo "The host stand-in is $hote (run it without arguments for its commands)."

"$racine/scripts/windows.sh" >/dev/null
windows="$racine/build/windows/Dormella_artefacts/Release/VST3/Dormella.vst3"
echo "The 64-bit Windows bundle is $windows: on Windows, copy the Dormella.vst3 folder into"
echo "C:\Program Files\Common Files\VST3, where Windows hosts look for VST3 plug-ins."
