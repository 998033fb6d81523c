#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace brivane::theme
{
/** One colour record of the editor: 45 colours addressed by index and the intensity that
    scales the translucent accents drawn through avecIntensite. */
struct Palette
{
    static constexpr int nombreCouleurs = 45;

    std::array<juce::Colour, nombreCouleurs> couleurs {}; // all transparent black until filled
    float intensite = 1.0f;

    const juce::Colour& operator[] (int i) const { return couleurs[(std::size_t) i]; }
    juce::Colour& operator[] (int i) { return couleurs[(std::size_t) i]; }
};

// Built while the module loads, the dark one first (the light one copies four of its entries),
// and never changed afterwards.
extern Palette sombre;
extern Palette clair;

/** The record in use: the dark one until the first editor window, the light one from then on. */
extern Palette* courante;

void creerPaletteSombre();
void creerPaletteClaire();

inline const Palette& paletteCourante() { return *courante; }

/** couleur's red, green and blue with the alpha min(alpha × the current intensity, 1); the
    colour's own alpha plays no part. */
juce::Colour avecIntensite (juce::Colour couleur, float alpha);
} // namespace brivane::theme
