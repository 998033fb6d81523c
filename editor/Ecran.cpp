/*
 * Lays out the display, works out which parts to repaint, and handles the mouse that drags the
 * threshold lines. The upper line sits at yHaut for the current "seuil", and the lower one mirrors
 * it about the plot's centre. A press within 8 pixels of either line begins a host gesture through
 * attache, drags set the value, and the release ends it. Only the pointer that grabbed a line may
 * move or release it. The attachment repaints the display whenever it reports a new value.
 */
#include "Ecran.h"

#include "Dessin.h"
#include "EchelleEcran.h"
#include "processor/GateProcessor.h"

#include <cmath>

using namespace brivane::theme;
using namespace brivane::ecran;

namespace
{
const char* const bulle =
    "L'onde qui défile (en dB : on voit le souffle). En gris ce qui arrive, en ROUGE ce qui passe ; les moments où "
    "la porte est ouverte sont surlignés. La ligne blanche est le Threshold : GLISSE-LA à la "
    "souris (double-clic : −40 dB). La ligne fine en dessous : là où la porte se referme (Threshold − "
    "Hysteresis). En bas, le gain ; à droite, la réduction en ce moment.";
// Changing the default breaks the build until the tooltip text is changed to match.
static_assert (ficheSeuil.defaut == -40.0f, "the tooltip names the double-click's value");

juce::RangedAudioParameter& parametreSeuil (GateProcessor& p)
{
    auto* parametre = p.apvts.getParameter ("seuil");
    jassert (parametre != nullptr); // the processor always declares it
    return *parametre;
}
} // namespace

GateEditor::Ecran::Ecran (GateProcessor& p)
    : processeur (p),
      attache (parametreSeuil (p), [this] (float) { repaint(); })
{
    setTooltip (texteUtf8 (bulle));
}

GateEditor::Ecran::~Ecran()
{
    // A host must not be left inside a gesture that nobody will end.
    if (glisse)
        attache.endGesture();
}

void GateEditor::Ecran::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // For a 600 × 400 display, the plot is 472 × 298 at (46, 36) and the strip sits at y = 356.
    // The meter is 350 high, from the plot's top to the strip's bottom at 386.
    zoneOnde = { 46.0f, 36.0f, w - 128.0f, h - 102.0f };
    zoneGain = { 46.0f, zoneOnde.getBottom() + 22.0f, w - 128.0f, 30.0f };
    zoneReduction = { w - 50.0f, 36.0f, 14.0f, zoneOnde.getHeight() + 52.0f };
}

// The plot and the strip: the areas the ring layer covers, and the clip for column drawing.
juce::RectangleList<int> GateEditor::Ecran::decoupeOnde() const
{
    juce::RectangleList<int> decoupe;
    decoupe.add (zoneOnde.toNearestInt());
    decoupe.add (zoneGain.toNearestInt());
    return decoupe;
}

juce::RectangleList<int> GateEditor::Ecran::zonesChangeantes (bool colonnes, bool metre) const
{
    juce::RectangleList<int> zones;
    // The top row, 16 pixels from y = 10, holds the readout and the pill, so both kinds of change
    // reach it.
    if (colonnes || metre)
        zones.add (juce::Rectangle<int> (16, 10, getWidth() - 32, 16));
    // A pixel more on each side: strokes and anti-aliased edges reach past the areas.
    if (colonnes)
        zones.add (zoneOnde.getUnion (zoneGain).getSmallestIntegerContainer().expanded (1));
    if (metre)
        zones.add (zoneReduction.getSmallestIntegerContainer().expanded (1));
    return zones;
}

void GateEditor::Ecran::redessinerZones (bool colonnes, bool metre)
{
    for (const auto& zone : zonesChangeantes (colonnes, metre))
        repaint (zone);
}

float GateEditor::Ecran::ySeuil() const { return yHaut (zoneOnde, processeur.lireReglages().seuil); }

bool GateEditor::Ecran::surLigne (juce::Point<float> p) const
{
    // Reaches 8 pixels above and below the plot, so a line at the edge keeps its full grab margin.
    const juce::Rectangle<float> zone { zoneOnde.getX(), zoneOnde.getY() - 8.0f, juce::jmax (zoneOnde.getWidth(), 0.0f),
                                        juce::jmax (zoneOnde.getHeight() + 16.0f, 0.0f) };
    if (! zone.contains (p))
        return false;
    const auto haut = ySeuil();
    // Mirror about the centre: with the centre at 185 and the upper line at 100, the lower line is
    // at 270.
    const auto bas = 2.0f * centreOnde (zoneOnde) - haut;
    return std::abs (p.y - haut) <= 8.0f || std::abs (p.y - bas) <= 8.0f;
}

bool GateEditor::Ecran::saisir (juce::Point<float> p)
{
    // A second pointer must not open a second gesture on the same parameter.
    if (glisse || ! surLigne (p))
        return false;
    const auto haut = ySeuil();
    const auto bas = 2.0f * centreOnde (zoneOnde) - haut;
    // The nearer line is taken; a tie takes the upper one.
    ligneBasse = std::abs (p.y - haut) > std::abs (p.y - bas);
    // Keeps the offset so the line does not jump to the pointer on the first drag.
    prise = p.y - (ligneBasse ? bas : haut);
    attache.beginGesture();
    glisse = true;
    repaint();
    return true;
}

void GateEditor::Ecran::glisser (juce::Point<float> p)
{
    const auto demi = demiHauteur (zoneOnde);
    // Without a plot height there is no scale to read a value from.
    if (! glisse || ! (demi > 0.0f))
        return;
    // Inverts yHaut: the distance from the centre, as a share of the half-height, maps onto the dB
    // range. The absolute value lets either line drive the value, and crossing the centre only
    // mirrors.
    const auto v = juce::jlimit (basEchelleDb, hautEchelleDb,
                                 std::abs (p.y - prise - centreOnde (zoneOnde)) / demi * etendueDb + basEchelleDb);
    // Snaps to half-decibel steps: −37.3 becomes round (−74.6) / 2 = −37.5.
    attache.setValueAsPartOfGesture (std::round (2.0f * v) / 2.0f);
}

void GateEditor::Ecran::mouseMove (const juce::MouseEvent& e)
{
    const auto h = surLigne (e.position);
    // Repaints only when the hover state flips.
    if (h == survol)
        return;
    survol = h;
    setMouseCursor (h ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void GateEditor::Ecran::mouseExit (const juce::MouseEvent&)
{
    if (! survol)
        return;
    survol = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

bool GateEditor::Ecran::autrePointeur (const juce::MouseEvent& e) const
{
    return glisse && pointeur.has_value() && *pointeur != e.source;
}

void GateEditor::Ecran::mouseDown (const juce::MouseEvent& e)
{
    // Only a press that grabbed a line records its pointer, which autrePointeur then checks.
    if (saisir (e.position))
        pointeur = e.source;
}

void GateEditor::Ecran::mouseDrag (const juce::MouseEvent& e)
{
    if (! autrePointeur (e))
        glisser (e.position);
}

void GateEditor::Ecran::mouseUp (const juce::MouseEvent& e)
{
    // The drag belongs to the pointer that grabbed the line: another one's release leaves it on.
    if (autrePointeur (e))
        return;
    // A press that missed the lines opened no gesture, so none is ended; the state is cleared
    // either way.
    if (glisse)
        attache.endGesture();
    glisse = false;
    pointeur.reset();
    repaint();
}

void GateEditor::Ecran::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Resets to the default as a single complete gesture.
    if (surLigne (e.position))
        attache.setValueAsCompleteGesture (ficheSeuil.defaut);
}
