/*
 * Draws and drives an on/off switch bound to one parameter. The attachment's callback keeps actif
 * in step with the parameter and repaints. A mouse release inside the body sends the opposite
 * value back as one complete gesture, and hover only changes the body's fill. The body's rectangle
 * in paint matches dansCorps's hit area, so the two must change together. Optional indicateur and
 * legende callbacks, set by the owner, hold back the light while on and add a caption under the
 * body.
 */
#include "Interrupteur.h"

#include "Dessin.h"
#include "Palette.h"

using namespace brivane::theme;

GateEditor::Interrupteur::Interrupteur (juce::RangedAudioParameter& parametre, const char* titreInterrupteur)
    : titre (texteUtf8 (titreInterrupteur)),
      attache (parametre, [this] (float valeur) {
          // Any value above 0.5 counts as on, so a boolean parameter's 0 or 1 maps to off or on.
          actif = valeur > 0.5f;
          repaint();
      })
{
    // Pushes the parameter's present value through the callback so actif is right before the first
    // paint.
    attache.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

GateEditor::Interrupteur::~Interrupteur() = default;

bool GateEditor::Interrupteur::dansCorps (juce::Point<float> p) const
{
    // Same rectangle as the body filled in paint: inset 4 px on each side, from y 16 to 42; a
    // component 80 px wide hits from x 4 to 76.
    return juce::Rectangle<float> (4.0f, 16.0f, (float) getWidth() - 8.0f, 26.0f).contains (p);
}

void GateEditor::Interrupteur::mouseUp (const juce::MouseEvent& e)
{
    // Sends 0 when on and 1 when off; actif itself changes only through the attachment's callback.
    if (dansCorps (e.position))
        attache.setValueAsCompleteGesture (actif ? 0.0f : 1.0f);
}

void GateEditor::Interrupteur::mouseEnter (const juce::MouseEvent&)
{
    survol = true;
    repaint();
}

void GateEditor::Interrupteur::mouseExit (const juce::MouseEvent&)
{
    survol = false;
    repaint();
}

void GateEditor::Interrupteur::paint (juce::Graphics& g)
{
    const auto& pal = paletteCourante();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // d is the body's width: at 80 px it is 72, the outline 71 and the state label's box, from x
    // 30, 46 wide; the jmax calls keep these widths from going negative on narrow components.
    const auto d = w - 8.0f;

    g.setColour (pal[Teinte::texte]);
    g.setFont (policeTitre (10.5f));
    g.drawText (titre, juce::Rectangle<float> (0.0f, 0.0f, w, juce::jmin (h, 14.0f)), juce::Justification::centred,
                true);

    // The indicator is asked only while the switch is on.
    const auto allume = actif && (! indicateur || indicateur());

    g.setColour (survol ? pal[Teinte::bordure] : pal[Teinte::fondControle]);
    g.fillRoundedRectangle (4.0f, 16.0f, d, 26.0f, 6.0f);
    g.setColour (actif ? pal[Teinte::accent].withAlpha ((juce::uint8) 0xcc) : pal[Teinte::bordure]);
    g.drawRoundedRectangle (4.5f, 16.5f, juce::jmax (d - 1.0f, 0.0f), 25.0f, 6.0f, 1.0f);

    if (allume)
    {
        g.setColour (pal[Teinte::accent].withAlpha ((juce::uint8) 0x40));
        g.fillEllipse (10.0f, 21.0f, 16.0f, 16.0f);
        g.setColour (pal[Teinte::accent]);
    }
    else
    {
        // On with the indicator refusing gives the waiting colour; off gives the unlit colour
        // whatever the indicator says.
        g.setColour (actif ? pal[Teinte::voyantEnAttente] : pal[Teinte::eteint]);
    }
    g.fillEllipse (14.0f, 25.0f, 8.0f, 8.0f);

    g.setColour (actif ? pal[Teinte::texte] : pal[Teinte::texteSecondaire]);
    g.setFont (police (11.5f, juce::Font::bold));
    g.drawText (actif ? juce::String ("En service") : texteUtf8 ("Éteint"),
                juce::Rectangle<float> (30.0f, 16.0f, juce::jmax (d - 26.0f, 0.0f), 26.0f),
                juce::Justification::centredLeft, true);

    if (legende)
    {
        // With the light record's intensity of 2.25, 0.9 becomes 2.025 and is capped to opaque.
        g.setColour (actif ? avecIntensite (pal[Teinte::texteRouge], 0.9f) : pal[Teinte::texteAttenue]);
        g.setFont (police (9.5f, juce::Font::plain));
        g.drawText (legende (actif), juce::Rectangle<float> (-6.0f, 44.0f, w + 12.0f, 12.0f),
                    juce::Justification::centred, true);
    }
}
