/*
 * Checks the rotary knob: where its slider sits, and what its arcs, pointer and glow draw for
 * given parameter values. It also checks how double-click and parameter changes reach the slider
 * and trigger repaints, and how the knob copes with an unknown parameter id. The fixture builds a
 * large threshold knob and a small output knob on one processor's apvts. essais::regler moves a
 * parameter, essais::rendre draws the knob to an image, and surArc turns an angle and radius into
 * the pixel to sample. Colours are compared with a tolerance against palette entries.
 */
#include "editor/Bouton.h"
#include "editor/Formats.h"
#include "editor/Palette.h"
#include "editor/SansDessin.h"
#include "editor/TexteUtf8.h"
#include "processor/GateProcessor.h"

#include "support/ParametresEssai.h"
#include "support/Rendu.h"

#include <gtest/gtest.h>

namespace
{
using brivane::theme::clair;
constexpr float pi = juce::MathConstants<float>::pi;

struct BoutonTest : ::testing::Test
{
    essais::PaletteClaire palette;
    GateProcessor processeur;
    GateEditor::Bouton seuil { processeur.apvts,
                               "seuil",
                               "THRESHOLD",
                               true,
                               0,
                               [] (double v) { return brivane::theme::formaterSigne (v) + " dB"; },
                               "−80",
                               "0",
                               "en dessous, c'est baissé" };
    GateEditor::Bouton sortie { processeur.apvts,
                                "sortie",
                                "OUTPUT",
                                false,
                                1,
                                [] (double v) { return brivane::theme::formaterSigne (v) + " dB"; },
                                "−12",
                                "+12",
                                nullptr };

    BoutonTest()
    {
        seuil.setSize (226, 222);
        sortie.setSize (117, 116);
        seuil.setVisible (true);
    }

    // Angle is in radians clockwise from 12 o'clock around the knob's centre (half the width,
    // geo.cy): 0 is straight up and −0.75π points to 7:30, with y shrinking upward because screen
    // y grows down.
    static juce::Point<float> surArc (const GateEditor::Bouton& b, float angle, float rayon)
    {
        const auto& geo = GateEditor::Bouton::geometrie (b.grand);
        return { (float) b.getWidth() / 2.0f + rayon * std::sin (angle), geo.cy - rayon * std::cos (angle) };
    }
};

TEST_F (BoutonTest, leCurseurOccupeLeCarreDeSaTaille)
{
    // The square is centred across the width: (226 − 126) / 2 = 50 for the large knob, and (117 −
    // 60) / 2 = 28.5 lands on 28 for the small one.
    EXPECT_EQ (seuil.curseur.getBounds(), juce::Rectangle<int> (50, 41, 126, 126));
    EXPECT_EQ (sortie.curseur.getBounds(), juce::Rectangle<int> (28, 21, 60, 60));
    EXPECT_EQ (sortie.sousTitre, juce::String());
    EXPECT_EQ (seuil.sousTitre.length(), 24);

    // Every knob's slider shares the one look-and-feel that draws nothing.
    EXPECT_NE (dynamic_cast<SansDessin*> (&seuil.curseur.getLookAndFeel()), nullptr);
    EXPECT_EQ (&seuil.curseur.getLookAndFeel(), &sortie.curseur.getLookAndFeel());

    // Only the slider square takes the mouse.
    EXPECT_EQ (seuil.getComponentAt (113, 104), &seuil.curseur);
    EXPECT_EQ (seuil.getComponentAt (113, 10), nullptr);
}

TEST_F (BoutonTest, arcLueurEtPointeurApparaissentAUnCentiemeDeRadian)
{
    // The arc starts at 7:30 on the track; the glow lies beside the pointer, off its shadow's side.
    const auto debut = -0.75f * pi;
    const auto rouge = clair[21];
    const auto bordArc = surArc (seuil, debut, 58.0f);
    const auto pointeur = surArc (seuil, debut, 30.0f);
    // The offset (cos a, sin a) is perpendicular to the radius direction (sin a, −cos a), so the
    // glow sample sits 2.8 pixels beside the pointer, not along it.
    const auto lueur = pointeur + juce::Point<float> (std::cos (debut), std::sin (debut)) * 2.8f;

    // −79.9 and −79.8 are 0.1 and 0.2 dB above the −80 floor: the two values lie either side of
    // the hundredth-of-a-radian point where the arc and the pointer colour switch on.
    essais::regler (processeur, "seuil", -79.9f);
    const auto sansArc = essais::rendre (seuil);
    EXPECT_TRUE (essais::procheDe (essais::pixel (sansArc, bordArc.x, bordArc.y), clair[17]));
    EXPECT_TRUE (essais::procheDe (essais::pixel (sansArc, pointeur.x, pointeur.y), juce::Colour (0xfff3f4f6)));

    essais::regler (processeur, "seuil", -79.8f);
    const auto avecArc = essais::rendre (seuil);
    EXPECT_TRUE (essais::procheDe (essais::pixel (avecArc, bordArc.x, bordArc.y), rouge, 10));
    EXPECT_TRUE (essais::procheDe (essais::pixel (avecArc, pointeur.x, pointeur.y), juce::Colour (0xffff9494)));

    const auto avant = essais::pixel (sansArc, lueur.x, lueur.y);
    const auto apres = essais::pixel (avecArc, lueur.x, lueur.y);
    // The glow turns that sample redder: red minus green must rise by more than 30 once the arc
    // shows.
    EXPECT_GT (apres.getRed() - apres.getGreen(), avant.getRed() - avant.getGreen() + 30);
}

TEST_F (BoutonTest, lArcDeSortiePartDuHaut)
{
    struct Cas
    {
        float db;
        bool aDroite, aGauche; // red at +0.15 rad, at −0.15 rad
    };
    // Output runs from −12 to +12 with 0 at the top, so ±1 dB pushes the arc to one side only and
    // 0 dB draws none.
    const Cas cas[] = { { 0.0f, false, false }, { 1.0f, true, false }, { -1.0f, false, true } };
    const auto droite = surArc (sortie, 0.15f, 25.0f);
    const auto gauche = surArc (sortie, -0.15f, 25.0f);
    for (const auto& c : cas)
    {
        essais::regler (processeur, "sortie", c.db);
        const auto image = essais::rendre (sortie);
        EXPECT_EQ (essais::procheDe (essais::pixel (image, droite.x, droite.y), clair[21], 10), c.aDroite) << c.db;
        EXPECT_EQ (essais::procheDe (essais::pixel (image, gauche.x, gauche.y), clair[21], 10), c.aGauche) << c.db;
        // Where no arc is drawn, the left sample must show the track colour, so an empty track
        // still paints there.
        EXPECT_TRUE (
            essais::procheDe (essais::pixel (image, gauche.x, gauche.y), c.aGauche ? clair[21] : clair[17], 10))
            << c.db;
    }
}

TEST_F (BoutonTest, leDoubleClicRameneLeDefautEnUnGeste)
{
    auto& param = essais::parametre (processeur, "seuil");
    essais::regler (processeur, "seuil", -12.0f);
    essais::CompteurGestes gestes (param);

    // The middle of the 126-pixel slider square, in slider coordinates.
    const juce::Point<float> milieu { 63.0f, 63.0f };
    seuil.curseur.mouseDoubleClick (essais::souris (seuil.curseur, milieu, 2));

    // From −12 dB, the default −40 is restored inside exactly one begin/end gesture pair.
    EXPECT_FLOAT_EQ (essais::valeur (processeur, "seuil"), -40.0f);
    EXPECT_EQ (gestes.debuts, 1);
    EXPECT_EQ (gestes.fins, 1);
}

/** Counts the requests to repaint the whole component it is put on, and draws nothing. */
struct EspionRedessins : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    // Each call is one whole-component repaint request; the test compares the count before and
    // after a parameter change.
    bool invalidateAll() override
    {
        ++entiers;
        return false;
    }
    bool invalidate (const juce::Rectangle<int>&) override { return false; } // a child's own repaint
    void releaseResources() override {}

    int entiers = 0;
};

TEST_F (BoutonTest, laValeurSuitLeParametreEtSeRedessine)
{
    sortie.setVisible (true);
    auto* espion = new EspionRedessins; // the knob owns it
    sortie.setCachedComponentImage (espion);

    // The arcs and the value text lie outside the slider: each change repaints the whole knob.
    const std::pair<float, const char*> cas[] = { { 6.0f, "+6,0 dB" }, { -3.0f, "−3,0 dB" } };
    for (const auto& [valeur, texte] : cas)
    {
        const auto avant = espion->entiers;
        essais::regler (processeur, "sortie", valeur);
        // The slider follows the parameter at once, without running the message loop.
        EXPECT_DOUBLE_EQ (sortie.curseur.getValue(), valeur);
        // The knob text uses a decimal comma and a Unicode minus, built through texteUtf8.
        EXPECT_EQ (sortie.formateur (sortie.curseur.getValue()), brivane::theme::texteUtf8 (texte));
        EXPECT_GT (espion->entiers, avant) << valeur;
    }

    // A full drag covers the range: 320 and 220 pixels.
    EXPECT_EQ (seuil.curseur.getMouseDragSensitivity(), 320);
    EXPECT_EQ (sortie.curseur.getMouseDragSensitivity(), 220);
}

#if ! JUCE_DEBUG
TEST_F (BoutonTest, unIdInconnuLaisseLeBoutonSansAttache)
{
    GateEditor::Bouton inconnu (
        processeur.apvts, "inconnu", "?", false, 0, [] (double) { return juce::String(); }, "", "", nullptr);
    inconnu.setSize (117, 116);
    EXPECT_EQ (inconnu.attache, nullptr);
    EXPECT_TRUE (essais::rendre (inconnu).isValid());
}
#endif
} // namespace
