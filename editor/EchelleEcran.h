#pragma once

#include "processor/FichesParametres.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

/** The display's vertical scale, shared by its drawing and its hit-testing. */
namespace brivane::ecran
{
inline constexpr auto& ficheSeuil = ficheParametre ("seuil");

// The plot's dB scale is the threshold's range: every threshold has its line, and a drag reaches
// every threshold.
inline constexpr auto basEchelleDb = (float) ficheSeuil.min;  // on the centre line
inline constexpr auto hautEchelleDb = (float) ficheSeuil.max; // at the plot's edges
inline constexpr auto etendueDb = hautEchelleDb - basEchelleDb;

/** A level's share of the half-height: 0 dBFS reaches the edge, the scale's bottom and below the
    centre. */
inline float fractionNiveau (float v)
{
    if (! (v > 0.0001f))
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (20.0f * std::log10 (v) - basEchelleDb) / etendueDb);
}

inline float fractionSeuil (float db) { return juce::jlimit (0.0f, 1.0f, (db - basEchelleDb) / etendueDb); }

inline float demiHauteur (const juce::Rectangle<float>& onde) { return onde.getHeight() / 2.0f; }

inline float centreOnde (const juce::Rectangle<float>& onde) { return onde.getY() + demiHauteur (onde); }

/** The upper line of a threshold in dB; the lower one is its mirror about the centre. */
inline float yHaut (const juce::Rectangle<float>& onde, float db)
{
    return centreOnde (onde) - demiHauteur (onde) * fractionSeuil (db);
}
} // namespace brivane::ecran
