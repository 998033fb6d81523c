#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brivane::logo
{
/** The logo's outlines in their design units, y growing downwards. */
struct Chemins
{
    juce::Path barres;        // the icon's five bars and four dots, in icon units
    juce::Path barresCourtes; // the icon's four short bars above the dots, in icon units
    juce::Path marque;        // the wordmark, in wordmark units, its baseline at y = 0
};

/** The three outlines: parsed from their SVG path data on the first call, from whichever
    thread, and kept until the module unloads. */
const Chemins& cheminsLogo();

/** Fills the icon's bars, placed by transformation, with a linear gradient from degradeDe at
    the bottom-left to degradeA at the top-right of both sets of bars: the main bars at opacite,
    the short bars at 0.38 × opacite, each at most 1. Leaves g's fill set to the gradient. */
void dessinerIcone (juce::Graphics& g, juce::AffineTransform transformation, float opacite, juce::Colour degradeDe,
                    juce::Colour degradeA);

/** Draws the icon and, on its right, the wordmark in texte with its alpha scaled by opacite
    (at most opaque). hauteur is in pixels (80 icon units span 1.5 × hauteur); the icon's point
    (4.5, 50), on its left edge, lands on origine and the wordmark's baseline hauteur / 2 below
    it. Returns the rectangle the logo covers, which reaches at least 0.75 × hauteur above and
    below origine. Leaves g's fill set to the wordmark's colour. */
juce::Rectangle<float> dessinerLogo (juce::Graphics& g, juce::Point<float> origine, float hauteur, juce::Colour texte,
                                     float opacite, juce::Colour degradeDe, juce::Colour degradeA);
} // namespace brivane::logo
