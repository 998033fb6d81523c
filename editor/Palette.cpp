/*
 * Holds the two colour records and the pointer to the one in use, and fills both from hex tables
 * while the module loads. Each table gives one value per index, and its zeros are placeholders
 * that the builders overwrite with colours derived from a base red, black or white. The light
 * builder copies indexes 24 to 27 from the dark record, so the dark one must be built first, which
 * the comma expression below ensures. avecIntensite reads the record in use for its intensity.
 */
#include "Palette.h"

namespace brivane::theme
{
Palette sombre;
Palette clair;
// Widgets read through this pointer via paletteCourante, so switching records is one pointer
// assignment.
Palette* courante = &sombre;

namespace
{
const juce::Colour rougeBase { 0xffd3202b };
const juce::Colour rougeProfond { 0xff4a1015 };
const juce::Colour blanc { 0xffffffff };
const juce::Colour noir { 0xff000000 };

void remplir (Palette& p, const std::array<juce::uint32, Palette::nombreCouleurs>& valeurs)
{
    // The table's size is fixed at nombreCouleurs by its type, so every index is written.
    for (int i = 0; i < Palette::nombreCouleurs; ++i)
        p[i] = juce::Colour (valeurs[(std::size_t) i]);
}
} // namespace

void creerPaletteSombre()
{
    // Zero marks the entries derived below.
    remplir (sombre, { 0xff0f1012, 0xff18191c, 0xff18191c, 0xff26282c, 0xff36383d, 0xffeeeff1, 0xffc5c8cd, 0x8ceeeff1,
                       0xff22c55e, 0xfff59e0b, 0xff1e2024, 0xff111214, 0xff15161a, 0xff08090a, 0x15ffffff, 0x2cffffff,
                       0xff8d9097, 0xff26282c, 0xfff3f4f6, 0xffd8e2ff, 0xffff8f86, 0xffff3d3d, 0,          0xffff3d3d,
                       0xffff8f86, 0,          0xff1a0507, 0xffcf1d27, 0x8ceeeff1, 0,          0,          0,
                       0,          0xffcf1d27, 0,          0xff2c2d31, 0,          0,          0,          0,
                       0,          0,          0xffff8f86, 0,          0xff18191c });
    // Index 22 has no Teinte name; 25 is the accent gradient's end and 43 the logo's.
    sombre[22] = sombre[25] = sombre[43] = rougeBase;
    sombre[34] = rougeProfond;
    sombre[29] = rougeProfond.withAlpha ((juce::uint8) 0xf0);
    sombre[31] = rougeProfond.withAlpha ((juce::uint8) 0xe6);
    sombre[30] = rougeProfond.brighter (0.5f);
    sombre[32] = rougeProfond.brighter (0.6f);
    sombre[36] = noir.withAlpha ((juce::uint8) 0x73);
    sombre[38] = noir.withAlpha ((juce::uint8) 0x8c);
    sombre[39] = noir.withAlpha ((juce::uint8) 0x73);
    sombre[37] = blanc.withAlpha ((juce::uint8) 0x0f);
    sombre[40] = blanc.withAlpha ((juce::uint8) 0x0d);
    sombre[41] = blanc;
    sombre.intensite = 1.0f;
}

void creerPaletteClaire()
{
    remplir (clair, { 0xfff4f3f8, 0xffeceaf2, 0xffffffff, 0xffdddbe6, 0xffcbc8d8, 0xff17151f, 0xff4b485e, 0xff6d6a80,
                      0xff177a43, 0xffb45309, 0xffffffff, 0xfffaf9fc, 0xffffffff, 0xfff8f7fb, 0x1a17151f, 0x3317151f,
                      0xff8d8a9e, 0xffe3e1ea, 0xff17151f, 0xff3b5bdb, 0xffb91c1c, 0xffdc2626, 0xff991b1b, 0xffb91c1c,
                      0,          0,          0,          0,          0xff4b485e, 0xf7fdecec, 0xffe8a7aa, 0xe6f6c9cb,
                      0xfff0b3b6, 0xffdc2626, 0xff991b1b, 0xffc9c6d4, 0,          0,          0,          0,
                      0,          0xff17151f, 0,          0,          0xffffffff });
    // Gradient start and end, text over it and the open pill are shared with the dark record.
    for (int i = 24; i <= 27; ++i)
        clair[i] = sombre[i];
    clair[42] = rougeBase;
    clair[43] = rougeBase.darker (0.6f);
    clair[36] = noir.withAlpha ((juce::uint8) 0x38);
    clair[38] = noir.withAlpha ((juce::uint8) 0x1a);
    clair[39] = noir.withAlpha ((juce::uint8) 0x14);
    clair[37] = clair[40] = blanc.withAlpha ((juce::uint8) 0xe6);
    clair.intensite = 2.25f;
}

namespace
{
// Defined after both records in this file, so it runs after their construction and before
// any code of the plug-in can open a window.
[[maybe_unused]] const bool palettesCreees = (creerPaletteSombre(), creerPaletteClaire(), true);
} // namespace

juce::Colour avecIntensite (juce::Colour couleur, float alpha)
{
    // The alpha is scaled by the record in use, not by the colour's own alpha: 0.2 under the light
    // record's 2.25 gives 0.45, or 115 out of 255.
    const auto a = juce::jmin (alpha * paletteCourante().intensite, 1.0f);
    // Both ends are mapped outright so rounding only sees the open range; a zero or negative
    // product gives 0.
    const auto octet = a <= 0.0f ? 0 : a >= 1.0f ? 255 : juce::roundToInt (a * 255.0f);
    return couleur.withAlpha ((juce::uint8) octet);
}
} // namespace brivane::theme
