/*
 * Shows and sets a two-valued detection parameter as two side-by-side halves labelled PEAK and
 * RMS. The attachment's callback rounds the parameter into choix and repaints, and a press writes
 * the chosen half back as one gesture. Mouse moves keep survol on the half under the pointer,
 * repainting only when it changes. Hit testing and painting both take their geometry from moitie,
 * so what is drawn is exactly what reacts to the mouse.
 */
#include "Selecteur.h"

#include "Dessin.h"
#include "Palette.h"

using namespace brivane::theme;

GateEditor::Selecteur::Selecteur (juce::RangedAudioParameter& detection)
    : attache (detection, [this] (float valeur) {
          // Rounded, then clamped: 0.4 gives 0 (PEAK), 0.6 gives 1 (RMS), and any value above 1.5
          // still gives 1.
          choix = juce::jlimit (0, 1, juce::roundToInt (valeur));
          repaint();
      })
{
    // Without this first update, choix would keep its default 0 until the parameter next changed,
    // even if it is already RMS.
    attache.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

GateEditor::Selecteur::~Selecteur() = default;

juce::Rectangle<float> GateEditor::Selecteur::moitie (int i) const
{
    // For a width of 200, f is 94: the halves start at x 6 and x 100 and end at 194, covering the
    // 6 px inset bar that paint fills.
    const auto f = ((float) getWidth() - 12.0f) / 2.0f;
    return { 6.0f + (float) i * f, 20.0f, f, 28.0f };
}

int GateEditor::Selecteur::moitieSous (juce::Point<float> p) const
{
    // A point in the 6 px margins or outside y 20 to 48 falls in neither half and gives -1, which
    // both mouseDown and the hover state ignore.
    for (int i = 0; i < 2; ++i)
        if (moitie (i).contains (p))
            return i;
    return -1;
}

void GateEditor::Selecteur::mouseDown (const juce::MouseEvent& e)
{
    // The attachment changes nothing, and begins no gesture, for the half already selected.
    const auto i = moitieSous (e.position);
    if (i >= 0)
        attache.setValueAsCompleteGesture ((float) i);
}

void GateEditor::Selecteur::mouseMove (const juce::MouseEvent& e)
{
    const auto i = moitieSous (e.position);
    // Repaints only when the pointer crosses into another half or leaves them, not on every move.
    if (i != survol)
    {
        survol = i;
        repaint();
    }
}

void GateEditor::Selecteur::mouseExit (const juce::MouseEvent&)
{
    survol = -1;
    repaint();
}

void GateEditor::Selecteur::paint (juce::Graphics& g)
{
    const auto& pal = paletteCourante();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (pal[Teinte::texte]);
    g.setFont (policeTitre (11.0f));
    g.drawText ("DETECTION", juce::Rectangle<float> (0.0f, 0.0f, w, juce::jmin (h, 15.0f)),
                juce::Justification::centred, true);

    g.setColour (pal[Teinte::fondControle]);
    g.fillRoundedRectangle (6.0f, 20.0f, w - 12.0f, 28.0f, 7.0f);

    const char* const libelles[] = { "PEAK", "RMS" };
    const char* const legendes[] = { "les crêtes", "le niveau moyen" };
    for (int i = 0; i < 2; ++i)
    {
        const auto zone = moitie (i);
        const auto f = zone.getWidth();
        // Inset by 2 px within its half. The jmax keeps the width from going negative when the
        // component is under 16 px wide.
        const juce::Rectangle<float> segment { zone.getX() + 2.0f, 22.0f, juce::jmax (f - 4.0f, 0.0f), 24.0f };
        auto couleurLibelle = pal[Teinte::texteSecondaire];
        // The selected half wins over the hovered one, so hovering the current choice draws no
        // hover fill.
        if (i == choix)
        {
            g.setGradientFill (juce::ColourGradient (pal[Teinte::degradeDebut], zone.getX(), 20.0f,
                                                     pal[Teinte::degradeFin], zone.getX() + f, 48.0f, false));
            g.fillRoundedRectangle (segment, 5.5f);
            couleurLibelle = pal[Teinte::texteSurDegrade];
        }
        else if (i == survol)
        {
            g.setColour (pal[Teinte::bordure].withAlpha ((juce::uint8) 0xb2));
            g.fillRoundedRectangle (segment, 5.5f);
            couleurLibelle = pal[Teinte::texte];
        }

        g.setColour (couleurLibelle);
        g.setFont (policeTitre (11.0f));
        g.drawText (libelles[i], zone, juce::Justification::centred, true);

        g.setColour (i == choix ? avecIntensite (pal[Teinte::texteRouge], 0.9f) : pal[Teinte::texteAttenue]);
        g.setFont (police (10.5f, juce::Font::plain));
        g.drawText (texteUtf8 (legendes[i]), juce::Rectangle<float> (zone.getX() - 6.0f, 51.0f, f + 12.0f, 13.0f),
                    juce::Justification::centred, true);
    }

    g.setColour (pal[Teinte::bordure]);
    // The half-pixel offset puts the 1 px line on pixel centres, one pixel inside the filled bar.
    g.drawRoundedRectangle (6.5f, 20.5f, juce::jmax (w - 13.0f, 0.0f), 27.0f, 7.0f, 1.0f);
}
