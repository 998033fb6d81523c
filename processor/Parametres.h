#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** The parameter IDs in the processor's parameter order. */
inline constexpr std::array<const char*, 15> idsParametres {
    "seuil", "plage", "ratio", "attaque", "maintien", "relache", "hysteresis", "anticipation",
    "detection", "hpf", "lpf", "ecoute", "externe", "mix", "sortie"
};

/** The fifteen parameters, in the processor's parameter order. */
juce::AudioProcessorValueTreeState::ParameterLayout creerParametres();
