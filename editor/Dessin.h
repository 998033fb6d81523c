#pragma once

#include "TexteUtf8.h"

#include <juce_graphics/juce_graphics.h>

// The fonts and small conversions every drawing of the editor shares.
namespace brivane::theme
{
/** The default typeface; style is juce::Font::plain or juce::Font::bold. */
juce::Font police (float hauteur, int style);

/** The capital titles: the default typeface, bold, with an extra kerning factor of 0.16. */
juce::Font policeTitre (float hauteur);

/** The default monospaced typeface. */
juce::Font policeChiffres (float hauteur, int style);

/** The point at angle (radians clockwise from 12 o'clock) and radius from centre. */
juce::Point<float> pointSurArc (juce::Point<float> centre, float angle, float rayon);
} // namespace brivane::theme
