#pragma once

#include "FichesParametres.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The fifteen parameters, in the processor's parameter order. */
juce::AudioProcessorValueTreeState::ParameterLayout creerParametres();

/** Sets a parameter from a real value, clamped to its range and brought onto its step, as one
    host gesture (begin, set, end). A NaN changes nothing; an infinity clamps. */
void reglerParGeste (juce::RangedAudioParameter& parametre, float valeur);

/** A real value that is a number, clamped to the parameter's range, brought onto its step and
    normalised. */
float versNormalise (const juce::RangedAudioParameter& parametre, float valeur);

/** The same from a normalised value, clamped to [0, 1]. */
void reglerNormaliseParGeste (juce::RangedAudioParameter& parametre, float valeur);
