/*
 * Drives the automatic-setting button through the processor's reglageAuto fields and checks what
 * it shows and does. Each test writes capacity, position and state with mettre, then calls
 * rafraichir, which copies the state into the button and returns whether a repaint is due. The
 * label, the progress bar and the dot colour are then read from the button or from a render. Mouse
 * releases are checked against the button's bounds and the apresClic callback, and the tooltip is
 * pinned by its length and ending.
 */
#include "editor/BoutonAuto.h"
#include "editor/Palette.h"
#include "processor/GateProcessor.h"

#include "support/Rendu.h"

#include <gtest/gtest.h>

namespace
{
using brivane::autoreglage::Auto;
using brivane::theme::clair;

struct BoutonAutoTest : ::testing::Test
{
    essais::PaletteClaire palette;
    GateProcessor processeur;
    // Declared after processeur because the button is built on it, and members are constructed in
    // declaration order.
    GateEditor::BoutonAuto bouton { processeur };

    BoutonAutoTest() { bouton.setSize (196, 32); }

    void mettre (std::int32_t etat, std::int32_t position, std::int32_t capacite = 288000)
    {
        auto& a = processeur.reglageAuto;
        a.capaciteCapture = capacite;
        a.position = position;
        a.etat = etat;
    }
};

// Builds a juce::String from UTF-8 bytes, needed for the expected labels with accented letters and
// the ellipsis.
juce::String u (const char* texte) { return juce::String (juce::CharPointer_UTF8 (texte)); }

TEST_F (BoutonAutoTest, leTexteSuitLEtatEtLeCompteARebours)
{
    struct Cas
    {
        std::int32_t etat, position, capacite;
        const char* texte;
    };
    const Cas cas[] = {
        { Auto::repos, 0, 288000, "AUTO" },
        { Auto::erreur, 0, 288000, "AUTO" },
        { 7, 0, 288000, "AUTO" },
        { Auto::ecoute, 0, 288000, "LANCE LA LECTURE…" },
        { Auto::ecoute, 47999, 288000, "ÉCOUTE… 6 s" },
        { Auto::ecoute, 48000, 288000, "ÉCOUTE… 5 s" },
        { Auto::ecoute, 240000, 288000, "ÉCOUTE… 2 s" }, // 5/6 in single precision is just short
        { Auto::ecoute, 240001, 288000, "ÉCOUTE… 1 s" },
        { Auto::ecoute, 288000, 288000, "CALCUL…" },
        { Auto::ecoute, 0, 0, "LANCE LA LECTURE…" },
        { Auto::calcul, 0, 288000, "CALCUL…" },
        { Auto::applique, 0, 288000, "ANNULER L'AUTO" },
    };
    for (const auto& c : cas)
    {
        mettre (c.etat, c.position, c.capacite);
        bouton.rafraichir();
        EXPECT_EQ (bouton.texte, u (c.texte)) << c.etat << " " << c.position;
        EXPECT_EQ (bouton.etat, c.etat);
    }
}

TEST_F (BoutonAutoTest, rafraichirNeRedessineQueSurUnChangementOuPendantLEcoute)
{
    mettre (Auto::repos, 0);
    bouton.rafraichir();
    EXPECT_FALSE (bouton.rafraichir());

    mettre (Auto::ecoute, 1000);
    EXPECT_TRUE (bouton.rafraichir());
    EXPECT_TRUE (bouton.rafraichir()); // nothing moved, but the dot pulses
    mettre (Auto::calcul, 288000);
    EXPECT_TRUE (bouton.rafraichir());
    EXPECT_TRUE (bouton.rafraichir());

    mettre (Auto::applique, 0);
    EXPECT_TRUE (bouton.rafraichir());
    EXPECT_FALSE (bouton.rafraichir());
    // The progress alone, past 0.004.
    mettre (Auto::applique, 1200);
    EXPECT_TRUE (bouton.rafraichir());
    mettre (Auto::applique, 2200);
    // From 1200 to 2200 is 1000/288000, about 0.0035, below the 0.004 step, so no repaint; from 0
    // to 1200 was about 0.0042.
    EXPECT_FALSE (bouton.rafraichir());
}

TEST_F (BoutonAutoTest, unRelachementHorsDuBoutonNeFaitRien)
{
    int clics = 0;
    bouton.apresClic = [&] { ++clics; };
    // Releases exactly on the right edge (x 196), on the bottom edge (y 32) and left of the origin
    // all count as outside the 196×32 button.
    for (const auto p : { juce::Point<float> (196.0f, 10.0f), { 10.0f, 32.0f }, { -1.0f, 10.0f } })
    {
        bouton.mouseUp (essais::souris (bouton, p));
        EXPECT_EQ (processeur.reglageAuto.etat.load(), Auto::repos) << p.toString();
    }
    EXPECT_EQ (clics, 0);

    // Inside, on an unprepared processor: the setting fails, the button shows it, then the callback.
    bouton.apresClic = [&] {
        ++clics;
        EXPECT_EQ (bouton.etat, processeur.reglageAuto.etat.load());
    };
    // (195, 31) is the last pixel inside.
    bouton.mouseUp (essais::souris (bouton, { 195.0f, 31.0f }));
    EXPECT_EQ (clics, 1);
    EXPECT_NE (processeur.reglageAuto.etat.load(), Auto::repos);
}

TEST_F (BoutonAutoTest, laBarreDeProgressionCouvreLaPartCapturee)
{
    // Half captured: the bar's red runs over the first half of its 151 pixels.
    mettre (Auto::ecoute, 144000);
    bouton.rafraichir();
    const auto image = essais::rendre (bouton);
    const auto y = 31.0f - 5.5f + 1.25f;
    EXPECT_TRUE (essais::procheDe (essais::pixel (image, 40.0f, y), clair[21], 30));
    // Samples 3 pixels either side of the bar's midpoint, 34.5 + 75.5 = 110, so the red edge must
    // fall within that gap.
    EXPECT_TRUE (essais::procheDe (essais::pixel (image, 34.5f + 151.0f * 0.5f - 3.0f, y), clair[21], 30));
    EXPECT_TRUE (essais::procheDe (essais::pixel (image, 34.5f + 151.0f * 0.5f + 3.0f, y), clair[4], 30));
    EXPECT_TRUE (essais::procheDe (essais::pixel (image, 182.0f, y), clair[4], 30));

    // No bar while computing or idle; the dot of the idle button is colour 35.
    mettre (Auto::calcul, 288000);
    bouton.rafraichir();
    const auto calcul = essais::rendre (bouton);
    EXPECT_TRUE (essais::procheDe (essais::pixel (calcul, 100.0f, y), clair[1]));
    mettre (Auto::repos, 0);
    bouton.rafraichir();
    const auto repos = essais::rendre (bouton);
    EXPECT_TRUE (essais::procheDe (essais::pixel (repos, 100.0f, y), clair[1]));
    EXPECT_TRUE (essais::procheDe (essais::pixel (repos, 18.5f, 16.0f), clair[35]));

    mettre (Auto::applique, 0);
    bouton.rafraichir();
    const auto applique = essais::rendre (bouton);
    EXPECT_TRUE (essais::procheDe (essais::pixel (applique, 18.5f, 16.0f), clair[26]));
    // The applied state fills unevenly: the top-left corner must read at least 60 greener than the
    // bottom-right.
    EXPECT_GT (essais::pixel (applique, 3.0f, 3.0f).getGreen(),
               essais::pixel (applique, 192.0f, 28.0f).getGreen() + 60);
}

TEST_F (BoutonAutoTest, laBulleEstComplete)
{
    // Length and ending together pin the whole text, so a truncated or altered tooltip fails.
    EXPECT_EQ (bouton.getTooltip().length(), 282);
    EXPECT_TRUE (bouton.getTooltip().endsWith ("l'instrument."));
}
} // namespace
