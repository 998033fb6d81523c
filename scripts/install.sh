#!/usr/bin/env bash
# Builds the Release module and installs Dormella.vst3 into the user's VST3 folder, then runs
# the host stand-in's demo on the installed module.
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
