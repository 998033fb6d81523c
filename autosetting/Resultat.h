#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace brivane::autoreglage
{
/** (parameter ID, real value in the parameter's own unit) pairs, applied in order. */
using Valeurs = std::vector<std::pair<juce::String, float>>;

/** What an analysis answers: values to set with a status message, or the reason it failed. */
struct Resultat
{
    Valeurs valeurs;
    juce::String message;
    juce::String erreur; // empty on success; shown as "Auto : " + erreur + "."
};
} // namespace brivane::autoreglage
