#include "Dessin.h"

#include <cmath>

namespace brivane::theme
{
// JUCE 7.0.5 has no FontOptions: these three are the only places a font is built.
juce::Font police (float hauteur, int style) { return juce::Font (hauteur, style); }

juce::Font policeTitre (float hauteur) { return juce::Font (hauteur, juce::Font::bold).withExtraKerningFactor (0.16f); }

juce::Font policeChiffres (float hauteur, int style)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), hauteur, style);
}

juce::Point<float> pointSurArc (juce::Point<float> centre, float angle, float rayon)
{
    return { centre.x + rayon * std::sin (angle), centre.y - rayon * std::cos (angle) };
}
} // namespace brivane::theme
