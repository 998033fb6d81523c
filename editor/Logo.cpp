#include "editor/Logo.h"

#include "editor/assets/ContourMarque.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivane::logo
{
namespace
{
struct Barre
{
    int colonne;
    float haut; // top line, in icon units
};

// The mark's bar tops: a level that rises to the middle column and falls away, the outer
// columns' short bars (drawn fainter) trailing it off.
constexpr Barre barresPrincipales[] = { { 2, 33.5f }, { 3, 21.5f }, { 4, 15.5f }, { 5, 27.5f }, { 6, 39.5f } };
constexpr Barre barresCourtes[] = { { 0, 59.5f }, { 1, 45.5f }, { 7, 51.5f }, { 8, 63.5f } };

constexpr float basBarres = 86.5f; // where the main bars end and the dots sit
constexpr float basCourtes = 76.5f;
constexpr float largeurBarre = 7.0f;

float gaucheColonne (int colonne) { return 4.5f + 10.5f * (float) colonne; }

/** A bar from its top line to its bottom line, closed by half circles above and below; a dot
    when the two lines coincide. */
juce::String capsule (int colonne, float haut, float bas)
{
    const auto x = gaucheColonne (colonne);
    const auto r = largeurBarre / 2.0f;
    const auto point = [] (float px, float py) { return juce::String (px) + " " + juce::String (py) + " "; };
    const auto arc = "A " + juce::String (r) + " " + juce::String (r) + " 0 0 1 ";
    // Each half circle as two quarter arcs through its outermost point: JUCE flattens an arc
    // in 0.05 rad steps from its start and would miss that point.
    return "M " + point (x, haut) + arc + point (x + r, haut - r) + arc + point (x + largeurBarre, haut) + "L "
           + point (x + largeurBarre, bas) + arc + point (x + r, bas + r) + arc + point (x, bas) + "Z ";
}

Chemins construire()
{
    juce::String barres, courtes;
    for (const auto& b : barresPrincipales)
        barres << capsule (b.colonne, b.haut, basBarres);
    for (const auto& b : barresCourtes)
    {
        barres << capsule (b.colonne, basBarres, basBarres);
        courtes << capsule (b.colonne, b.haut, basCourtes);
    }
    return { juce::Drawable::parseSVGPath (barres), juce::Drawable::parseSVGPath (courtes),
             juce::Drawable::parseSVGPath (contourMarque) };
}

void remplir (juce::Graphics& g, const juce::Path& chemin)
{
    if (! g.isClipEmpty() && ! chemin.isEmpty())
        g.fillPath (chemin);
}

/** alpha × opacite to the nearest integer, halves to even, within 0..255. */
juce::uint8 alphaAttenue (juce::uint8 alpha, float opacite)
{
    const double a = (double) alpha * (double) opacite;
    if (! (a > 0.0))
        return 0;
    // Capped before rounding: roundToInt wraps past the int range.
    return (juce::uint8) (a >= 255.0 ? 255 : juce::roundToInt (a));
}
} // namespace

const Chemins& cheminsLogo()
{
    static const Chemins chemins = construire();
    return chemins;
}

void dessinerIcone (juce::Graphics& g, juce::AffineTransform transformation, float opacite, juce::Colour degradeDe,
                    juce::Colour degradeA)
{
    auto barres = cheminsLogo().barres;
    auto courtes = cheminsLogo().barresCourtes;
    barres.applyTransform (transformation);
    courtes.applyTransform (transformation);

    const auto boite = barres.getBounds().getUnion (courtes.getBounds());
    const juce::ColourGradient degrade (degradeDe, boite.getBottomLeft(), degradeA, boite.getTopRight(), false);
    // JUCE draws an opacity above 1 as 1, but asserts on it.
    const auto opaciteBornee = [] (float o) { return juce::jlimit (0.0f, 1.0f, o); };

    g.setGradientFill (degrade);
    g.setOpacity (opaciteBornee (opacite));
    remplir (g, barres);
    g.setGradientFill (degrade);
    g.setOpacity (opaciteBornee (0.38f * opacite));
    remplir (g, courtes);
}

juce::Rectangle<float> dessinerLogo (juce::Graphics& g, juce::Point<float> origine, float hauteur, juce::Colour texte,
                                     float opacite, juce::Colour degradeDe, juce::Colour degradeA)
{
    const float s = hauteur * 1.5f / 80.0f; // pixels per icon unit
    dessinerIcone (g, juce::AffineTransform::scale (s).translated (origine.x - 4.5f * s, origine.y - 50.0f * s),
                   opacite, degradeDe, degradeA);

    const float m = hauteur / 750.0f; // pixels per wordmark unit
    auto marque = cheminsLogo().marque;
    marque.applyTransform (juce::AffineTransform::scale (m).translated (
        origine.x + 91.0f * s + 0.35f * hauteur - 37.0f * m, origine.y + hauteur / 2.0f));
    g.setColour (texte.withAlpha (alphaAttenue (texte.getAlpha(), opacite)));
    remplir (g, marque);

    const float haut = juce::jmin (origine.y + hauteur / 2.0f - 816.0f * m, origine.y - 0.75f * hauteur);
    const float bas = juce::jmax (origine.y + hauteur / 2.0f + 16.0f * m, origine.y + 0.75f * hauteur);
    return { origine.x, haut, 91.0f * s + 0.35f * hauteur + 4735.0f * m, bas - haut };
}
} // namespace brivane::logo
