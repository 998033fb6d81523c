/*
 * Draws the AUTO button and turns clicks on it into toggles of the processor's automatic setting.
 * rafraichir reads the setting's state, capture position and capacity, builds the label through
 * texteEtat and stores text, state and progress in the button's fields. paint draws only from
 * those stored fields, so a new state shows only after rafraichir has run. A release inside the
 * button toggles the setting, refreshes at once and then calls apresClic.
 */
#include "BoutonAuto.h"

#include "Dessin.h"
#include "Palette.h"
#include "processor/GateProcessor.h"

#include <cmath>

using namespace brivane::theme;
using brivane::autoreglage::Auto;

namespace
{
const char* const bulle =
    "Auto : lance la lecture et clique. Il écoute ta piste 6 secondes, puis règle les boutons d'après le son. Clique "
    "encore pour revenir aux réglages d'avant. Il mesure le bruit de fond et le niveau "
    "de ta piste, place le Threshold entre les deux et choisit le reste d'après "
    "l'instrument.";

// Picks the label for a state; p is the capture's filled share, from 0 to 1.
juce::String texteEtat (std::int32_t etat, std::int32_t position, float p)
{
    switch (etat)
    {
        case Auto::ecoute:
        {
            // p is the single-precision division; the countdown is taken in double from it.
            const auto n = (int) std::ceil ((1.0 - (double) p) * 6.0);
            // A full capture shows the computing label before the state itself moves on.
            if (n <= 0)
                return texteUtf8 ("CALCUL…");
            // Nothing has been captured yet, so the label asks for playback instead of counting
            // down.
            if (position == 0)
                return texteUtf8 ("LANCE LA LECTURE…");
            return texteUtf8 ("ÉCOUTE… ") + juce::String (n) + " s";
        }
        case Auto::calcul: return texteUtf8 ("CALCUL…");
        case Auto::applique: return "ANNULER L'AUTO";
        // Idle, error and any other state share the plain label.
        default: return "AUTO";
    }
}
} // namespace

GateEditor::BoutonAuto::BoutonAuto (GateProcessor& p)
    : processeur (p)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip (texteUtf8 (bulle));
    rafraichir();
}

GateEditor::BoutonAuto::~BoutonAuto() = default;

bool GateEditor::BoutonAuto::rafraichir()
{
    // The capacity, not the capture's own size: the processor's prepare step may reallocate it.
    auto& reglage = processeur.reglageAuto;
    const auto s = reglage.etat.load();
    const auto position = reglage.position.load();
    const auto capacite = reglage.capacite();
    // A capacity of zero gives no progress rather than a division by zero; 3000 of 6000 gives 0.5.
    const auto p = capacite > 0 ? (float) position / (float) capacite : 0.0f;
    const auto nouveauTexte = texteEtat (s, position, p);

    // Read again: what is stored is the latest, even if the text came from a moment before.
    const auto s2 = reglage.etat.load();
    const auto p2 = reglage.progression();

    // The state tested at the end is the one stored by the previous call, so every call repaints
    // while it was listening or computing, which keeps the pulse moving. A progress step below
    // 0.004 alone does not repaint.
    const auto change = nouveauTexte != texte || s2 != etat || std::abs (p2 - progres) > 0.004f || etat == Auto::ecoute
                        || etat == Auto::calcul;
    texte = nouveauTexte;
    etat = s2;
    progres = p2;
    if (change)
        repaint();
    return change;
}

void GateEditor::BoutonAuto::mouseUp (const juce::MouseEvent& e)
{
    // A release after the pointer has left the button does not count as a click.
    if (! getLocalBounds().contains (e.getPosition()))
        return;
    processeur.reglageAuto.basculer (processeur.apvts);
    // Refreshes here so the new state shows without waiting for the next poll.
    rafraichir();
    if (apresClic)
        apresClic();
}

void GateEditor::BoutonAuto::mouseEnter (const juce::MouseEvent&)
{
    survol = true;
    repaint();
}

void GateEditor::BoutonAuto::mouseExit (const juce::MouseEvent&)
{
    survol = false;
    repaint();
}

void GateEditor::BoutonAuto::paint (juce::Graphics& g)
{
    const auto& pal = paletteCourante();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Inset by half a pixel so the one-pixel outline lands on whole pixels; jmax keeps a
    // zero-sized button from a negative box.
    const auto w1 = juce::jmax (w - 1.0f, 0.0f);
    const auto h1 = juce::jmax (h - 1.0f, 0.0f);
    const juce::Rectangle<float> boite { 0.5f, 0.5f, w1, h1 };
    const auto s = etat;
    const auto anime = s == Auto::ecoute || s == Auto::calcul;
    const auto t = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    // k swings between 0 and 1 at 6 radians a second, about one cycle per 1.05 s, and stays 0 when
    // nothing is running.
    const auto k = anime ? (float) (0.5 + 0.5 * std::sin (6.0 * t)) : 0.0f;

    if (s == Auto::applique)
    {
        g.setGradientFill (juce::ColourGradient (pal[Teinte::degradeDebut], 0.5f, 0.5f, pal[Teinte::degradeFin],
                                                 w1 + 0.5f, h1 + 0.5f, false));
        g.fillRoundedRectangle (boite, 7.0f);
        if (survol)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x26));
            g.fillRoundedRectangle (boite, 7.0f);
        }
    }
    else
    {
        g.setColour (survol ? pal[Teinte::bordure] : pal[Teinte::fondControle]);
        g.fillRoundedRectangle (boite, 7.0f);
        // An error draws the outline in the alert colour, and running work pulses its alpha
        // between 0.55 and 0.95.
        g.setColour (s == Auto::erreur ? pal[Teinte::alerte].withAlpha ((juce::uint8) 0xcc)
                     : anime           ? pal[Teinte::accent].withAlpha (0.55f + 0.4f * k)
                                       : pal[Teinte::accent].withAlpha (0.7f));
        g.drawRoundedRectangle (boite, 7.0f, 1.0f);
    }

    const auto cy = h1 * 0.5f + 0.5f;
    if (anime)
    {
        g.setColour (pal[Teinte::accent].withAlpha (0.15f + 0.25f * k));
        g.fillEllipse (9.5f, cy - 9.0f, 18.0f, 18.0f);
    }
    g.setColour (s == Auto::applique ? pal[Teinte::texteSurDegrade]
                 : anime             ? pal[Teinte::accent].interpolatedWith (pal[Teinte::texteRouge], k)
                                     : pal[Teinte::eteint]);
    g.fillEllipse (14.0f, cy - 4.5f, 9.0f, 9.0f);

    g.setColour (s == Auto::applique ? pal[Teinte::texteSurDegrade] : pal[Teinte::texte]);
    g.setFont (policeTitre (11.5f));
    // The text starts right of the dot at x = 34 and may shrink to 80 % width to fit one line.
    g.drawFittedText (texte, { 34, 0, juce::roundToInt (juce::jmax (w - 43.0f, 0.0f)), juce::roundToInt (h1) },
                      juce::Justification::centred, 1, 0.8f);

    if (s == Auto::ecoute)
    {
        const auto longueur = w1 - 44.0f;
        g.setColour (pal[Teinte::bordure]);
        g.fillRoundedRectangle (34.5f, h1 - 5.5f, longueur, 2.5f, 1.2f);
        g.setColour (pal[Teinte::accent]);
        // The fill is clamped so a progress outside 0..1 never overruns the track.
        g.fillRoundedRectangle (34.5f, h1 - 5.5f, juce::jmax (longueur * juce::jlimit (0.0f, 1.0f, progres), 0.0f),
                                2.5f, 1.2f);
    }
}
