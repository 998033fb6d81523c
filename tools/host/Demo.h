#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** A built-in, deterministic demo track: bursts shaped like syllables over a -60 dBFS noise floor. */
struct PisteDemo
{
    juce::AudioBuffer<float> echantillons;
    double taux = 48000.0;
    std::vector<juce::Range<int>> salves; // where the bursts sound, in samples
};

PisteDemo creerPisteDemo();

/** RMS level in dBFS of the noise between the bursts (away from their edges), the audio read
    `decalage` samples later than the track's own time. */
double niveauEntreSalves (const PisteDemo& piste, const juce::AudioBuffer<float>& audio, int decalage);
