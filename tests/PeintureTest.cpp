#include "editor/Ecran.h"
#include "editor/GateEditor.h"
#include "editor/Palette.h"
#include "processor/GateProcessor.h"

#include "support/Rendu.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using brivane::theme::sombre;

struct PeintureTest : ::testing::Test
{
    // The link flag is the test's to set: the member's thread, unconnected, would clear it.
    PeintureTest() { processeur.membre.stopThread (5000); }

    GateProcessor processeur;
    GateEditor fenetre { processeur };

    /** The window painted into an image at a screen scale, as a display of that density would. */
    juce::Image peindre (float echelle)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt (1040 * echelle), juce::roundToInt (680 * echelle),
                           true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (echelle));
        fenetre.paint (g);
        return image;
    }

    /** How many pixels of the rectangle satisfy the test. */
    static int compter (const juce::Image& image, juce::Rectangle<int> zone, std::function<bool (juce::Colour)> test)
    {
        int n = 0;
        for (int y = zone.getY(); y < zone.getBottom(); ++y)
            for (int x = zone.getX(); x < zone.getRight(); ++x)
                n += test (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    }

    void ecrireStatut (const char* texte)
    {
        {
            const std::lock_guard<std::mutex> verrou (processeur.reglageAuto.verrou);
            processeur.reglageAuto.statut = juce::String (juce::CharPointer_UTF8 (texte));
        }
        fenetre.timerCallback();
    }

    // The status line's strip, its left and right ends.
    juce::Rectangle<int> gauche { 22, 608, 60, 18 }, droite { 1018 - 60, 608, 60, 18 };
};

bool clair (juce::Colour c) { return c.getRed() > 120 && c.getGreen() > 120 && c.getBlue() > 120; }
bool rouge (juce::Colour c) { return c.getRed() > 180 && c.getGreen() < 110 && c.getBlue() < 110; }
bool ambre (juce::Colour c) { return c.getRed() > 180 && c.getGreen() > 90 && c.getGreen() < 190 && c.getBlue() < 80; }

TEST_F (PeintureTest, leFondEstRenduALaDensiteDeLEcranPuisCopie)
{
    const std::pair<float, juce::Point<int>> cas[] = {
        { 1.0f, { 1040, 680 } }, { 0.5f, { 1040, 680 } }, { 2.0f, { 2080, 1360 } }, { 1.5f, { 1560, 1020 } }
    };
    for (const auto& [echelle, taille] : cas)
    {
        peindre (echelle);
        EXPECT_EQ (fenetre.fond->cache.getWidth(), taille.x) << echelle;
        EXPECT_EQ (fenetre.fond->cache.getHeight(), taille.y) << echelle;
    }

    // Copied while the size holds; rendered again after a layout, even at the same size.
    const auto cache = fenetre.fond->cache;
    peindre (1.5f);
    EXPECT_TRUE (fenetre.fond->cache == cache);
    fenetre.resized();
    peindre (1.5f);
    EXPECT_FALSE (fenetre.fond->cache == cache);
    EXPECT_TRUE (fenetre.fond->image.isValid());
    EXPECT_EQ (fenetre.fond->image.getWidth(), 2080);
    EXPECT_NE (fenetre.fond->cache.getPixelAt (2, 2).getARGB(), 0xff1a1a22u);
}

TEST_F (PeintureTest, uneImageIlliblePeintLeFondUni)
{
    const char illisible[] = "pas une image";
    fenetre.fond->donnees = illisible;
    fenetre.fond->taille = sizeof (illisible);
    fenetre.fond->image = {};
    fenetre.resized();
    peindre (1.0f);
    EXPECT_FALSE (fenetre.fond->image.isValid()); // tried again at the next rendering
    EXPECT_EQ (fenetre.fond->cache.getPixelAt (2, 2).getARGB(), 0xff1a1a22u);
    // The cards' shadows darken the flat colour under them.
    EXPECT_LT (fenetre.fond->cache.getPixelAt (500, 296).getBrightness(),
               juce::Colour (0xff1a1a22).getBrightness() - 0.01f);
}

TEST_F (PeintureTest, laLigneDEtatDansSesDeuxFormes)
{
    // Form 1: one explanation from the left, nothing at the right end.
    auto image = peindre (1.0f);
    EXPECT_GT (compter (image, gauche, clair), 10);
    EXPECT_EQ (compter (image, droite, clair), 0);

    // Form 2: the red "AUTO" label, the text, and the latency at the right end.
    ecrireStatut ("Auto : écoute en cours.");
    image = peindre (1.0f);
    EXPECT_GT (compter (image, { 22, 608, 30, 18 }, rouge), 10);
    EXPECT_GT (compter (image, droite, clair), 10);

    // In error: no label, the text in amber from the left edge.
    processeur.reglageAuto.etat = brivane::autoreglage::Auto::erreur;
    image = peindre (1.0f);
    EXPECT_EQ (compter (image, { 22, 608, 400, 18 }, rouge), 0);
    EXPECT_GT (compter (image, { 22, 608, 12, 18 }, ambre), 3);
}

TEST_F (PeintureTest, leLienAllongeLaLigneDEtat)
{
    // Form 1 runs further right with the link's words at its end.
    const auto finGauche = [this] {
        const auto image = peindre (1.0f);
        for (int x = 1017; x > 22; --x)
            if (compter (image, { x, 608, 1, 18 }, clair) > 0)
                return x;
        return 22;
    };
    const auto finSansLien = finGauche();
    processeur.membre.relie = true;
    EXPECT_GT (finGauche(), finSansLien + 60);
    processeur.membre.relie = false;

    const auto debutDroite = [this] {
        // The leftmost light pixel of the right-hand text.
        const auto image = peindre (1.0f);
        for (int x = 600; x < 1018; ++x)
            if (compter (image, { x, 608, 1, 18 }, clair) > 0)
                return x;
        return 1018;
    };
    ecrireStatut ("Auto : écoute en cours.");
    const auto sansLien = debutDroite();
    processeur.membre.relie = true;
    const auto avecLien = debutDroite();
    EXPECT_LT (avecLien, sansLien - 60);
}

TEST_F (PeintureTest, laLatenceEnMillisecondes)
{
    EXPECT_EQ (fenetre.texteLatence(), "5,0"); // before any rate
    for (const double frequence : { 48000.0, 44100.0 })
    {
        processeur.setRateAndBufferSizeDetails (frequence, 512);
        processeur.prepareToPlay (frequence, 512);
        EXPECT_EQ (processeur.porte.latence.load(), frequence == 48000.0 ? 240 : 221);
        EXPECT_EQ (fenetre.texteLatence(), "5,0") << frequence;
        processeur.releaseResources();
    }
}

TEST_F (PeintureTest, laFenetreEntiereHorsEcran)
{
    const auto dossier = juce::File::getCurrentWorkingDirectory().getChildFile ("rendus");
    dossier.createDirectory();
    for (const float echelle : { 1.0f, 2.0f })
    {
        const auto image = fenetre.createComponentSnapshot (fenetre.getLocalBounds(), true, echelle);
        ASSERT_EQ (image.getWidth(), juce::roundToInt (1040 * echelle));
        const auto fichier = dossier.getChildFile ("fenetre-x" + juce::String ((int) echelle) + ".png");
        fichier.deleteFile();
        juce::FileOutputStream flux (fichier);
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, flux));

        const auto p = [&] (int x, int y) {
            return image.getPixelAt (juce::roundToInt ((float) x * echelle), juce::roundToInt ((float) y * echelle));
        };
        // The header: the wordmark in white from x 47 on, the icon's gradient at its left.
        EXPECT_GT (compter (image, juce::Rectangle<int> (47, 20, 90, 20) * (int) echelle, clair), 40);
        EXPECT_TRUE (rouge (p (24, 36)) || rouge (p (26, 30))) << p (24, 36).toDisplayString (true);
        // The THRESHOLD knob's dark cap and the light panel beside it.
        EXPECT_LT (p (151, 412).getBrightness(), 0.3f);
        EXPECT_GT (p (280, 350).getBrightness(), 0.9f);
        // The display's light body over the dark background, and the status text below the panel.
        EXPECT_GT (p (30, 200).getBrightness(), 0.9f);
        EXPECT_LT (p (8, 200).getBrightness(), 0.3f);
        EXPECT_GT (compter (image, juce::Rectangle<int> (22, 608, 200, 18) * (int) echelle, clair), 30);
    }
}
} // namespace
