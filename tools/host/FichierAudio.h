#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>

struct FichierAudio
{
    juce::AudioBuffer<float> echantillons;
    double taux = 0.0;
};

/** Reads a WAV (or any format JUCE reads) whole. Throws Erreur. */
FichierAudio lireAudio (const std::string& chemin);

/** Writes 32-bit float WAV through a temporary file, so that a failed write leaves no
    partial file under the final name. Throws Erreur. */
void ecrireAudio (const std::string& chemin, const juce::AudioBuffer<float>& echantillons, double taux);
