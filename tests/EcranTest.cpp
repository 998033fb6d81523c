#include "editor/Ecran.h"
#include "editor/Dessin.h"
#include "editor/Palette.h"
#include "processor/GateProcessor.h"

#include "support/ParametresEssai.h"
#include "support/Rendu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using brivane::theme::clair;
using brivane::theme::texteUtf8;
using Colonne = GateProcessor::Colonne;

constexpr Colonne silence { 0.0f, 0.0f, 0.0f, 1.0f, 0.0f };

/** The background of the display at row y, at its editor height of 236. */
juce::Colour fond (float y) { return clair[12].interpolatedWith (clair[13], y / 236.0f); }

int ecart (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

bool rouge (juce::Colour c) { return c.getRed() - c.getGreen() > 80; }
bool bleu (juce::Colour c) { return c.getBlue() - c.getRed() > 40; }

int compter (const juce::Image& image, juce::Rectangle<int> zone, const std::function<bool (juce::Colour)>& critere)
{
    int n = 0;
    for (int y = zone.getY(); y < zone.getBottom(); ++y)
        for (int x = zone.getX(); x < zone.getRight(); ++x)
            n += critere (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

/** A detector level whose trace lies on y = 60.5 at the editor's size: it fills pixel row 60. */
const float cleLigne60 = std::pow (10.0f, (80.0f * 42.5f / 67.0f - 80.0f) / 20.0f);

struct EcranTest : ::testing::Test
{
    essais::PaletteClaire palette;
    GateProcessor processeur;
    GateEditor::Ecran ecran { processeur };

    EcranTest() { ecran.setSize (1008, 236); }

    /** Every ring entry e from colonne (e), then the count. */
    template<typename F>
    void remplir (std::int32_t colonnes, F&& colonne)
    {
        for (int e = 0; e < GateProcessor::tailleHistorique; ++e)
        {
            const Colonne c = colonne (e);
            const auto i = (std::size_t) e;
            processeur.historiqueEntree[i] = c.entree;
            processeur.historiqueSortie[i] = c.sortie;
            processeur.historiqueCle[i] = c.cle;
            processeur.historiqueGain[i] = c.gain;
            processeur.historiqueOuvert[i] = c.ouvert;
        }
        processeur.colonnesEcrites = colonnes;
    }

    void bouger (float x, float y) { ecran.mouseMove (essais::souris (ecran, { x, y })); }
};

TEST_F (EcranTest, lesZonesSuiventLaTailleEtLaBulleEstExacte)
{
    EXPECT_EQ (ecran.zoneOnde, juce::Rectangle<float> (46, 36, 880, 134));
    EXPECT_EQ (ecran.zoneGain, juce::Rectangle<float> (46, 192, 880, 30));
    EXPECT_EQ (ecran.zoneReduction, juce::Rectangle<float> (958, 36, 14, 186));

    // Counted in characters: the accents and the two minus signs are one each.
    const auto bulle = ecran.getTooltip();
    EXPECT_EQ (bulle.length(), 362);
    EXPECT_TRUE (bulle.contains (texteUtf8 ("(double-clic : −40 dB)")));
    EXPECT_TRUE (bulle.contains (texteUtf8 ("(Threshold − Hysteresis)")));
}

TEST_F (EcranTest, chaqueColonneDePixelMontreSaColonneLaPlusRecenteADroite)
{
    // A scattered pattern over the ring: any shift, mirror or wrong mask shows in many pixels.
    const auto marquee = [] (int e) { return ((((unsigned) e * 2654435761u) >> 16) & 1u) != 0; };
    remplir (0, [&] (int e) { return marquee (e) ? Colonne { 0.5f, 0.0f, 0.0f, 1.0f, 0.0f } : silence; });

    struct Cas
    {
        std::int32_t colonnes;
        int premierPixel; // the pixels left of it stay empty
        int entreePixel0; // pixel i shows entry (entreePixel0 + i) & 2047
    };
    const Cas cas[] = { { 100, 780, -780 },
                        { 1000, 0, 120 },
                        { std::numeric_limits<std::int32_t>::max(), 0, 1167 },
                        // The count after the largest one: the picture moves on by one pixel.
                        { GateProcessor::colonneSuivante (std::numeric_limits<std::int32_t>::max()), 0, 1168 } };
    const auto y = 160.0f; // inside a −6 dB bar, clear of every line
    const auto barre = fond (y).overlaidWith (clair[16].withAlpha ((juce::uint8) 0x6b));
    for (const auto& c : cas)
    {
        processeur.colonnesEcrites = c.colonnes;
        const auto image = essais::rendre (ecran);
        int erreurs = 0, premiere = -1;
        for (int i = 0; i < 880; ++i)
        {
            const auto attendu = i >= c.premierPixel && marquee ((c.entreePixel0 + i) & 2047);
            const auto vu = essais::pixel (image, 46.0f + (float) i, y);
            if (! essais::procheDe (vu, attendu ? barre : fond (y), 8))
            {
                ++erreurs;
                if (premiere < 0)
                    premiere = i;
            }
        }
        EXPECT_EQ (erreurs, 0) << c.colonnes << " columns, first wrong pixel " << premiere;
    }
}

TEST_F (EcranTest, lesColonnesSEmpilentSurligneEntreeSortieEtDetecteur)
{
    // Blocks of 100 columns; with 880 written, pixel i shows entry i.
    remplir (880, [] (int e) {
        switch (e / 100)
        {
            case 0: return Colonne { 1.0f, 0.1f, 0.0f, 1.0f, 1.0f };       // open
            case 1: return Colonne { 1.0f, 0.1f, 0.0f, 0.8f, 0.0f };       // closed, most let through
            case 2: return Colonne { 1.0f, 0.1f, 0.0f, 0.2f, 0.0f };       // closed
            case 3: return Colonne { 0.0f, 0.0f, cleLigne60, 1.0f, 1.0f }; // open, nothing comes in
            default: return silence;
        }
    });
    const auto image = essais::rendre (ecran);

    const auto surligne = [] (float y) { return fond (y).overlaidWith (clair[21].withAlpha ((juce::uint8) 0x21)); };
    const auto entree = [] (juce::Colour dessous) {
        return dessous.overlaidWith (clair[16].withAlpha ((juce::uint8) 0x6b));
    };
    const auto ouverte = clair[21].withAlpha ((juce::uint8) 0xeb);
    const auto fermee = clair[30].withAlpha ((juce::uint8) 0xf2);
    const auto detecteur = clair[19].withAlpha ((juce::uint8) 0x8c);

    struct Cas
    {
        int pixel;
        float y;
        juce::Colour attendue;
    };
    // Row 125 lies in the −20 dB output bars, row 160 only in the 0 dB input bars.
    const Cas cas[] = { { 50, 160, entree (surligne (160)) },
                        { 50, 125, entree (surligne (125)).overlaidWith (ouverte) },
                        { 150, 160, entree (fond (160)) },
                        { 150, 125, entree (fond (125)).overlaidWith (ouverte) },
                        { 250, 125, entree (fond (125)).overlaidWith (fermee) },
                        { 350, 160, surligne (160) },
                        { 350, 60, surligne (60).overlaidWith (detecteur) },
                        { 450, 60, fond (60) },
                        { 450, 125, fond (125) } };
    for (const auto& c : cas)
        EXPECT_TRUE (essais::procheDe (essais::pixel (image, 46.0f + (float) c.pixel, c.y), c.attendue, 8))
            << "pixel " << c.pixel << ", row " << c.y;
}

TEST_F (EcranTest, lesLignesDuSeuilEtDeFermeture)
{
    // −40 dB: lines on y 69.5 and 136.5, dashes of 5 from the left edge, gaps of 3.
    essais::regler (processeur, "hysteresis", 0.0f);
    auto image = essais::rendre (ecran);
    const auto trait = [&] (float y) { return fond (y).overlaidWith (clair[18].withAlpha (0.85f)); };
    const auto grille = [&] (float y) { return fond (y).overlaidWith (clair[14]); };
    EXPECT_TRUE (essais::procheDe (essais::pixel (image, 48, 69), trait (69), 8));
    EXPECT_TRUE (essais::procheDe (essais::pixel (image, 48, 136), trait (136), 8));
    EXPECT_TRUE (essais::procheDe (essais::pixel (image, 56, 136), trait (136), 8));
    // In a gap, the −40 dB grid lines: 69.5 and 136.5 go to the even rows.
    EXPECT_TRUE (essais::procheDe (essais::pixel (image, 52, 69), fond (69)));
    EXPECT_TRUE (essais::procheDe (essais::pixel (image, 52, 70), grille (70)));
    EXPECT_TRUE (essais::procheDe (essais::pixel (image, 52, 136), grille (136)));
    EXPECT_TRUE (essais::procheDe (essais::pixel (image, 52, 137), fond (137)));

    // The close lines (fine dashes of 1.5 from the left edge): at −44 dB, y 72.85 and 133.15.
    struct Cas
    {
        float hysteresis;
        bool lignes;
    };
    for (const Cas c : { Cas { 0.0f, false }, Cas { 4.0f, true } })
    {
        essais::regler (processeur, "hysteresis", c.hysteresis);
        image = essais::rendre (ecran);
        // Each line's row, then a row 2 pixels further from the threshold line.
        for (const auto& [y, yLibre] : { std::pair { 72.0f, 74.0f }, std::pair { 133.0f, 131.0f } })
        {
            EXPECT_EQ (ecart (essais::pixel (image, 46, y), fond (y)) > 30, c.lignes) << c.hysteresis << " at " << y;
            EXPECT_LE (ecart (essais::pixel (image, 49, y), fond (y)), 6) << "gap at " << y;
            EXPECT_LE (ecart (essais::pixel (image, 46, yLibre), fond (yLibre)), 6) << "beside " << y;
        }
    }

    // At −80 dB both lines lie on the centre line; a press there takes the upper one.
    essais::regler (processeur, "seuil", -80.0f);
    EXPECT_FLOAT_EQ (ecran.ySeuil(), 103.0f);
    image = essais::rendre (ecran);
    EXPECT_TRUE (essais::procheDe (essais::pixel (image, 48, 103), trait (103), 8));
    EXPECT_TRUE (ecran.saisir ({ 400.0f, 104.0f }));
    EXPECT_FALSE (ecran.ligneBasse);
    EXPECT_FLOAT_EQ (ecran.prise, 1.0f);
    ecran.mouseUp (essais::souris (ecran, { 400.0f, 104.0f }));
}

TEST_F (EcranTest, lEtiquetteDuSeuilPasseSousLaLignePresDuHautEtSAllumeAuSurvol)
{
    // At x 918 the label's box has neither grip nor text; lit, it is filled in colour 18.
    struct Cas
    {
        float seuil;
        float yBoite, yVide;
    };
    for (const Cas c : { Cas { -21.4f, 64.0f, 44.0f }, Cas { -21.5f, 44.0f, 64.0f } })
    {
        essais::regler (processeur, "seuil", c.seuil);
        bouger (500.0f, ecran.ySeuil());
        ASSERT_TRUE (ecran.survol) << c.seuil;
        EXPECT_TRUE (ecran.getMouseCursor() == juce::MouseCursor::UpDownResizeCursor);
        auto image = essais::rendre (ecran);
        EXPECT_TRUE (essais::procheDe (essais::pixel (image, 918, c.yBoite), clair[18])) << c.seuil;
        EXPECT_TRUE (essais::procheDe (essais::pixel (image, 918, c.yVide), fond (c.yVide))) << c.seuil;

        ecran.mouseExit (essais::souris (ecran, { 500.0f, -5.0f }));
        EXPECT_FALSE (ecran.survol);
        EXPECT_TRUE (ecran.getMouseCursor() == juce::MouseCursor::NormalCursor);
        image = essais::rendre (ecran);
        EXPECT_TRUE (essais::procheDe (essais::pixel (image, 918, c.yBoite), fond (c.yBoite))) << c.seuil;
    }
}

TEST_F (EcranTest, leSurvolPrendHuitPixelsAutourDesLignesDansLaZone)
{
    // At 0 dB the lines lie on the plot's top and bottom edges, y 36 and 170.
    essais::regler (processeur, "seuil", 0.0f);
    struct Cas
    {
        float x, y;
        bool surLigne;
    };
    const Cas cas[] = { { 45.9f, 36, false }, { 46, 36, true },       { 925.9f, 36, true },  { 926, 36, false },
                        { 400, 28, true },    { 400, 44, true },      { 400, 44.1f, false }, { 400, 103, false },
                        { 400, 162, true },   { 400, 161.9f, false }, { 400, 177.9f, true }, { 400, 178, false } };
    for (const auto& c : cas)
    {
        bouger (c.x, c.y);
        EXPECT_EQ (ecran.survol, c.surLigne) << c.x << "," << c.y;
        EXPECT_EQ (ecran.getMouseCursor() == juce::MouseCursor::UpDownResizeCursor, c.surLigne);
    }
}

TEST_F (EcranTest, unGlisserEstUnGesteSurLaGrilleDuDemiDecibel)
{
    // A plot half-height of 64 keeps the arithmetic exact, so the halves below are real halves.
    ecran.setSize (1008, 230);
    ASSERT_FLOAT_EQ (ecran.zoneOnde.getHeight(), 128.0f);
    auto& param = essais::parametre (processeur, "seuil");
    struct Cas
    {
        float yPrise, yGlisse, attendu; // −40 dB: lines at y 68 and 132, centre 100
    };
    const Cas cas[] = {
        { 68, 37, -1.5f },   // −1.25: halves away from zero, not to −1
        { 68, 41, -6.5f },   // −6.25
        { 70, 39, -1.5f },   // the grab offset is kept
        { 130, 161, -1.5f }, // the lower line moves both alike
        { 68, 84, -60.0f },  { 68, 100, -80.0f }, { 68, 36, 0.0f }, { 68, -20, 0.0f }, // beyond the top
        { 132, 260, 0.0f },                                                            // beyond the bottom
        { 68, 68, -40.0f },
    };
    for (const auto& c : cas)
    {
        essais::regler (processeur, "seuil", -40.0f);
        essais::CompteurGestes gestes (param);
        ecran.mouseDown (essais::souris (ecran, { 500.0f, c.yPrise }));
        ecran.mouseDrag (essais::souris (ecran, { 520.0f, c.yGlisse }));
        EXPECT_NEAR (essais::valeur (processeur, "seuil"), c.attendu, 1.0e-4f) << c.yPrise << " to " << c.yGlisse;
        EXPECT_EQ (gestes.debuts, 1);
        EXPECT_EQ (gestes.fins, 0);
        ecran.mouseUp (essais::souris (ecran, { 520.0f, c.yGlisse }));
        ecran.mouseUp (essais::souris (ecran, { 520.0f, c.yGlisse }));
        EXPECT_EQ (gestes.fins, 1);
        EXPECT_FALSE (ecran.glisse);
    }

    // Through every height, one gesture, every value on the grid within the range.
    essais::regler (processeur, "seuil", -40.0f);
    essais::CompteurGestes gestes (param);
    ecran.mouseDown (essais::souris (ecran, { 500.0f, 68.0f }));
    for (auto y = -40.0f; y < 280.0f; y += 0.37f)
    {
        ecran.mouseDrag (essais::souris (ecran, { 500.0f, y }));
        const auto v = essais::valeur (processeur, "seuil");
        EXPECT_TRUE (v >= -80.0f && v <= 0.0f) << y;
        EXPECT_NEAR (2.0f * v, std::round (2.0f * v), 1.0e-3f) << y;
    }
    ecran.mouseUp (essais::souris (ecran, { 500.0f, 280.0f }));
    EXPECT_EQ (gestes.debuts, 1);
    EXPECT_EQ (gestes.fins, 1);
    EXPECT_GT (gestes.changements, 100);

    // A press beside the lines grabs nothing.
    essais::CompteurGestes aucun (param);
    ecran.mouseDown (essais::souris (ecran, { 500.0f, 90.0f }));
    ecran.mouseDrag (essais::souris (ecran, { 500.0f, 40.0f }));
    ecran.mouseUp (essais::souris (ecran, { 500.0f, 40.0f }));
    EXPECT_EQ (aucun.debuts + aucun.fins + aucun.changements, 0);
}

TEST_F (EcranTest, unSecondPointeurNeCommenceNiNeFinitLeGlisser)
{
    // −40 dB: lines at y 68 and 132, as above. The mouse grabs the upper line; a pen presses the
    // lower one, drags and lets go while the mouse still holds the line.
    ecran.setSize (1008, 230);
    auto& param = essais::parametre (processeur, "seuil");
    const auto stylet = essais::stylet();
    ASSERT_TRUE (stylet != juce::Desktop::getInstance().getMainMouseSource());
    const auto duStylet = [&] (float y) {
        return essais::souris (ecran, { 600.0f, y }, 1, juce::ModifierKeys::leftButtonModifier, stylet);
    };
    essais::regler (processeur, "seuil", -40.0f);
    essais::CompteurGestes gestes (param);
    ecran.mouseDown (essais::souris (ecran, { 500.0f, 68.0f }));
    ecran.mouseDown (duStylet (132.0f));
    ecran.mouseDrag (duStylet (161.0f));
    EXPECT_NEAR (essais::valeur (processeur, "seuil"), -40.0f, 1.0e-4f);
    ecran.mouseUp (duStylet (161.0f));
    EXPECT_EQ (gestes.debuts, 1);
    EXPECT_EQ (gestes.fins, 0);
    EXPECT_TRUE (ecran.glisse);

    ecran.mouseDrag (essais::souris (ecran, { 520.0f, 41.0f }));
    EXPECT_NEAR (essais::valeur (processeur, "seuil"), -6.5f, 1.0e-4f);
    ecran.mouseUp (essais::souris (ecran, { 520.0f, 41.0f }));
    EXPECT_EQ (gestes.fins, 1);
    EXPECT_FALSE (ecran.glisse);

    // Pressed during the drag, the pen lets go after it: nothing more.
    ecran.mouseDown (essais::souris (ecran, { 500.0f, 41.0f }));
    ecran.mouseDown (duStylet (41.0f));
    ecran.mouseUp (essais::souris (ecran, { 500.0f, 41.0f }));
    ecran.mouseUp (duStylet (41.0f));
    EXPECT_EQ (gestes.debuts, 2);
    EXPECT_EQ (gestes.fins, 2);
}

TEST_F (EcranTest, leDoubleClicSurUneLigneRameneMoinsQuaranteEnUnGeste)
{
    // −20 dB: lines on y 52.75 and 153.25.
    struct Cas
    {
        float x, y;
        bool remet;
    };
    const Cas cas[] = { { 400, 52.75f, true },
                        { 400, 161.25f, true },
                        { 400, 72.75f, false },
                        { 30, 52.75f, false },
                        { 400, 103, false } };
    auto& param = essais::parametre (processeur, "seuil");
    for (const auto& c : cas)
    {
        essais::regler (processeur, "seuil", -20.0f);
        essais::CompteurGestes gestes (param);
        ecran.mouseDoubleClick (essais::souris (ecran, { c.x, c.y }, 2));
        EXPECT_NEAR (essais::valeur (processeur, "seuil"), c.remet ? -40.0f : -20.0f, 1.0e-4f) << c.x << "," << c.y;
        EXPECT_EQ (gestes.debuts, c.remet ? 1 : 0);
        EXPECT_EQ (gestes.fins, c.remet ? 1 : 0);
    }
}

TEST_F (EcranTest, detruitEnPleinGlisserIlTermineSonGeste)
{
    auto& param = essais::parametre (processeur, "seuil");
    essais::CompteurGestes gestes (param);
    {
        GateEditor::Ecran autre { processeur };
        autre.setSize (1008, 236);
        autre.mouseDown (essais::souris (autre, { 400.0f, 69.5f }));
        ASSERT_TRUE (autre.glisse);
        EXPECT_EQ (gestes.fins, 0);
    }
    EXPECT_EQ (gestes.debuts, 1);
    EXPECT_EQ (gestes.fins, 1);
}

TEST_F (EcranTest, laBandeDeGainSuitLeMix)
{
    struct Cas
    {
        float mix, gain;
        bool rempli193, rempli198; // the strip's fill, 1 and 6 rows below its top
        bool ligne192, ligne195;   // the gain line on the top row, about 3 rows below
    };
    const Cas cas[] = {
        { 0, 0, false, false, true, false },
        { 50, 0, true, false, false, true }, // −6.02 dB
        { 100, 0, true, true, false, false },
        { 100, std::numeric_limits<float>::quiet_NaN(), false, false, true, false }, // drawn as 1
    };
    const auto remplissage = [] (float y) { return fond (y).overlaidWith (clair[31]); };
    for (const auto& c : cas)
    {
        essais::regler (processeur, "mix", c.mix);
        remplir (880, [&] (int) { return Colonne { 0.5f, 0.5f, 0.0f, c.gain, 1.0f }; });
        const auto image = essais::rendre (ecran);
        const auto x = 446.0f;
        EXPECT_EQ (essais::procheDe (essais::pixel (image, x, 193), remplissage (193), 8), c.rempli193) << c.mix;
        EXPECT_EQ (essais::procheDe (essais::pixel (image, x, 198), remplissage (198), 8), c.rempli198) << c.mix;
        EXPECT_EQ (rouge (essais::pixel (image, x, 192)), c.ligne192) << c.mix;
        EXPECT_EQ (rouge (essais::pixel (image, x, 195)), c.ligne195) << c.mix;
    }
}

TEST_F (EcranTest, leVumetreDeReductionEtSaLecture)
{
    struct Cas
    {
        float reduction;
        const char* texte;
        bool texteRouge;
        float yRempli, yVide; // meter rows at x 965; −1 for none
    };
    const Cas cas[] = { { 100, "−∞", true, 218, -1 },
                        { 0.05f, "0,0 dB", false, -1, 40 },
                        { 12.34f, "−12,3 dB", true, 70, 80 },
                        { 60, "−60,0 dB", true, 218, -1 },
                        { 75, "−75,0 dB", true, 218, -1 } };
    remplir (880, [] (int) { return Colonne { 0.5f, 0.5f, 0.0f, 1.0f, 0.0f }; });
    for (const auto& c : cas)
    {
        ecran.reduction = c.reduction;
        EXPECT_EQ (GateEditor::Ecran::texteReduction (c.reduction), texteUtf8 (c.texte));
        const auto image = essais::rendre (ecran);
        // The readout's corner of the top row holds nothing else.
        EXPECT_EQ (compter (image, { 944, 12, 48, 12 }, rouge) > 10, c.texteRouge) << c.reduction;
        EXPECT_TRUE (rouge (essais::pixel (image, 965, 40)) == (c.yRempli > 0)) << c.reduction;
        if (c.yRempli > 0)
        {
            EXPECT_TRUE (rouge (essais::pixel (image, 965, c.yRempli))) << c.reduction;
        }
        if (c.yVide > 0)
        {
            EXPECT_TRUE (essais::procheDe (essais::pixel (image, 965, c.yVide), clair[1])) << c.reduction;
        }
    }

    // The held peak: a bar of 2 rows at 38 + 182 × crete / 60, from 0.05 dB up.
    ecran.reduction = 0.0f;
    for (const float crete : { 0.05f, 30.0f })
    {
        ecran.crete = crete;
        const auto image = essais::rendre (ecran);
        EXPECT_EQ (essais::procheDe (essais::pixel (image, 965, 128), clair[5]), crete > 1.0f) << crete;
        EXPECT_EQ (essais::procheDe (essais::pixel (image, 965, 129), clair[5]), crete > 1.0f) << crete;
        EXPECT_TRUE (essais::procheDe (essais::pixel (image, 965, 131), clair[1])) << crete;
    }
}

TEST_F (EcranTest, sansSonLaPorteEstFermeeEtLIndiceParait)
{
    // The threshold on the centre line keeps its lines out of the hint's box.
    essais::regler (processeur, "seuil", -80.0f);
    processeur.porte.ouvert = true;
    struct Cas
    {
        std::int32_t colonnes;
        float entree; // of every column
        bool ouverte;
    };
    const Cas cas[] = { { 0, 0.5f, false }, { 300, 0.00001f, false }, { 300, 0.5f, true } };
    for (const auto& c : cas)
    {
        remplir (c.colonnes, [&] (int) { return Colonne { c.entree, 0.0f, cleLigne60, 1.0f, 1.0f }; });
        const auto image = essais::rendre (ecran);
        const auto pilule =
            compter (image, { 640, 18, 300, 1 }, [] (juce::Colour p) { return essais::procheDe (p, clair[27], 10); });
        EXPECT_EQ (pilule > 20, c.ouverte) << c.colonnes << " columns of " << c.entree;
        // The hint's text is dark on the plot's light background.
        const auto indice = compter (image, { 400, 124, 170, 18 }, [] (juce::Colour p) { return p.getRed() < 128; });
        EXPECT_EQ (indice > 20, ! c.ouverte) << c.colonnes << " columns of " << c.entree;
        // The detector is drawn only while something comes in.
        EXPECT_EQ (bleu (essais::pixel (image, 900, 60)), c.ouverte) << c.colonnes << " columns of " << c.entree;
    }
}

TEST_F (EcranTest, leBandeauKeyListenPasseDevantLOnde)
{
    remplir (880, [] (int) { return Colonne { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f }; });
    for (const bool ecoute : { false, true })
    {
        essais::regler (processeur, "ecoute", ecoute ? 1.0f : 0.0f);
        const auto image = essais::rendre (ecran);
        // Its outline's top row, at the plot's centre.
        EXPECT_EQ (rouge (essais::pixel (image, 486, 42)), ecoute);
    }
}
} // namespace

namespace
{
/** A column of a lively track: bursts, the gate opening and closing, a detector that jumps
    from top to bottom (sharp joins) and a gain that swings; the same column for the same j. */
Colonne colonneVivante (std::int64_t j)
{
    const auto t = (float) j;
    const auto salve = (j / 37) % 3 != 0;
    const auto entree = salve ? 0.3f + 0.25f * std::sin (t * 0.31f) : 0.0003f;
    const auto ouvert = salve && j % 37 > 4 ? 1.0f : 0.0f;
    const auto gain = ouvert > 0.5f ? 1.0f : 0.02f + 0.3f * (float) (j % 5) / 5.0f;
    const auto cle = j % 3 == 0 ? 0.9f : (j % 7 == 0 ? 0.00001f : 0.05f);
    return { entree, entree * gain, cle, gain, ouvert };
}

int ecartMaximal (const juce::Image& a, const juce::Image& b, int& differents)
{
    differents = 0;
    int maximum = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const auto e = juce::jmax (ecart (p, q), std::abs (p.getAlpha() - q.getAlpha()));
            differents += e > 0 ? 1 : 0;
            maximum = juce::jmax (maximum, e);
        }
    return maximum;
}
} // namespace

// The cached layers keep the pixels of drawing every step anew: after each batch of new columns
// (a few, one, a whole plot and more, across the ring's wrap), at both pixel scales, through
// silence, and when a setting the columns use changes.
TEST_F (EcranTest, lesCalquesEnCacheSArretentALEchelleMaximale)
{
    // Past the largest cached scale the layers would take hundreds of MB: the display is then
    // drawn anew, and its cached images stay as the last scale within the limit left them.
    GateEditor::Ecran e (processeur);
    e.setSize (1008, 236);
    e.setVisible (true);
    remplir (1200, [] (int j) { return colonneVivante (j); });
    for (const float echelle : { 1.0f, 4.0f, 8.0f, 16.0f })
    {
        const auto image = essais::rendre (e, echelle);
        EXPECT_EQ (image.getWidth(), juce::roundToInt (1008 * echelle));
        const int plafond = 1008 * GateEditor::echelleCacheMax;
        for (const auto* calque : { &e.fixe, &e.brouillon, &e.anneaux[0].image, &e.anneaux[1].image })
            EXPECT_LE (calque->getWidth(), plafond) << echelle;
        EXPECT_EQ (e.fixe.getWidth(), 1008 * (int) std::min (echelle, 4.0f)) << echelle;
    }
}

TEST_F (EcranTest, lesCalquesEnCacheGardentLesPixelsDuDessinComplet)
{
    struct Etape
    {
        std::int64_t colonnes; // how many new columns before this render
        float mix;
        bool silence; // the new columns are silent
    };
    const Etape etapes[] = {
        { 300, 100, false }, { 7, 100, false },   { 1, 100, false },   { 13, 100, false }, { 600, 100, false },
        { 6, 100, false },   { 879, 100, false }, { 881, 100, false }, { 7, 50, false },   { 2000, 100, false },
        { 900, 100, true },  { 7, 100, true },    { 20, 100, false },  { 5, 100, false },
    };
    for (const float echelle : { 1.0f, 2.0f })
    {
        GateEditor::Ecran cache (processeur), complet (processeur);
        for (auto* e : { &cache, &complet })
            e->setSize (1008, 236);
        complet.avecCache = false;
        cache.setVisible (true);

        std::int64_t fin = 0;
        for (const auto& etape : etapes)
        {
            for (auto j = fin; j < fin + etape.colonnes; ++j)
            {
                const auto c = etape.silence ? silence : colonneVivante (j);
                const auto i = GateProcessor::entreeDeColonne ((std::int32_t) j);
                processeur.historiqueEntree[i] = c.entree;
                processeur.historiqueSortie[i] = c.sortie;
                processeur.historiqueCle[i] = c.cle;
                processeur.historiqueGain[i] = c.gain;
                processeur.historiqueOuvert[i] = c.ouvert;
            }
            fin += etape.colonnes;
            processeur.colonnesEcrites = (std::int32_t) fin;
            essais::regler (processeur, "mix", etape.mix);

            // Columns kept in the ring from where they stood earlier may round a stroke's outline
            // differently from where they stand now: one level at a few anti-aliased pixels.
            int differents = 0;
            const auto image = essais::rendre (cache, echelle);
            const auto ecartVu = ecartMaximal (image, essais::rendre (complet, echelle), differents);
            EXPECT_LE (ecartVu, 1) << differents << " pixels differ at scale " << echelle << " after " << fin
                                   << " columns";
            // A few strokes' edges at most (the worst seen: 21 pixels at scale 1, 187 at scale 2).
            EXPECT_LE (differents, 256 * (int) (echelle * echelle)) << "after " << fin << " columns";
        }
    }
}

// Between two ticks, new columns and a new meter value change pixels only inside the areas the
// timer repaints for them.
TEST_F (EcranTest, lesZonesRedessineesContiennentToutCeQuiChange)
{
    struct Cas
    {
        bool colonnes, metre;
    };
    const Cas cas[] = { { true, false }, { false, true }, { true, true } };
    for (const auto& c : cas)
    {
        for (const bool avecCache : { true, false })
        {
            ecran.avecCache = avecCache;
            ecran.reduction = 0.0f;
            std::int64_t fin = 1200;
            remplir ((std::int32_t) fin, [] (int e) { return colonneVivante (e); });
            processeur.porte.ouvert = false;
            const auto avant = essais::rendre (ecran);

            if (c.colonnes)
            {
                // From silence into a burst: the pill opens and the hint goes.
                for (auto j = fin; j < fin + 7; ++j)
                {
                    const auto i = GateProcessor::entreeDeColonne ((std::int32_t) j);
                    processeur.historiqueEntree[i] = 0.9f;
                    processeur.historiqueSortie[i] = 0.9f;
                    processeur.historiqueCle[i] = 0.9f;
                    processeur.historiqueGain[i] = 1.0f;
                    processeur.historiqueOuvert[i] = 1.0f;
                }
                processeur.colonnesEcrites = (std::int32_t) (fin + 7);
                processeur.porte.ouvert = true;
            }
            if (c.metre)
                ecran.reduction = 24.0f;
            const auto apres = essais::rendre (ecran);

            const auto zones = ecran.zonesChangeantes (c.colonnes, c.metre);
            int changes = 0, dehors = 0;
            for (int y = 0; y < avant.getHeight(); ++y)
                for (int x = 0; x < avant.getWidth(); ++x)
                    if (avant.getPixelAt (x, y) != apres.getPixelAt (x, y))
                    {
                        ++changes;
                        dehors += zones.containsPoint ({ x, y }) ? 0 : 1;
                    }
            EXPECT_GT (changes, 0) << c.colonnes << c.metre;
            EXPECT_EQ (dehors, 0) << c.colonnes << c.metre << " cache " << avecCache;
        }
    }
}
