// The engine's preparation, call setup, key path and detectors.
#include "processor/ReglesPorte.h"
#include "support/BancPorte.h"
#include "support/CompteurAllocations.h"
#include "support/ParChemin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace banc;

TEST (PortePreparation, RatesGiveLatencyAndWindow)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();
    // The audio thread flushes subnormal numbers to 0.
    constexpr auto minNormal = std::numeric_limits<double>::min(), infime = minNormal / 1024.0;
    struct Cas
    {
        double taux, frequence;
        int latence, fenetre;
    };
    const Cas cas[] = {
        { 48000.0, 48000.0, 240, 480 }, { 44100.0, 44100.0, 221, 441 }, // 220.5 rounds away from zero
        { 96000.0, 96000.0, 480, 960 }, { 8000.0, 8000.0, 40, 80 },
        { 0.0, 48000.0, 240, 480 },     { -44100.0, 48000.0, 240, 480 },
        { nan, 48000.0, 240, 480 },     { inf, 48000.0, 240, 480 },
        { infime, 48000.0, 240, 480 },  { minNormal, minNormal, 1, 1 },
        { 50.0, 50.0, 1, 1 },           { 10.0, 10.0, 1, 1 }, // never below one sample
        { 150.0, 150.0, 1, 2 },                               // 0.75 → 1 and 1.5 → 2
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.taux);
        Porte p;
        p.preparer (c.taux);
        EXPECT_EQ (p.frequence, c.frequence);
        EXPECT_EQ (p.latence.load(), c.latence);
        EXPECT_EQ (p.tailleCle, c.latence + 1);
        EXPECT_EQ (p.fenetre, c.fenetre);
        EXPECT_EQ (p.capaciteFile, c.fenetre + 1);
        EXPECT_EQ (p.retards[1].size(), (size_t) c.latence);
        EXPECT_EQ (p.anneauxCle[1].size(), (size_t) c.latence + 1);
        EXPECT_EQ (p.valeursFile.size(), (size_t) c.fenetre + 1);
        EXPECT_EQ (p.indicesFile.size(), (size_t) c.fenetre + 1);
        EXPECT_TRUE (p.pret);
    }
}

TEST (PortePreparation, ClearsRunningStateAndForgetsTimes)
{
    Porte p;
    p.preparer (48000.0);
    auto r = executer (p, { sinus (4800, 1000.0, 0.5), sinus (4800, 1000.0, 0.5) }, toujoursOuvert());
    ASSERT_TRUE (p.ouvert.load());
    ASSERT_GT (p.gain2, 0.5);

    p.cleExterne = true;
    p.preparer (44100.0);
    EXPECT_FALSE (p.ouvert.load());
    EXPECT_TRUE (p.cleExterne.load()); // kept
    EXPECT_TRUE (p.aReinitialiser);
    EXPECT_EQ (p.gain1, 0.0);
    EXPECT_EQ (p.gain2, 0.0);
    EXPECT_EQ (p.compteur, 0);
    EXPECT_EQ (p.tailleFile, 0);
    EXPECT_EQ (p.moyenneCarree, 0.0);
    EXPECT_EQ (p.attaqueMs, -1.0);
    EXPECT_EQ (p.anticipationMs, -1.0);
    EXPECT_TRUE (std::all_of (p.retards[0].begin(), p.retards[0].end(), [] (float v) { return v == 0.0f; }));
    EXPECT_TRUE (std::all_of (p.anneauxCle[0].begin(), p.anneauxCle[0].end(), [] (float v) { return v == 0.0f; }));
    EXPECT_EQ (p.etats[2][1][0], 0.0);
    EXPECT_NEAR (p.coefLissage, 1.0 - std::exp (-1.0 / (44100.0 * 0.005)), 1e-15);
    EXPECT_NEAR (p.coefRms, 1.0 - std::exp (-1.0 / 441.0), 1e-15);

    // Closed again: a level between the close and the open thresholds does not open it.
    Reglages entre;
    entre.seuil = -8.0f;
    entre.hysteresis = 6.0f;
    executer (p, { sinus (4410, 1000.0, 0.3) }, entre);
    EXPECT_FALSE (p.ouvert.load());

    // Nor does a key between the thresholds from the first sample after a new preparation, read
    // as it enters: a gate left open by the preparation would stay open on it.
    executer (p, { sinus (4410, 1000.0, 0.5), sinus (4410, 1000.0, 0.5) }, toujoursOuvert());
    ASSERT_TRUE (p.ouvert.load());
    p.preparer (44100.0);
    Reglages dessous;
    dessous.seuil = -4.0f;
    dessous.hysteresis = 12.0f;
    dessous.anticipation = 5.0f;
    const auto f = executer (p, { palier (4410, 0.5f, 0, 4410) }, dessous);
    ASSERT_GE ((double) f.detecteur[0], p.seuilFermeture);
    ASSERT_LT ((double) *std::max_element (f.detecteur.begin(), f.detecteur.end()), p.seuilOuverture);
    EXPECT_TRUE (std::all_of (f.ouvert.begin(), f.ouvert.end(), [] (float o) { return o == 0.0f; }));
}

TEST (PorteAppel, CallsThatCannotRunTouchNothing)
{
    struct Cas
    {
        const char* nom;
        bool prepare;
        int nbCanaux, nbEchantillons;
        bool canauxNuls, secondNul;
    };
    const Cas cas[] = {
        { "not prepared", false, 2, 64, false, false },     { "no samples", true, 2, 0, false, false },
        { "negative samples", true, 2, -5, false, false },  { "no channels", true, 0, 64, false, false },
        { "null channel array", true, 2, 64, true, false }, { "second pointer null", true, 2, 64, false, true },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Porte p;
        auto cle = sinus (2400, 1000.0, 0.5);
        if (c.prepare)
        {
            p.preparer (48000.0);
            Reglages externe = toujoursOuvert();
            externe.externe = true;
            executer (p, { silence (2400), silence (2400) }, externe, { cle });
            ASSERT_TRUE (p.ouvert.load());
            ASSERT_TRUE (p.cleExterne.load());
        }
        const auto gainAvant = p.gain2;
        const auto compteurAvant = p.compteur;
        const auto ouvertAvant = p.ouvert.load();
        const auto externeAvant = p.cleExterne.load();
        const auto seuilAvant = p.seuilOuverture;

        auto gauche = sinus (64, 500.0, 0.3);
        auto droite = sinus (64, 700.0, 0.3);
        const auto gaucheAvant = gauche, droiteAvant = droite;
        float* canaux[2] { gauche.data(), c.secondNul ? nullptr : droite.data() };
        Signal releve (64, -7.0f);
        const Porte::Releves releves { releve.data(), releve.data(), releve.data(), releve.data() };

        // Without the sidechain and at another threshold than the call before: a call that ran
        // would change both.
        p.traiter (c.canauxNuls ? nullptr : canaux, c.nbCanaux, c.nbEchantillons, Reglages {}, nullptr, 0, &releves);

        EXPECT_EQ (gauche, gaucheAvant);
        EXPECT_EQ (droite, droiteAvant);
        EXPECT_TRUE (std::all_of (releve.begin(), releve.end(), [] (float v) { return v == -7.0f; }));
        EXPECT_EQ (p.gain2, gainAvant);
        EXPECT_EQ (p.compteur, compteurAvant);
        EXPECT_EQ (p.ouvert.load(), ouvertAvant);
        EXPECT_EQ (p.cleExterne.load(), externeAvant);
        EXPECT_EQ (p.seuilOuverture, seuilAvant);
    }
}

TEST (PorteAppel, OnlyTheFirstTwoChannelsAreTouched)
{
    Porte p;
    p.preparer (48000.0);
    auto a = sinus (512, 440.0, 0.5), b = sinus (512, 440.0, 0.5), c = sinus (512, 440.0, 0.5);
    const auto troisiemeAvant = c;
    float* canaux[3] { a.data(), b.data(), c.data() };
    p.traiter (canaux, 3, 512, toujoursOuvert(), nullptr, 0, nullptr);
    EXPECT_EQ (c, troisiemeAvant);
    EXPECT_NE (a, troisiemeAvant); // delayed
}

TEST (PorteAppel, OpenGateGivesTheInputExactlyLatencySamplesLater)
{
    for (const double taux : { 48000.0, 44100.0 })
    {
        Porte p;
        p.preparer (taux);
        const int l = p.latence;
        const int n = 48000;
        const auto gauche = sinus (n, 997.0, 0.5, 0, taux), droite = bruit (n, 0.25f);
        const auto r = executer (p, { gauche, droite }, toujoursOuvert());

        // Once the gain has settled at exactly 1 (a few attack times), the output is the input, delayed.
        const int depuis = r.premier (r.gain, [] (float g) { return g == 1.0f; });
        ASSERT_GE (depuis, 0);
        ASSERT_LT (depuis, 4800);
        for (int k = depuis; k < n; ++k)
        {
            ASSERT_EQ (r.sorties[0][(size_t) k], gauche[(size_t) (k - l)]) << taux << " at " << k;
            ASSERT_EQ (r.sorties[1][(size_t) k], droite[(size_t) (k - l)]) << taux << " at " << k;
        }
        EXPECT_EQ (r.sorties[0][(size_t) l - 1], 0.0f); // the line starts empty
    }
}

TEST (PorteAppel, LookaheadSetsWhereTheGateReacts)
{
    const int debut = 2000;
    struct Cas
    {
        float anticipation;
        int retard;
    };
    for (const auto& c :
         { Cas { 0.0f, 240 }, Cas { 2.0f, 144 }, Cas { 5.0f, 0 }, Cas { 2.5f, 120 }, Cas { 0.1f, 235 } })
    {
        Porte p;
        p.preparer (48000.0);
        Reglages reglages;
        reglages.anticipation = c.anticipation;
        const auto r = executer (p, { palier (6000, 0.5f, debut, 6000) }, reglages);

        EXPECT_EQ (p.retardDetecteur, c.retard);
        EXPECT_EQ (r.premier (r.ouvert, [] (float o) { return o == 1.0f; }), debut + c.retard) << c.anticipation;
        // The displayed key is always aligned with the delayed audio.
        EXPECT_EQ (r.premier (r.cle, [] (float v) { return v > 0.0f; }), debut + 240) << c.anticipation;
    }
}

TEST (PorteAppel, KeyChoiceAndSidechainDetection)
{
    // Main input silent, sidechain loud: the gate opens only when the sidechain is the key.
    const int n = 4800;
    const auto fort = sinus (n, 1000.0, 0.5);
    struct Cas
    {
        const char* nom;
        bool externe;
        int nbCle;
        bool tableau, secondNul;
        bool present, ouvre;
    };
    const Cas cas[] = {
        { "sidechain, externe off", false, 2, true, false, true, false },
        { "sidechain, externe on", true, 2, true, false, true, true },
        { "mono sidechain, externe on", true, 1, true, false, true, true },
        { "externe on, no array", true, 2, false, false, false, false },
        { "externe on, count 0", true, 0, true, false, false, false },
        { "externe on, second pointer null", true, 2, true, true, false, false },
        { "externe on, third channel ignored", true, 3, true, false, true, true },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Porte p;
        p.preparer (48000.0);
        Reglages reglages;
        reglages.externe = c.externe;
        Signal gauche = silence (n), droite = silence (n);
        float* canaux[2] { gauche.data(), droite.data() };
        const float* cles[3] { fort.data(), c.secondNul ? nullptr : fort.data(), nullptr };
        Signal ouvert ((size_t) n);
        const Porte::Releves releves { nullptr, nullptr, ouvert.data(), nullptr };

        p.traiter (canaux, 2, n, reglages, c.tableau ? cles : nullptr, c.nbCle, &releves);

        EXPECT_EQ (p.cleExterne.load(), c.present);
        EXPECT_EQ (p.ouvert.load(), c.ouvre);
        EXPECT_EQ (*std::max_element (ouvert.begin(), ouvert.end()), c.ouvre ? 1.0f : 0.0f);
    }
}

TEST (PorteAppel, KeyListenMapsKeyChannelsToOutputs)
{
    const int n = 9600;
    Reglages ecoute;
    ecoute.ecoute = true;
    ecoute.externe = true;

    // Mono sidechain, stereo main: both outputs carry key channel 0.
    {
        Porte p;
        p.preparer (48000.0);
        const auto r = executer (p, { bruit (n, 0.5f, 3), bruit (n, 0.5f, 4) }, ecoute, { sinus (n, 800.0, 0.4) });
        for (int k = 0; k < n; ++k)
        {
            ASSERT_EQ (r.sorties[1][(size_t) k], r.sorties[0][(size_t) k]) << k;
            ASSERT_EQ (std::fabs (r.sorties[0][(size_t) k]), r.cle[(size_t) k]) << k;
        }
        EXPECT_GT (r.cle[(size_t) n - 1] + r.cle[(size_t) n - 12], 0.0f);
    }

    // Stereo sidechain, mono main: the detector hears both, the output carries channel 0 only.
    {
        const auto k0 = sinus (n, 800.0, 0.2), k1 = sinus (n, 1300.0, 0.6);
        Porte stereo, seul;
        stereo.preparer (48000.0);
        seul.preparer (48000.0);
        const auto r = executer (stereo, { bruit (n, 0.5f) }, ecoute, { k0, k1 });
        const auto attendu = executer (seul, { bruit (n, 0.5f) }, ecoute, { k0 });
        EXPECT_EQ (r.sorties[0], attendu.sorties[0]);
        EXPECT_GT (r.detecteur[(size_t) n - 1], 0.5f); // channel 1's level
        EXPECT_LT (attendu.detecteur[(size_t) n - 1], 0.25f);
    }
}

TEST (PorteCle, NonFiniteHugeAndTinyKeysBehaveAsSilence)
{
    const int n = 2400;
    Reglages externe;
    externe.externe = true;
    Porte reference;
    reference.preparer (48000.0);
    const auto attendu = executer (reference, { sinus (n, 300.0, 0.1) }, externe, { silence (n) });

    const float valeurs[] = { std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              1.0e6f,
                              -2.0e7f,
                              1.0e-31f };
    for (const auto v : valeurs)
    {
        Porte p;
        p.preparer (48000.0);
        const auto r = executer (p, { sinus (n, 300.0, 0.1) }, externe, { Signal ((size_t) n, v) });
        EXPECT_EQ (r.sorties[0], attendu.sorties[0]) << v;
        EXPECT_EQ (r.detecteur, attendu.detecteur) << v;
        EXPECT_FALSE (p.ouvert.load()) << v;
    }
}

using PorteCleParChemin = ParChemin;
PAR_CHEMIN (PorteCleParChemin);

// Odd call lengths end the slices in the fast paths' one-sample remainders, a length of 1 in
// nothing else; both paths must take a bad key sample as 0 wherever it falls.
TEST_P (PorteCleParChemin, KeySamplesThatAreNotAudioCountAsZeroInCallsOfAnyLength)
{
    const int n = 1500;
    const float mauvais[] = { std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              1.0e6f,
                              -2.0e7f,
                              1.0e-31f };
    const int blocs[] = { 1, 3, 5, 7, 127, 129, 512 };
    Reglages externe;
    externe.externe = true;

    for (const int nbCle : { 1, 2 })
        for (const int bloc : blocs)
            for (const auto v : mauvais)
            {
                SCOPED_TRACE (std::to_string (nbCle) + " key channel(s), calls of " + std::to_string (bloc) + ", value "
                              + std::to_string (v));
                // Bad samples every 5th sample of channel 0 and every 3rd of channel 1, so
                // that they land on every lane and remainder position.
                std::vector<Signal> propres { sinus (n, 300.0, 0.1), sinus (n, 500.0, 0.2) };
                propres.resize ((size_t) nbCle);
                auto sales = propres;
                for (int k = 0; k < n; ++k)
                {
                    for (int j = 0; j < nbCle; ++j)
                        if (k % (j == 0 ? 5 : 3) == 1)
                        {
                            sales[(size_t) j][(size_t) k] = v;
                            propres[(size_t) j][(size_t) k] = 0.0f;
                        }
                }

                Porte attendue, obtenue;
                attendue.preparer (48000.0);
                obtenue.preparer (48000.0);
                attendue.avecAvx = obtenue.avecAvx = avx();
                const auto a = executer (attendue, { bruit (n, 0.3f, 3) }, externe, propres, bloc);
                const auto r = executer (obtenue, { bruit (n, 0.3f, 3) }, externe, sales, bloc);
                ASSERT_TRUE (attendue.ouvert.load()); // the clean key opens the gate
                EXPECT_EQ (r.sorties[0], a.sorties[0]);
                EXPECT_EQ (r.detecteur, a.detecteur);
                EXPECT_EQ (r.gain, a.gain);
            }
}

TEST_P (PorteCleParChemin, ExplodingFilterStateResets)
{
    // Either state of any of the four sections, in a call of one sample (on the AVX path, only
    // the cascade's first and last steps) and of a whole slice (its full steps too).
    for (const int longueur : { 1, 128 })
        for (int section = 0; section < 4; ++section)
            for (const int etat : { 0, 1 })
            {
                SCOPED_TRACE ("call of " + std::to_string (longueur) + ", section " + std::to_string (section)
                              + ", state s" + std::to_string (etat + 1));
                Porte p;
                p.preparer (48000.0);
                p.avecAvx = avx();
                executer (p, { silence (480) }, Reglages {});
                p.etats[section][0][etat] = 1.0e16;

                executer (p, { silence (longueur) }, Reglages {});
                EXPECT_EQ (p.etats[section][0][0], 0.0);
                EXPECT_EQ (p.etats[section][0][1], 0.0);

                // What the reset sample let through the later sections decays and is flushed to
                // exact zero.
                const auto r = executer (p, { silence (144000) }, Reglages {});
                for (const auto& etatsSection : p.etats)
                {
                    EXPECT_EQ (etatsSection[0][0], 0.0);
                    EXPECT_EQ (etatsSection[0][1], 0.0);
                }
                EXPECT_TRUE (
                    std::all_of (r.detecteur.begin(), r.detecteur.end(), [] (float v) { return std::isfinite (v); }));
                EXPECT_EQ (r.detecteur.back(), 0.0f);
                EXPECT_EQ (p.moyenneCarree, 0.0);
            }
}

TEST_P (PorteCleParChemin, AStateBlownUpWhileTheKeyPlaysResetsItsSectionAtOnce)
{
    // While a key plays no state is near 0, so the slices find a state out of bounds by the sum
    // of all magnitudes alone. With the low-pass at 100 Hz a blown-up state barely reaches the
    // other state of its section, so a sum that left one state or one section out would miss it.
    // The section resets in that very sample and goes on from 0 on the tone (the later ones ring
    // down what it let through, as filters do); a sum that misses a term resets it only samples
    // later, once the other state has grown past the bound.
    Reglages reglages;
    reglages.lpf = 100.0f;
    for (int section = 0; section < 4; ++section)
        for (const int etat : { 0, 1 })
        {
            SCOPED_TRACE ("section " + std::to_string (section) + ", state s" + std::to_string (etat + 1));
            Porte p;
            p.preparer (48000.0);
            p.avecAvx = avx();
            executer (p, { sinus (4800, 200.0, 0.003) }, reglages);
            for (const auto& etatsSection : p.etats)
            {
                ASSERT_GE (std::fabs (etatsSection[0][0]), reglesPorte::etatMin);
                ASSERT_GE (std::fabs (etatsSection[0][1]), reglesPorte::etatMin);
            }
            p.etats[section][0][etat] = 1.0e16;

            executer (p, { sinus (1, 200.0, 0.003) }, reglages);
            EXPECT_LT (std::fabs (p.etats[section][0][0]), 1.0);
            EXPECT_LT (std::fabs (p.etats[section][0][1]), 1.0);
        }
}

TEST (PorteDetecteur, PeakIsTheLargestFilteredKeyOverTheWindow)
{
    // With 5 ms of lookahead the detector reads the key just filtered; the displayed key is the
    // same sequence L samples later, so the Peak level can be rebuilt from it.
    const int n = 12000;
    Porte p;
    p.preparer (48000.0);
    Reglages reglages;
    reglages.anticipation = 5.0f;
    reglages.hpf = 300.0f;
    const auto r = executer (p, { bruit (n, 0.5f, 7) }, reglages, {}, 333);

    const int l = p.latence, w = p.fenetre;
    for (int k = 0; k + l < n; ++k)
    {
        float attendu = 0.0f;
        for (int i = std::max (0, k - w + 1); i <= k; ++i)
            attendu = std::max (attendu, r.cle[(size_t) (i + l)]);
        ASSERT_EQ (r.detecteur[(size_t) k], attendu) << k;
    }
}

TEST (PorteDetecteur, BothLevelsHearEitherChannelInEitherPolarity)
{
    // Negative clicks on one channel of a stereo key, silence on the other: the Peak and RMS
    // levels and the displayed key are the same whichever channel carries them and whatever
    // their polarity, from the main input as from the sidechain.
    const int n = 9600;
    Signal clics = silence (n);
    for (int debut = 600; debut + 48 < n; debut += 2400)
        for (int k = 0; k < 48; ++k)
            clics[(size_t) (debut + k)] = (float) (-0.5 * std::sin (3.14159265358979323846 * k / 48.0));
    Signal inverses = clics;
    for (auto& v : inverses)
        v = -v;

    for (const bool externe : { false, true })
        for (const int detection : { 0, 1 })
        {
            SCOPED_TRACE (std::string (externe ? "sidechain" : "main input") + (detection == 1 ? ", RMS" : ", Peak"));
            Reglages reglages;
            reglages.externe = externe;
            reglages.detection = detection;
            const auto lire = [&] (const Signal& gauche, const Signal& droite) {
                Porte p;
                p.preparer (48000.0);
                return externe ? executer (p, { silence (n), silence (n) }, reglages, { gauche, droite })
                               : executer (p, { gauche, droite }, reglages);
            };
            const auto attendu = lire (clics, silence (n));
            ASSERT_GT (*std::max_element (attendu.detecteur.begin(), attendu.detecteur.end()), 0.05f);
            const std::pair<Signal, Signal> dispositions[] = { { silence (n), clics },
                                                               { inverses, silence (n) },
                                                               { silence (n), inverses } };
            for (const auto& [gauche, droite] : dispositions)
            {
                const auto r = lire (gauche, droite);
                EXPECT_EQ (r.detecteur, attendu.detecteur);
                EXPECT_EQ (r.cle, attendu.cle);
            }
        }
}

TEST (PorteCle, KeyFiltersAreThreeDecibelsDownAtTheirCutoffs)
{
    // A sine at a filter's cutoff through the key, read as RMS: 1/sqrt 2 of the level it has with
    // the filters out of the way. The low-pass at its top is 20 kHz, or 0.45 of the rate below
    // about 44.4 kHz.
    struct Cas
    {
        double taux;
        float hpf, lpf;
        double frequence;
    };
    const Cas cas[] = {
        { 48000.0, 20.0f, 1000.0f, 1000.0 },    { 48000.0, 1000.0f, 20000.0f, 1000.0 },
        { 48000.0, 2000.0f, 20000.0f, 2000.0 }, { 48000.0, 20.0f, 20000.0f, 20000.0 },
        { 32000.0, 20.0f, 20000.0f, 14400.0 },  { 44100.0, 20.0f, 20000.0f, 19845.0 },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (std::to_string (c.taux) + " Hz, " + std::to_string (c.frequence) + " Hz through "
                      + std::to_string (c.hpf) + " to " + std::to_string (c.lpf));
        const int n = (int) (c.taux * 0.2), fin = (int) (c.taux * 0.02);
        Signal cle ((size_t) n);
        for (int k = 0; k < n; ++k)
            cle[(size_t) k] = (float) (0.5 * std::sin (2.0 * 3.14159265358979323846 * c.frequence * k / c.taux));
        Porte p;
        p.preparer (c.taux);
        Reglages reglages;
        reglages.detection = 1;
        reglages.hpf = c.hpf;
        reglages.lpf = c.lpf;
        const auto r = executer (p, { cle }, reglages);
        double somme = 0.0;
        for (int k = n - fin; k < n; ++k)
            somme += r.detecteur[(size_t) k];
        EXPECT_NEAR (somme / fin / (0.5 / std::sqrt (2.0)), 1.0 / std::sqrt (2.0), 0.005);
    }
}

TEST (PorteDetecteur, AnEqualNewerLevelReplacesTheOlderOne)
{
    // Silence gives the same level at every sample: the queue keeps only the newest entry.
    Porte p;
    p.preparer (48000.0);
    executer (p, { silence (2000) }, Reglages {});
    EXPECT_EQ (p.tailleFile, 1);
    EXPECT_EQ (p.indicesFile[(size_t) p.teteFile], p.compteur - 1);
}

TEST (PorteDetecteur, FullScaleSineReadsRmsAndPeak)
{
    const int n = 9600;
    for (const auto& [detection, attendu] : { std::pair { 1, 0.70710678f }, std::pair { 0, 1.0f } })
    {
        Porte p;
        p.preparer (48000.0);
        Reglages reglages;
        reglages.detection = detection;
        const auto r = executer (p, { sinus (n, 1000.0, 1.0), sinus (n, 1000.0, 1.0) }, reglages);
        for (int k = 4800; k < n; k += 97)
            ASSERT_NEAR (r.detecteur[(size_t) k], attendu, 0.01f) << detection << " at " << k;
    }
}

TEST (PorteDetecteur, RmsLevelRisesWithATenMillisecondTimeConstant)
{
    // A full-scale 1 kHz sine out of silence, read as it enters (5 ms lookahead): the mean of
    // the squares covers 1 - e^(-t / 10 ms) of its way to 0.5.
    const int n = 4800, debut = 960;
    auto cle = sinus (n, 1000.0, 1.0);
    std::fill (cle.begin(), cle.begin() + debut, 0.0f);
    Porte p;
    p.preparer (48000.0);
    Reglages reglages;
    reglages.detection = 1;
    reglages.anticipation = 5.0f;
    const auto r = executer (p, { cle }, reglages);
    for (const double ms : { 5.0, 10.0, 20.0, 40.0 })
    {
        const auto s = (double) r.detecteur[(size_t) (debut + (int) (ms * 48.0))];
        EXPECT_NEAR (s * s / 0.5, 1.0 - std::exp (-ms / 10.0), 0.02) << ms;
    }
}

TEST (PorteGlissement, CutoffGlidesEverySampleAfterTheFirstCallJumps)
{
    // Either key filter: its sections follow the glided cutoff at every sample.
    struct Cas
    {
        const char* nom;
        float Reglages::*reglage;
        double EtatPorte::Lisses::*octaves;
        int section;
        float depart, arrivee;
    };
    const Cas cas[] = {
        { "high-pass", &Reglages::hpf, &EtatPorte::Lisses::octavesHpf, 0, 2000.0f, 20.0f },
        { "low-pass", &Reglages::lpf, &EtatPorte::Lisses::octavesLpf, 2, 100.0f, 20000.0f },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Porte p;
        p.preparer (48000.0);
        Reglages reglages;
        reglages.*c.reglage = c.depart;
        executer (p, { silence (64) }, reglages);
        EXPECT_EQ (p.courants.*c.octaves, std::log2 (c.depart / 1000.0)); // jumped
        EXPECT_FALSE (p.enGlissement);
        const auto a1Depart = p.sections[c.section].a1;

        reglages.*c.reglage = c.arrivee;
        const auto cible = std::log2 (c.arrivee / 1000.0);
        const auto depart = p.courants.*c.octaves;
        double precedent = p.sections[c.section].a1;
        int echantillons = 0;
        for (; p.courants.*c.octaves != cible && echantillons < 48000; ++echantillons)
        {
            executer (p, { silence (1) }, reglages);
            ASSERT_NE (p.sections[c.section].a1, precedent) << echantillons;
            precedent = p.sections[c.section].a1;
            if (echantillons == 239) // 5 ms: one time constant
            {
                EXPECT_NEAR ((p.courants.*c.octaves - cible) / (depart - cible), std::exp (-1.0), 0.01);
            }
        }
        EXPECT_FALSE (p.enGlissement);
        EXPECT_NE (p.sections[c.section].a1, a1Depart);
        EXPECT_GT (echantillons, 2000);
        EXPECT_LT (echantillons, 6000);
    }
}

TEST (PorteCle, NoAllocationWhileProcessing)
{
    Porte p;
    p.preparer (48000.0);
    auto g = bruit (1024, 0.5f), d = bruit (1024, 0.5f, 2), cle = sinus (1024, 100.0, 0.5);
    Signal gain (1024), niveau (1024), ouvert (1024), detecteur (1024);
    float* canaux[2] { g.data(), d.data() };
    const float* cles[1] { cle.data() };
    const Porte::Releves releves { gain.data(), niveau.data(), ouvert.data(), detecteur.data() };
    Reglages reglages;

    CompteurAllocations compteur;
    for (int appel = 0; appel < 50; ++appel)
    {
        reglages.hpf = 20.0f + (float) appel * 30.0f; // a glide every call
        reglages.ratio = appel % 2 == 0 ? 30.0f : 2.0f;
        reglages.externe = appel % 3 == 0;
        reglages.detection = appel % 2;
        p.traiter (canaux, 2, 1024, reglages, cles, 1, &releves);
        p.traiter (canaux, 1, 1024, reglages, nullptr, 0, nullptr);
    }
    EXPECT_EQ (compteur.allocations(), 0);
}
