// The optimised engine against the literal transcription of its rules: the same samples,
// bit for bit, over long runs whose settings, key sources and call sizes keep changing.
#include "support/BancPorte.h"
#include "support/ParChemin.h"
#include "support/PorteReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using namespace banc;

namespace
{
bool memesBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }

struct Scenario
{
    const char* nom;
    int nbCanaux;
    int nbCle; // sidechain channels given (0: none)
    double taux;
    unsigned graine;
};

/** Settings drawn at random, sometimes out of range or not a number, sometimes unchanged. */
Reglages tirer (std::mt19937& alea, const Reglages& avant)
{
    std::uniform_real_distribution<float> u (0.0f, 1.0f);
    const auto entre = [&] (float bas, float haut) {
        const auto x = u (alea);
        if (x < 0.02f)
            return std::numeric_limits<float>::quiet_NaN();
        if (x < 0.04f)
            return bas - 10.0f;
        return bas + (haut - bas) * u (alea);
    };

    if (u (alea) < 0.3f)
        return avant;

    Reglages r = avant;
    switch (alea() % 8)
    {
        case 0:
            r.seuil = entre (-80.0f, 0.0f);
            r.hysteresis = entre (0.0f, 12.0f);
            break;
        case 1:
            r.plage = u (alea) < 0.3f ? -80.0f : entre (-80.0f, -6.0f);
            r.ratio = u (alea) < 0.4f ? 30.0f : entre (1.5f, 30.0f);
            break;
        case 2:
            r.attaque = entre (0.1f, 50.0f);
            r.relache = entre (5.0f, 2000.0f);
            r.maintien = entre (0.0f, 500.0f);
            break;
        case 3:
            r.anticipation = entre (0.0f, 5.0f);
            r.detection = (int) (alea() % 3);
            break;
        case 4:
            r.hpf = entre (20.0f, 2000.0f);
            r.lpf = entre (100.0f, 20000.0f);
            break;
        case 5:
            r.mix = entre (0.0f, 100.0f);
            r.sortie = entre (-12.0f, 12.0f);
            break;
        case 6: r.ecoute = ! r.ecoute; break;
        default: r.externe = ! r.externe; break;
    }
    return r;
}

/** Material with bursts, silence, steady tones and a few samples no engine should let through. */
Signal materiau (int n, std::mt19937& alea)
{
    Signal s = bruit (n, 0.6f, alea());
    std::uniform_real_distribution<float> u (0.0f, 1.0f);
    float enveloppe = 1.0f;
    for (int i = 0; i < n; ++i)
    {
        if (i % 2400 == 0)
            enveloppe = u (alea) < 0.3f ? 0.0f : std::pow (10.0f, -4.0f * u (alea));
        s[(size_t) i] *= enveloppe;
        const auto x = u (alea);
        if (x < 0.0005f)
            s[(size_t) i] = std::numeric_limits<float>::quiet_NaN();
        else if (x < 0.001f)
            s[(size_t) i] = 3.0e6f;
        else if (x < 0.0015f)
            s[(size_t) i] = 1.0e-35f;
    }
    return s;
}

void comparer (const Scenario& sc, bool avx)
{
    SCOPED_TRACE (std::string (sc.nom) + (avx ? ", AVX" : ", SSE2"));
    std::mt19937 alea (sc.graine);
    const int n = 96000;

    std::vector<Signal> principal, cle;
    for (int i = 0; i < sc.nbCanaux; ++i)
        principal.push_back (materiau (n, alea));
    for (int j = 0; j < sc.nbCle; ++j)
        cle.push_back (materiau (n, alea));
    auto attendu = principal, obtenu = principal;

    Porte porte;
    PorteReference reference;
    porte.preparer (sc.taux);
    reference.preparer (sc.taux);
    porte.avecAvx = avx;

    Signal releves[2][4];
    for (auto& r : releves)
        for (auto& s : r)
            s.assign ((size_t) n, 0.0f);

    Reglages reglages;
    int debut = 0;
    while (debut < n)
    {
        reglages = tirer (alea, reglages);
        const int longueur = std::min (n - debut, 1 + (int) (alea() % 1500));
        const bool avecReleves = alea() % 4 != 0;

        const auto appeler = [&] (auto& moteur, std::vector<Signal>& canaux, Signal (&sorties)[4]) {
            float* c[2] {};
            for (size_t i = 0; i < canaux.size(); ++i)
                c[i] = canaux[i].data() + debut;
            const float* k[2] {};
            for (size_t j = 0; j < cle.size(); ++j)
                k[j] = cle[j].data() + debut;
            const Porte::Releves r { sorties[0].data() + debut, sorties[1].data() + debut, sorties[2].data() + debut,
                                     sorties[3].data() + debut };
            moteur.traiter (c, sc.nbCanaux, longueur, reglages, cle.empty() ? nullptr : k, sc.nbCle,
                            avecReleves ? &r : nullptr);
        };
        appeler (reference, attendu, releves[0]);
        appeler (porte, obtenu, releves[1]);

        ASSERT_EQ (porte.ouvert.load(), reference.ouvert.load()) << debut;
        ASSERT_EQ (porte.cleExterne.load(), reference.cleExterne.load()) << debut;
        ASSERT_EQ (porte.moyenneCarree, reference.moyenneCarree) << debut; // kept in Peak mode too
        debut += longueur;
    }

    for (size_t i = 0; i < principal.size(); ++i)
        for (int k = 0; k < n; ++k)
            ASSERT_TRUE (memesBits (obtenu[i][(size_t) k], attendu[i][(size_t) k]))
                << "channel " << i << " sample " << k << ": " << obtenu[i][(size_t) k] << " vs "
                << attendu[i][(size_t) k];

    const char* noms[4] { "gain", "cle", "ouvert", "detecteur" };
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < n; ++k)
            ASSERT_TRUE (memesBits (releves[1][r][(size_t) k], releves[0][r][(size_t) k]))
                << noms[r] << " sample " << k;

    EXPECT_EQ (porte.gain2, reference.gain2);
    EXPECT_EQ (porte.compteMaintien, reference.compteMaintien);
    EXPECT_EQ (porte.moyenneCarree, reference.moyenneCarree);
    EXPECT_EQ (std::memcmp (porte.etats, reference.etats, sizeof porte.etats), 0);
}
// The Peak window's queue after every call: the same entries in the same slots, the same head
// and count, with calls of every length around the slice and window sizes.
void comparerFile (double taux, unsigned graine, bool avx)
{
    SCOPED_TRACE (std::to_string (taux) + (avx ? ", AVX" : ", SSE2"));
    std::mt19937 alea (graine);
    const int n = 48000;
    auto entree = materiau (n, alea);
    auto copie = entree;

    Porte porte;
    PorteReference reference;
    porte.preparer (taux);
    reference.preparer (taux);
    porte.avecAvx = avx;

    Reglages reglages;
    const int longueurs[] { 1, 2, 3, 127, 128, 129, 300, 1024 };
    for (int debut = 0, appel = 0; debut < n; ++appel)
    {
        if (appel % 7 == 0)
            reglages.detection = 1 - reglages.detection;
        const int longueur = std::min (n - debut, longueurs[alea() % 8]);
        float* a[1] { entree.data() + debut };
        float* b[1] { copie.data() + debut };
        reference.traiter (a, 1, longueur, reglages, nullptr, 0, nullptr);
        porte.traiter (b, 1, longueur, reglages, nullptr, 0, nullptr);
        debut += longueur;

        ASSERT_EQ (porte.compteur, reference.compteur) << debut;
        ASSERT_EQ (porte.teteFile, reference.teteFile) << debut;
        ASSERT_EQ (porte.tailleFile, reference.tailleFile) << debut;
        for (int e = 0; e < porte.tailleFile; ++e)
        {
            const auto s = (size_t) ((porte.teteFile + e) % porte.capaciteFile);
            ASSERT_EQ (porte.indicesFile[s], reference.indicesFile[s]) << debut << " entry " << e;
            ASSERT_TRUE (std::memcmp (&porte.valeursFile[s], &reference.valeursFile[s], sizeof (double)) == 0)
                << debut << " entry " << e;
        }
    }
    for (int k = 0; k < n; ++k)
        ASSERT_TRUE (memesBits (copie[(size_t) k], entree[(size_t) k])) << "sample " << k;
}
// Steady material under fixed settings, where whole slices keep the gate open at a settled
// gain or closed at the floor: the same samples and per-sample outputs as the literal rules.
struct Regime
{
    const char* nom;
    float amplitude; // of the noise; bursts of 0.5 over it when salves
    bool salves;
    Reglages reglages;
};

// Two channels at 48 kHz in calls of `bloc` samples under fixed settings: the same samples,
// per-sample outputs and gain state as the literal rules, and the same mean square after each call.
void comparerStereo (std::vector<Signal> attendu, const Reglages& reglages, bool avx, int bloc = 512)
{
    const int n = (int) attendu[0].size();
    auto obtenu = attendu;

    Porte porte;
    PorteReference reference;
    porte.preparer (48000.0);
    reference.preparer (48000.0);
    porte.avecAvx = avx;

    Signal releves[2][4];
    for (auto& rel : releves)
        for (auto& sig : rel)
            sig.assign ((size_t) n, 0.0f);
    const auto appeler = [&] (auto& moteur, std::vector<Signal>& canaux, Signal (&sorties)[4], int debut,
                              int longueur) {
        float* c[2] { canaux[0].data() + debut, canaux[1].data() + debut };
        const Porte::Releves rel { sorties[0].data() + debut, sorties[1].data() + debut, sorties[2].data() + debut,
                                   sorties[3].data() + debut };
        moteur.traiter (c, 2, longueur, reglages, nullptr, 0, &rel);
    };
    for (int debut = 0; debut < n; debut += bloc)
    {
        const int longueur = std::min (bloc, n - debut);
        appeler (reference, attendu, releves[0], debut, longueur);
        appeler (porte, obtenu, releves[1], debut, longueur);
        ASSERT_EQ (porte.moyenneCarree, reference.moyenneCarree) << debut;
    }

    for (size_t i = 0; i < 2; ++i)
        for (int k = 0; k < n; ++k)
            ASSERT_TRUE (memesBits (obtenu[i][(size_t) k], attendu[i][(size_t) k]))
                << "channel " << i << " sample " << k;
    for (int rel = 0; rel < 4; ++rel)
        for (int k = 0; k < n; ++k)
            ASSERT_TRUE (memesBits (releves[1][rel][(size_t) k], releves[0][rel][(size_t) k]))
                << "output " << rel << " sample " << k;
    EXPECT_EQ (porte.gain1, reference.gain1);
    EXPECT_EQ (porte.gain2, reference.gain2);
    EXPECT_EQ (porte.compteMaintien, reference.compteMaintien);
    EXPECT_EQ (porte.moyenneCarree, reference.moyenneCarree);
}

void comparerRegime (const Regime& r, bool avx)
{
    SCOPED_TRACE (std::string (r.nom) + (avx ? ", AVX" : ", SSE2"));
    const int n = 48000;
    std::vector<Signal> canaux { bruit (n, r.amplitude, 31), bruit (n, r.amplitude, 32) };
    if (r.salves)
        for (auto& c : canaux)
            for (int k = 0; k < n; ++k)
                if (k % 12000 < 4000)
                    c[(size_t) k] += 0.5f * std::sin ((float) k * 0.05f);
    comparerStereo (std::move (canaux), r.reglages, avx);
}
} // namespace

using PorteEquivalence = ParChemin;
PAR_CHEMIN (PorteEquivalence);

TEST_P (PorteEquivalence, SameSamplesInSteadyRegimes)
{
    const auto avec = [] (auto changer) {
        Reglages r;
        changer (r);
        return r;
    };
    const Regime regimes[] = {
        { "loud noise, defaults", 0.5f, false, Reglages {} },
        { "loud noise, mix 50", 0.5f, false, avec ([] (Reglages& r) { r.mix = 50.0f; }) },
        { "loud noise, output +6 dB", 0.5f, false, avec ([] (Reglages& r) { r.sortie = 6.0f; }) },
        { "loud noise, key listen", 0.5f, false, avec ([] (Reglages& r) { r.ecoute = true; }) },
        { "quiet noise, defaults", 0.001f, false, Reglages {} },
        { "quiet noise, full cut", 0.001f, false, avec ([] (Reglages& r) { r.plage = -80.0f; }) },
        { "bursts, defaults", 0.0005f, true, Reglages {} },
        { "bursts, slow attack, no hold", 0.0005f, true, avec ([] (Reglages& r) {
              r.attaque = 20.0f;
              r.maintien = 0.0f;
          }) },
        { "bursts, RMS", 0.0005f, true, avec ([] (Reglages& r) { r.detection = 1; }) },
    };
    for (const auto& r : regimes)
        comparerRegime (r, avx());
}

TEST_P (PorteEquivalence, SameSamplesWhenTheLevelDipsBetweenBurstsWithinASlice)
{
    // An 8 kHz burst at -6 dBFS, then the same tone rising from -26 to -21 dBFS until a second
    // burst, under a -20 dB threshold with neither hold nor hysteresis. The gate closes when the
    // Peak window lets the first burst go and opens with the second; over these gaps both happen
    // inside one slice, whose lowest level then starts a queue entry's run in its middle and the
    // same run ends above the threshold.
    Reglages reglages;
    reglages.seuil = -20.0f;
    reglages.hysteresis = 0.0f;
    reglages.maintien = 0.0f;
    for (int ecart = 490; ecart <= 560; ecart += 10)
    {
        SCOPED_TRACE ("gap " + std::to_string (ecart));
        const int n = 12000, fin = 3002;
        auto canal = sinus (n, 8000.0, 0.5);
        for (int k = fin; k < fin + ecart; ++k)
            canal[(size_t) k] *= 0.1f + 0.08f * (float) (k - fin) / (float) ecart;
        comparerStereo ({ canal, canal }, reglages, avx());
    }
}

TEST_P (PorteEquivalence, SameMeanSquareInPeakModeThroughSilence)
{
    // A 1 kHz tone, sine on the left and cosine on the right, so that the mean of the key's
    // squares is the same at every sample: loud, then silence long enough for the key filter's
    // tail and the mean square to reach the 1e-30 floor, then so faint that a step of the mean
    // square from 0 stays under it, then quiet. The mean square RMS detection would start from,
    // slice by slice, in slices of even and odd lengths.
    const int seconde = 48000;
    std::vector<Signal> canaux (2);
    for (const auto& [amplitude, duree] : { std::pair { 0.5, seconde / 4 }, std::pair { 0.0, 2 * seconde },
                                            std::pair { 1.0e-14, seconde / 4 }, std::pair { 0.001, seconde / 4 } })
        for (int k = 0; k < duree; ++k)
        {
            const auto phase = 2.0 * 3.14159265358979323846 * 1000.0 * k / seconde;
            canaux[0].push_back ((float) (amplitude * std::sin (phase)));
            canaux[1].push_back ((float) (amplitude * std::cos (phase)));
        }
    for (int bloc : { 128, 127, 1 })
        comparerStereo (canaux, Reglages {}, avx(), bloc);
}

TEST_P (PorteEquivalence, SameWindowQueueAsTheLiteralRules)
{
    // Windows of 80, 128 (as long as a slice), 129, 441, 480 and 960 samples.
    const struct
    {
        double taux;
        unsigned graine;
    } cas[] = { { 8000.0, 21 }, { 12800.0, 22 }, { 12900.0, 23 }, { 44100.0, 24 }, { 48000.0, 25 }, { 96000.0, 26 } };
    for (const auto& c : cas)
        comparerFile (c.taux, c.graine, avx());
}

TEST_P (PorteEquivalence, SameSamplesAsTheLiteralRules)
{
    const Scenario scenarios[] = {
        { "stereo, no sidechain", 2, 0, 48000.0, 11 },         { "mono, no sidechain", 1, 0, 44100.0, 12 },
        { "stereo with stereo sidechain", 2, 2, 48000.0, 13 }, { "stereo with mono sidechain", 2, 1, 96000.0, 14 },
        { "mono with stereo sidechain", 1, 2, 48000.0, 15 },   { "mono with mono sidechain", 1, 1, 8000.0, 16 },
    };
    for (const auto& sc : scenarios)
        comparer (sc, avx());
}
