#include "autosetting/ReglagesProposes.h"
#include "support/CapturesSynthetiques.h"

#include <gtest/gtest.h>

TEST (ReglagesProposes, ExpanderRatios)
{
    struct Cas
    {
        double seuil, bruit, plage, ratio;
    };
    for (const auto& c :
         { Cas { -50.0, -60.0, -20.0, 3.3 }, Cas { -59.0, -60.0, -20.0, 4.0 }, Cas { -30.0, -60.0, -12.0, 2.0 },
           Cas { -40.0, -60.0, -17.0, 2.0 }, Cas { -52.0, -62.0, -17.0, 3.0 } })
        EXPECT_NEAR (proposerRatio (c.seuil, c.bruit, c.plage), c.ratio, 1.0e-12) << c.seuil << " " << c.plage;
}

TEST (ReglagesProposes, SustainedReleasesAndVoiceDepths)
{
    for (const auto& [ecart, relache] : { std::pair { 30.0, 230.0 },
                                          { 25.0, 250.0 },
                                          { 10.0, 250.0 },
                                          { 45.0, 150.0 },
                                          { 60.0, 150.0 },
                                          { 35.0, 200.0 } })
        EXPECT_EQ (relacheSoutenue (ecart), relache) << ecart;

    EXPECT_EQ (plageVoix (20.0, 12.0, 20.0), -20.0); // depth 22 for the plug-in's own setting
    EXPECT_EQ (plageVoix (20.0, 12.0, 15.0), -15.0); // and for the leader's
    EXPECT_EQ (plageVoix (40.0, 12.0, 20.0), -14.0);
    EXPECT_EQ (plageVoix (60.0, 12.0, 20.0), -12.0);
    EXPECT_EQ (plageVoix (38.0, 12.0, 20.0), -15.0); // 14.8 to 0.5 dB
}

TEST (ReglagesProposes, ReleasesFromTheDecayOfTheHits)
{
    // Hits at -10 dB falling 1 dB per frame: each decay lasts until the closing level.
    const auto coups = [] (std::vector<int> declins) {
        std::vector<double> n (10 + 40 * declins.size() + 40, -60.0);
        for (size_t h = 0; h < declins.size(); ++h)
        {
            const size_t i = 10 + 40 * h;
            n[i] = -10.0;
            for (int k = 1; k < declins[h] / 10; ++k)
                n[i + (size_t) k] = -10.5 - 0.01 * k; // above the closing level of -20
            n[i + (size_t) (declins[h] / 10)] = -25.0;
        }
        return n;
    };
    EXPECT_EQ (relacheDesCoups (coups ({ 20, 30, 60, 80 }), -10.0, -20.0), 40.0); // median 60, half 30, clamped
    EXPECT_EQ (relacheDesCoups (coups ({ 100, 200, 300 }), -10.0, -20.0), 100.0);
    EXPECT_EQ (relacheDesCoups (coups ({ 300, 350, 400 }), -10.0, -20.0), 150.0);
    EXPECT_EQ (relacheDesCoups (coups ({ 100, 200, 300 }), -5.0, -20.0), 50.0); // no hit at the useful level

    // A hit that never falls under the closing level decays until the last frame.
    std::vector<double> long_ (50, -12.0);
    long_[0] = long_[1] = long_[2] = long_[3] = -60.0;
    long_[4] = -10.0;
    EXPECT_EQ (relacheDesCoups (long_, -10.0, -20.0), 150.0); // 450 ms, half 225, clamped
}

TEST (ReglagesProposes, ThresholdSearchStops)
{
    using Essai = std::pair<double, double>;
    struct Cas
    {
        const char* nom;
        double depart, bruit, utile, h;
        std::function<Essai (double)> essai;
        double seuil;
        int essais;
    };
    const Cas cas[] = {
        { "good at once", -50.2, -60.0, -20.0, 4.0,
          [] (double) {
              return Essai { 0.05, 0.02 };
          },
          -50.0, 1 },
        { "keeps opening with room: 8 runs, 16 dB up", -50.0, -60.0, 0.0, 4.0,
          [] (double) {
              return Essai { 0.5, 0.0 };
          },
          -34.0, 8 },
        { "raised once, then no room", -40.0, -60.0, -32.0, 4.0,
          [] (double) {
              return Essai { 0.5, 0.0 };
          },
          -38.0, 2 },
        { "raised, then good", -50.0, -60.0, -20.0, 4.0,
          [] (double k) {
              return Essai { k < -47.0 ? 0.2 : 0.01, 0.5 };
          },
          -46.0, 3 },
        { "lowered down to the floor", -52.0, -60.0, -20.0, 4.0,
          [] (double) {
              return Essai { 0.0, 0.5 };
          },
          -54.0, 2 },
        { "a raise the ceiling forbids lowers instead", -27.0, -60.0, -22.0, 4.0,
          [] (double k) {
              return Essai { k > -28.0 ? 0.5 : 0.0, 0.5 };
          },
          -43.0, 8 },
        { "lowered under the ceiling, it may raise again", -27.0, -60.0, -22.0, 4.0,
          [] (double) {
              return Essai { 0.5, 0.5 };
          },
          -29.0, 4 },
        { "lowered until little is cut", -40.0, -70.0, -20.0, 4.0,
          [] (double k) {
              return Essai { 0.0, k > -45.0 ? 0.1 : 0.0 };
          },
          -46.0, 4 },
    };
    for (const auto& c : cas)
    {
        const auto r = chercherSeuil (c.depart, c.bruit, c.utile, c.h, c.essai);
        EXPECT_EQ (r.seuil, c.seuil) << c.nom;
        EXPECT_EQ (r.essais, c.essais) << c.nom;
    }
}

TEST (ReglagesProposes, TrialRunsMeasureBackgroundOpenAndUsefulCut)
{
    // 1 s of background at -60 dB, then 1 s of sound at -20 dB, then background again.
    const auto capture = captures::ton (3.0, [] (int i) { return i >= 48000 && i < 96000 ? -20.0 : -60.0; });
    std::vector<double> niveaux (300, -60.0);
    for (int f = 100; f < 200; ++f)
        niveaux[(size_t) f] = -20.0;

    Reglages gate;
    gate.seuil = -40.0f;
    const auto [ouvert, coupe] = evaluerReglages (capture, 48000.0, gate, niveaux, -60.0, -20.0);
    EXPECT_LT (ouvert, 0.01);
    EXPECT_LT (coupe, 0.02);

    gate.seuil = -70.0f; // opens on the background
    EXPECT_GT (evaluerReglages (capture, 48000.0, gate, niveaux, -60.0, -20.0).first, 0.95);
    gate.seuil = -10.0f; // cuts the sound
    EXPECT_GT (evaluerReglages (capture, 48000.0, gate, niveaux, -60.0, -20.0).second, 0.95);

    // No background frame at all: nothing to open on.
    const auto fort = captures::ton (1.0, [] (int) { return -20.0; });
    EXPECT_EQ (evaluerReglages (fort, 48000.0, gate, std::vector<double> (100, -20.0), -60.0, -20.0).first, 0.0);
}
