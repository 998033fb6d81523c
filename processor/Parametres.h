#pragma once

#include "FichesParametres.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The fifteen parameters, in the processor's parameter order. */
juce::AudioProcessorValueTreeState::ParameterLayout creerParametres();
