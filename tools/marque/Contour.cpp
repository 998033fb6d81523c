/*
 * Turns a line of text into an outline that fills a given extent exactly. The font is loaded from
 * its file and the text is laid out at height 1000. A uniform letter spacing brings the width
 * toward the extent's proportions. Every point of the spaced outline is then mapped into the
 * extent: x linearly, and the parts above and below the baseline each with a scale of its own.
 * donneesSvg writes any path as SVG path commands, with numbers trimmed to at most two decimals.
 */
#include "Contour.h"

#include <cmath>
#include <stdexcept>

namespace
{
juce::Path glyphesEspaces (const juce::GlyphArrangement& glyphes, float espacement)
{
    juce::Path chemin;
    for (int i = 0; i < glyphes.getNumGlyphs(); ++i)
    {
        juce::Path glyphe;
        glyphes.begin()[i].createPath (glyphe);
        // Glyph i moves right by i times the spacing, so the whole line widens by (count - 1)
        // times the spacing.
        chemin.addPath (glyphe, juce::AffineTransform::translation ((float) i * espacement, 0.0f));
    }
    return chemin;
}

juce::Point<float> placer (juce::Point<float> p, juce::Rectangle<float> source, Etendue e)
{
    // Maps the source's left and right edges onto gauche and gauche + largeur.
    const double x = e.gauche + (double) (p.x - source.getX()) * e.largeur / source.getWidth();
    // Above and below the baseline apart: flat letter bottoms stay on it.
    const double y =
        p.y < 0.0f ? (double) p.y * e.dessus / -source.getY() : (double) p.y * e.dessous / source.getBottom();
    // Rounded to what the text keeps, and never past the extent.
    const auto arrondi = [] (double v) { return std::round (v * 100.0) / 100.0; };
    // For example, with a source top of -700 and bottom of 200 mapped to dessus 70 and dessous 20,
    // y = -350 becomes -35 and y = 100 becomes 10.
    return { (float) juce::jlimit ((double) e.gauche, (double) (e.gauche + e.largeur), arrondi (x)),
             (float) juce::jlimit ((double) -e.dessus, (double) e.dessous, arrondi (y)) };
}

juce::String nombre (float v)
{
    // Rounds to two decimals, then trims trailing zeros and a lone point: 12.50 gives 12.5 and
    // 3.00 gives 3.
    auto texte = juce::String (std::round ((double) v * 100.0) / 100.0, 2);
    // Trimming only when there is a point keeps 100 from becoming 1.
    if (texte.containsChar ('.'))
        texte = texte.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    // Rounding a tiny negative value can leave -0, which is written as 0.
    return texte == "-0" ? juce::String ("0") : texte;
}
} // namespace

juce::Path contourTexte (const juce::File& police, const juce::String& texte, Etendue etendue)
{
    juce::MemoryBlock donnees;
    if (! police.loadFileAsData (donnees))
        throw std::runtime_error ("cannot read the font " + police.getFullPathName().toStdString());
    const auto typeface = juce::Typeface::createSystemTypefaceFor (donnees.getData(), donnees.getSize());
    if (typeface == nullptr)
        throw std::runtime_error ("not a font: " + police.getFullPathName().toStdString());

    juce::GlyphArrangement glyphes;
    glyphes.addLineOfText (juce::Font (typeface).withHeight (1000.0f), texte, 0.0f, 0.0f);
    // With a single glyph, the spacing below would divide by zero.
    if (glyphes.getNumGlyphs() < 2)
        throw std::runtime_error ("the text needs two glyphs or more");

    // Letter spacing takes the width to the extent's proportions, so that the letters keep
    // their own; the scale below only corrects what is left.
    const auto naturel = glyphesEspaces (glyphes, 0.0f).getBounds();
    // Both of placer's vertical scales divide by these reaches, so each must be non-zero.
    if (naturel.getBottom() <= 0.0f || naturel.getY() >= 0.0f)
        throw std::runtime_error ("the text must reach above and below its baseline");
    // For example, a top at -700 with an extent 300 wide and 70 above gives 3000, and a 2400-wide
    // line of 7 glyphs then takes a spacing of 100. A line that is already wider gets no spacing
    // and is squeezed by placer instead.
    const float largeurVoulue = -naturel.getY() * etendue.largeur / etendue.dessus;
    const float espacement =
        juce::jmax (0.0f, (largeurVoulue - naturel.getWidth()) / (float) (glyphes.getNumGlyphs() - 1));
    const auto espace = glyphesEspaces (glyphes, espacement);
    const auto source = espace.getBounds();

    juce::Path resultat;
    for (juce::Path::Iterator it (espace); it.next();)
    {
        // All three points are mapped for every element, but only the ones its type uses are kept.
        const auto p1 = placer ({ it.x1, it.y1 }, source, etendue);
        const auto p2 = placer ({ it.x2, it.y2 }, source, etendue);
        const auto p3 = placer ({ it.x3, it.y3 }, source, etendue);
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: resultat.startNewSubPath (p1); break;
            case juce::Path::Iterator::lineTo: resultat.lineTo (p1); break;
            case juce::Path::Iterator::quadraticTo: resultat.quadraticTo (p1, p2); break;
            case juce::Path::Iterator::cubicTo: resultat.cubicTo (p1, p2, p3); break;
            case juce::Path::Iterator::closePath: resultat.closeSubPath(); break;
        }
    }
    return resultat;
}

juce::String donneesSvg (const juce::Path& chemin)
{
    juce::String texte;
    const auto point = [&] (float x, float y) { texte << nombre (x) << ' ' << nombre (y); };
    for (juce::Path::Iterator it (chemin); it.next();)
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                texte << 'M';
                point (it.x1, it.y1);
                break;
            case juce::Path::Iterator::lineTo:
                texte << 'L';
                point (it.x1, it.y1);
                break;
            case juce::Path::Iterator::quadraticTo:
                texte << 'Q';
                point (it.x1, it.y1);
                texte << ' ';
                point (it.x2, it.y2);
                break;
            case juce::Path::Iterator::cubicTo:
                texte << 'C';
                point (it.x1, it.y1);
                texte << ' ';
                point (it.x2, it.y2);
                texte << ' ';
                point (it.x3, it.y3);
                break;
            case juce::Path::Iterator::closePath: texte << 'Z'; break;
        }
    }
    return texte;
}
