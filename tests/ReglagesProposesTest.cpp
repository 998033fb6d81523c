#include "autosetting/ReglagesProposes.h"
#include "autosetting/NiveauxPiste.h"
#include "support/CapturesSynthetiques.h"

#include <gtest/gtest.h>

#include <algorithm>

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
    EXPECT_EQ (relacheDesCoups (coups ({ 100, 200, 300 }), -5.0, -20.0), 50.0);        // no hit at the useful level
    EXPECT_EQ (relacheDesCoups (coups ({ 100, 200, 300, 350 }), -10.0, -20.0), 150.0); // the upper middle: 300
    EXPECT_EQ (relacheDesCoups (coups ({ 100, 200, 300 }), -9.5, -20.0), 100.0);       // hits 0.5 dB under still count

    // A frame right at the closing level still belongs to the decay.
    std::vector<double> palier (130, -60.0);
    for (size_t h = 0; h < 3; ++h)
    {
        palier[10 + 40 * h] = -10.0;
        for (size_t k = 1; k < 20; ++k)
            palier[10 + 40 * h + k] = -20.0;
    }
    EXPECT_EQ (relacheDesCoups (palier, -10.0, -20.0), 100.0);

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

TEST (ReglagesProposes, WhichFramesAndSamplesTheTrialRunsJudge)
{
    Reglages gate;
    gate.seuil = -40.0f;
    const auto essai = [&] (const juce::AudioBuffer<float>& capture, const std::vector<double>& niveaux) {
        return evaluerReglages (capture, 48000.0, gate, niveaux, -60.0, -20.0);
    };
    const auto constant = [] (double db, size_t trames) {
        return std::pair { captures::ton ((double) trames / 100.0, [db] (int) { return db; }),
                           std::vector<double> (trames, db) };
    };
    // -20 dB over frames [debut, fin) of a -60 dB capture of `trames` frames.
    const auto salve = [] (size_t trames, size_t debut, size_t fin) {
        std::vector<double> niveaux (trames, -60.0);
        std::fill (niveaux.begin() + (long) debut, niveaux.begin() + (long) fin, -20.0);
        const int a = (int) debut * 480, b = (int) fin * 480;
        return std::pair {
            captures::ton ((double) trames / 100.0, [=] (int i) { return i >= a && i < b ? -20.0 : -60.0; }), niveaux
        };
    };

    // A background frame is at most 3 dB over the background level.
    gate.seuil = -70.0f; // open on everything
    {
        const auto [capture, niveaux] = constant (-57.5, 200);
        EXPECT_GT (essai (capture, niveaux).first, 0.95);
    }
    {
        const auto [capture, niveaux] = constant (-55.5, 200);
        EXPECT_EQ (essai (capture, niveaux).first, 0.0);
    }

    // Neither the frame before a burst nor the 400 ms after it count as background: the gate's
    // lookahead, hold and release there are no fault.
    gate.seuil = -40.0f;
    {
        const auto [capture, niveaux] = salve (260, 100, 110);
        const auto [ouvert, coupe] = essai (capture, niveaux);
        EXPECT_EQ (ouvert, 0.0);
        EXPECT_LT (coupe, 0.02);
    }

    // The first 300 ms are not judged: a capture that starts inside a note does not count the
    // gate opening on it.
    gate.attaque = 50.0f;
    {
        const auto [capture, niveaux] = constant (-20.0, 100);
        EXPECT_EQ (essai (capture, niveaux).second, 0.0);
    }
    gate.attaque = 1.0f;

    // Useful frames reach 6 dB under the useful level; a gain of 0.5 or less is closed, one
    // under 0.9 cuts.
    gate.seuil = -22.0f;
    {
        const auto [capture, niveaux] = constant (-25.5, 200);
        EXPECT_GT (essai (capture, niveaux).second, 0.95);
    }
    gate.seuil = -10.0f;
    gate.plage = -3.0f; // gain 0.71 while closed
    {
        const auto [capture, niveaux] = salve (300, 100, 200);
        const auto [ouvert, coupe] = essai (capture, niveaux);
        EXPECT_GT (ouvert, 0.95);
        EXPECT_GT (coupe, 0.95);
    }
}

TEST (ReglagesProposes, ProposedSettingsPerKind)
{
    // Clean captures: the first trial run is good, so the threshold is the start one, to 0.5 dB.
    // Sustained sound: 1.5 s at the useful level between stretches at -70 dBFS.
    const auto soutenu = [] (double utile) {
        return captures::ton (3.0, [utile] (int i) { return i >= 48000 && i < 120000 ? utile : -70.0; });
    };
    // Drum hits: 10 ms at -6 dBFS every 400 ms, each followed by a 200 ms tail at -31 dBFS,
    // above the closing level J - 6 of a start threshold J of -28 dB.
    const auto coups = captures::ton (3.2, [] (int i) {
        const int t = i % 19200;
        return i < 19200 ? -70.0 : t < 480 ? -6.0 : t < 10080 ? -31.0 : -70.0;
    });

    struct Cas
    {
        const char* nom;
        Instrument instrument;
        const juce::AudioBuffer<float>* capture;
        double bruit, utile;
        float seuil, plage, ratio, attaque, anticipation, maintien, relache, hysteresis;
        double hpf = 0.0; // the key band, the kind's own unless given
    };
    const auto voix = soutenu (-20.0), voixProche = soutenu (-40.0), basse = soutenu (-30.0);
    const Cas cas[] = {
        // J = min (utile - 12, bruit + max (0.3 gap, 10)); ratio (|plage| + 3) / (J - bruit) + 1.
        { "voice, gap 40", Instrument::voix, &voix, -60.0, -20.0, -48.0f, -14.0f, 2.4f, 2.0f, 3.0f, 40.0f, 180.0f,
          4.0f },
        { "voice, gap 20", Instrument::voix, &voixProche, -60.0, -40.0, -52.0f, -20.0f, 3.9f, 2.0f, 3.0f, 40.0f, 250.0f,
          4.0f },
        { "bass, gap 30", Instrument::basse, &basse, -60.0, -30.0, -50.0f, -20.0f, 3.3f, 2.0f, 3.0f, 40.0f, 230.0f,
          4.0f },
        // J = min (utile - 6, bruit + max (0.35 gap, 10)) = -28.1; the hits decay for 210 ms.
        { "snare", Instrument::caisseClaire, &coups, -40.0, -6.0, -28.0f, -40.0f, 30.0f, 0.5f, 2.0f, 15.0f, 105.0f,
          6.0f },
        // The snare's key band, so that the same 1 kHz hits serve.
        { "hi-hat", Instrument::charley, &coups, -40.0, -6.0, -28.0f, -30.0f, 30.0f, 0.5f, 2.0f, 15.0f, 105.0f, 6.0f,
          150.0 },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Analyse a;
        a.instrument = c.instrument;
        a.instrumentConnu = true;
        a.bruit = c.bruit;
        a.utile = c.utile;
        const auto hpf = c.hpf > 0.0 ? c.hpf : hpfDe (c.instrument);
        a.reglages.hpf = (float) hpf;
        a.reglages.lpf = (float) lpfDe (c.instrument);
        a.reglages.ecoute = true;
        a.reglages.mix = 50.0f;
        const auto niveaux = niveauxTrames (*c.capture, 48000.0, hpf, lpfDe (c.instrument));
        proposerReglages (a, *c.capture, 48000.0, niveaux, nullptr);

        EXPECT_LE (a.ouvertBruit, 0.05);
        EXPECT_LE (a.coupeUtile, 0.02);
        EXPECT_EQ (a.seuil, (double) c.seuil);
        const auto& r = a.reglages;
        EXPECT_EQ (r.seuil, c.seuil);
        EXPECT_EQ (r.plage, c.plage);
        EXPECT_FLOAT_EQ (r.ratio, c.ratio);
        EXPECT_EQ (r.attaque, c.attaque);
        EXPECT_EQ (r.anticipation, c.anticipation);
        EXPECT_EQ (r.maintien, c.maintien);
        EXPECT_EQ (r.relache, c.relache);
        EXPECT_EQ (r.hysteresis, c.hysteresis);
        EXPECT_EQ (r.detection, 0);
        EXPECT_FALSE (r.ecoute);
        EXPECT_FALSE (r.externe);
        EXPECT_EQ (r.mix, 100.0f);
        EXPECT_EQ (r.sortie, 0.0f);
    }
}
