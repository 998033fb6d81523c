/*
 * Draws the screen's gain-reduction meter and the readout row at its top right, from the reduction
 * and crete values that GateEditor::rafraichirEcran stores on each timer tick. The meter maps 0 to
 * 60 dB of reduction onto the height of zoneReduction, filling downward from the top, with a
 * 2-pixel mark for the held peak. Its frame and scale are drawn only when the caller asks, since
 * paint leaves them to the cached layers when those are used. dessinerLecture places the reduction
 * value, the word réduction and the open/closed pill from right to left along one row.
 */
#include "Ecran.h"

#include "Dessin.h"
#include "Formats.h"
#include "Palette.h"
#include "processor/GateProcessor.h"

using namespace brivane::theme;

// Reductions of 99 dB and more, such as the 100 dB that reductionDe gives for a gain at or below
// 0.00001, read as minus infinity. Up to 0.05 dB the fixed "0,0 dB" is shown, so 12.34 reads
// "−12,3 dB" but 0.03 reads "0,0 dB".
juce::String GateEditor::Ecran::texteReduction (float reductionDb)
{
    if (reductionDb >= 99.0f)
        return moinsInfini();
    if (reductionDb > 0.05f)
        return texteUtf8 (moins) + formaterNombre (reductionDb, 1) + " dB";
    return "0,0 dB";
}

void GateEditor::Ecran::dessinerCadreReduction (juce::Graphics& g)
{
    const auto& pal = paletteCourante();
    const auto& zr = zoneReduction;
    g.setColour (pal[Teinte::fondControle]);
    g.fillRoundedRectangle (zr, 3.0f);
    g.setColour (pal[Teinte::bordure]);
    // The outline sits half a pixel in and one pixel smaller, so the 1-pixel line lies inside the
    // fill; jmax keeps the size from going negative in a tiny zone.
    g.drawRoundedRectangle (zr.getX() + 0.5f, zr.getY() + 0.5f, juce::jmax (zr.getWidth() - 1.0f, 0.0f),
                            juce::jmax (zr.getHeight() - 1.0f, 0.0f), 3.0f, 1.0f);
}

void GateEditor::Ecran::dessinerEchelleReduction (juce::Graphics& g)
{
    const auto& pal = paletteCourante();
    const auto& zr = zoneReduction;
    g.setFont (police (9.5f, juce::Font::plain));
    for (const int v : { 0, 20, 40, 60 })
    {
        g.setColour (avecIntensite (pal[Teinte::texteAttenue], 0.5f));
        // Ticks share the bar's scale: v/60 of the height less the 2-pixel insets, raised 6 pixels
        // to centre the 12-pixel box. With a 204-pixel zone, −20 sits at top + 2 + 66.7 − 6.
        const auto y = zr.getY() + 2.0f + (zr.getHeight() - 4.0f) * (float) v / 60.0f - 6.0f;
        // Labels go 3 pixels right of the meter, so the scale lies outside the frame.
        g.drawText (v == 0 ? juce::String ("0") : texteUtf8 (moins) + juce::String (v),
                    juce::Rectangle<float> (zr.getRight() + 3.0f, y, 30.0f, 12.0f), juce::Justification::centredLeft,
                    true);
    }
}

void GateEditor::Ecran::dessinerMetre (juce::Graphics& g, bool avecCadre)
{
    const auto& pal = paletteCourante();
    const auto& zr = zoneReduction;
    if (avecCadre)
        dessinerCadreReduction (g);

    // Fraction of the 60 dB span: 30 dB fills half, and anything past 60, including the 100 dB of
    // a total cut, fills it all.
    const auto l = juce::jlimit (0.0f, 1.0f, reduction / 60.0f);
    if (l > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (pal[Teinte::degradeDebut], 0.0f, zr.getY(), pal[Teinte::degradeFin],
                                                 0.0f, zr.getBottom(), false));
        g.fillRoundedRectangle (zr.getX() + 2.0f, zr.getY() + 2.0f, zr.getWidth() - 4.0f, (zr.getHeight() - 4.0f) * l,
                                2.0f);
    }

    if (crete > 0.05f)
    {
        // The held peak uses the same mapping, so at equal values the mark sits on the bar's lower
        // end.
        const auto yp = zr.getY() + 2.0f + (zr.getHeight() - 4.0f) * juce::jlimit (0.0f, 1.0f, crete / 60.0f);
        g.setColour (pal[Teinte::texte]);
        g.fillRect (juce::Rectangle<float> (zr.getX() + 1.0f, yp - 1.0f, zr.getWidth() - 2.0f, 2.0f));
    }

    if (avecCadre)
        dessinerEchelleReduction (g);
}

void GateEditor::Ecran::dessinerLecture (juce::Graphics& g, bool signal)
{
    const auto& pal = paletteCourante();
    const auto w = (float) getWidth();

    // The readout, "réduction" and the pill fill the same row from the right.
    auto R = w - 32.0f;
    {
        const auto texte = texteReduction (reduction);
        const auto fonte = policeChiffres (12.0f, juce::Font::bold);
        g.setColour (reduction > 0.05f ? pal[Teinte::texteRouge] : pal[Teinte::texteAttenue]);
        g.setFont (fonte);
        // Each item is right-justified in a box from x = 16 to 16 + R. R then shrinks by the
        // item's measured width plus a gap, clamped at zero. On a 600-pixel screen R starts at
        // 568, and a 50-pixel value leaves 510 for the next item.
        g.drawText (texte, juce::Rectangle<float> (16.0f, 10.0f, R, 16.0f), juce::Justification::centredRight, true);
        R -= juce::jmin (R, fonte.getStringWidthFloat (texte) + 8.0f);
    }
    {
        const auto texte = texteUtf8 ("réduction");
        const auto fonte = police (11.0f, juce::Font::plain);
        g.setColour (pal[Teinte::texteAttenue]);
        g.setFont (fonte);
        g.drawText (texte, juce::Rectangle<float> (16.0f, 10.0f, R, 16.0f), juce::Justification::centredRight, true);
        R -= juce::jmin (R, fonte.getStringWidthFloat (texte) + 14.0f);
    }
    {
        // Silence cannot be "open", whatever the engine's last state says.
        const auto ouverte = processeur.porte.ouvert.load (std::memory_order_relaxed) && signal;
        const auto texte = ouverte ? juce::String ("OUVERTE") : texteUtf8 ("FERMÉE");
        const auto fonte = policeTitre (9.5f);
        // The pill is the text plus 24 pixels, 14 of them left of the text for the dot; xp puts
        // its right edge on the edge left by the two texts.
        const auto P = fonte.getStringWidthFloat (texte) + 24.0f;
        const auto xp = 16.0f + R - P;
        g.setColour (ouverte ? pal[Teinte::pastilleOuverte] : pal[Teinte::fondControle]);
        g.fillRoundedRectangle (xp, 10.0f, P, 16.0f, 8.0f);
        g.setColour (ouverte ? pal[Teinte::accent] : pal[Teinte::bordure]);
        g.drawRoundedRectangle (xp + 0.5f, 10.5f, juce::jmax (P - 1.0f, 0.0f), 15.0f, 8.0f, 1.0f);
        g.setColour (ouverte ? juce::Colours::white : pal[Teinte::pointPastille]);
        g.fillEllipse (xp + 7.5f, 15.5f, 5.0f, 5.0f);
        g.setFont (fonte);
        g.drawText (texte, juce::Rectangle<float> (xp + 14.0f, 10.0f, juce::jmax (P - 14.0f, 0.0f), 16.0f),
                    juce::Justification::centred, true);
    }
}
