#pragma once

#include <juce_graphics/juce_graphics.h>

/** Bounds of an outline in its design units, the baseline at y = 0 and y growing downwards. */
struct Etendue
{
    float gauche; // from the design origin to the left edge
    float largeur;
    float dessus;  // reach above the baseline
    float dessous; // reach below the baseline
};

/** The text set in the font file's typeface, with letter spacing and scales chosen so that the
    outline's bounds (JUCE's, which hold the control points) are exactly the given extent.
    Above and below the baseline are scaled apart, so the baseline stays where the letters sit.
    Throws std::runtime_error when the font cannot be read or the text has no descent. */
juce::Path contourTexte (const juce::File& police, const juce::String& texte, Etendue etendue);

/** The path as SVG path data, coordinates to two decimals. */
juce::String donneesSvg (const juce::Path& chemin);
