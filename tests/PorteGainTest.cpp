// The engine's gate decision, gain stages and output.
#include "support/BancPorte.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace banc;

namespace
{
constexpr int taux = 48000;

/** A 1 kHz burst at 0.5 from `debut` to `fin`, silence around it. */
Signal salve (int n, int debut, int fin)
{
    auto s = sinus (n, 1000.0, 0.5);
    for (int i = 0; i < n; ++i)
        if (i < debut || i >= fin)
            s[(size_t) i] = 0.0f;
    return s;
}

Reglages avecSeuil (float seuil)
{
    Reglages r;
    r.seuil = seuil;
    return r;
}
} // namespace

TEST (PorteDecision, HoldKeepsTheGateOpenForExactlyItsSamples)
{
    const int n = 24000, fin = 9600;
    struct Cas
    {
        float maintienMs;
        int echantillons;
    };
    for (const auto& c : { Cas { 0.0f, 0 }, Cas { 30.0f, 1440 }, Cas { 7.3f, 350 }, Cas { 0.1f, 5 } })
    {
        Porte p;
        p.preparer (taux);
        auto reglages = avecSeuil (-20.0f);
        reglages.maintien = c.maintienMs;
        const auto r = executer (p, { salve (n, 0, fin) }, reglages);

        const int sousFermeture = r.premier (
            r.detecteur, [&] (float s) { return (double) s < p.seuilFermeture; }, fin);
        const int ferme = r.premier (
            r.ouvert, [] (float o) { return o == 0.0f; }, fin);
        ASSERT_GT (sousFermeture, fin);
        EXPECT_EQ (ferme - sousFermeture, c.echantillons) << c.maintienMs;
        EXPECT_EQ (p.echantillonsMaintien, c.echantillons);
    }
}

TEST (PorteDecision, ALevelBetweenTheThresholdsKeepsReloadingTheHold)
{
    // A burst over the threshold, then 200 ms between the close and the open thresholds, then
    // silence: the gate stays open through the 200 ms, however short its hold, and closes its
    // hold after the level leaves the band. With the 200 ms broken by 20 ms of silence, which a
    // hold of 30 ms or more outlasts, the level back between the thresholds reloads the hold: the
    // gate still closes a whole hold after the level leaves the band for good.
    const int n = 24000, fin = 4800, coupure = 9600, reprise = 10560, entre = 14400;
    struct Cas
    {
        float maintienMs;
        bool avecCoupure;
    };
    for (const auto& c : { Cas { 0.0f, false }, Cas { 30.0f, false }, Cas { 100.0f, false }, Cas { 30.0f, true },
                           Cas { 100.0f, true } })
    {
        SCOPED_TRACE (std::to_string (c.maintienMs) + (c.avecCoupure ? " ms, with the break" : " ms"));
        auto cle = salve (n, 0, entre);
        for (int i = fin; i < entre; ++i)
            cle[(size_t) i] *= c.avecCoupure && i >= coupure && i < reprise ? 0.0f : 0.6f;
        Porte p;
        p.preparer (taux);
        auto reglages = avecSeuil (-8.0f); // 0.5 opens it; 0.3 is under -8 dB and over -14 dB
        reglages.hysteresis = 6.0f;
        reglages.maintien = c.maintienMs;
        const auto r = executer (p, { cle }, reglages);

        const auto sousFermeture = [&] (int depuis) {
            return r.premier (
                r.detecteur, [&] (float s) { return (double) s < p.seuilFermeture; }, depuis);
        };
        if (c.avecCoupure)
        {
            ASSERT_LT (sousFermeture (fin), reprise); // the break reaches under the band
        }
        const int fermeture = sousFermeture (c.avecCoupure ? reprise + 960 : fin);
        const int ferme = r.premier (
            r.ouvert, [] (float o) { return o == 0.0f; }, fin);
        ASSERT_GT (fermeture, entre);
        EXPECT_EQ (ferme - fermeture, p.echantillonsMaintien);
    }
}

TEST (PorteDecision, HysteresisKeepsAnOpenGateOpenButNeverOpensAClosedOne)
{
    // A slow tremolo crossing both thresholds many times.
    const int n = 96000;
    Signal cle = sinus (n, 1000.0, 1.0);
    for (int i = 0; i < n; ++i)
        cle[(size_t) i] *= (float) (0.3 + 0.28 * std::sin (2.0 * 3.14159265358979 * 3.0 * i / taux));

    for (const float hysteresis : { 0.0f, 6.0f })
    {
        Porte p;
        p.preparer (taux);
        auto reglages = avecSeuil (-20.0f);
        reglages.maintien = 0.0f;
        reglages.hysteresis = hysteresis;
        const auto r = executer (p, { cle }, reglages);

        int entreLesSeuils = 0, ouvertures = 0;
        for (int k = 1; k < n; ++k)
        {
            const auto s = (double) r.detecteur[(size_t) k];
            const bool ouvert = r.ouvert[(size_t) k] == 1.0f;
            if (ouvert && r.ouvert[(size_t) k - 1] == 0.0f)
            {
                ++ouvertures;
                ASSERT_GE (s, p.seuilOuverture) << k;
            }
            const bool etaitOuvert = r.ouvert[(size_t) k - 1] == 1.0f;
            ASSERT_EQ (ouvert, s >= p.seuilOuverture || (etaitOuvert && s >= p.seuilFermeture)) << k;
            if (ouvert && s < p.seuilOuverture)
                ++entreLesSeuils;
        }

        EXPECT_GE (ouvertures, 4) << hysteresis;
        if (hysteresis == 0.0f)
        {
            EXPECT_EQ (p.seuilFermeture, p.seuilOuverture);
            EXPECT_EQ (entreLesSeuils, 0);
        }
        else
        {
            EXPECT_GT (entreLesSeuils, 1000);
        }
    }
}

TEST (PorteDecision, OpenFlagIsTheStateAtTheEndOfEachCall)
{
    Porte p;
    p.preparer (taux);
    auto reglages = avecSeuil (-20.0f);
    reglages.maintien = 0.0f;
    const auto cle = salve (12000, 2000, 6000);
    int vus[2] {};
    for (int debut = 0; debut < 12000; debut += 100)
    {
        Signal bloc (cle.begin() + debut, cle.begin() + debut + 100), ouvert (100);
        float* canaux[1] { bloc.data() };
        const Porte::Releves releves { nullptr, nullptr, ouvert.data(), nullptr };
        p.traiter (canaux, 1, 100, reglages, nullptr, 0, &releves);
        ASSERT_EQ (p.ouvert.load(), ouvert.back() == 1.0f) << debut;
        ++vus[p.ouvert.load() ? 1 : 0];
    }
    EXPECT_GT (vus[0], 0);
    EXPECT_GT (vus[1], 0);
}

TEST (PorteGain, ClosedTargets)
{
    // Sidechain key: a loud burst, then a steady level under the threshold (or silence).
    const int n = 48000, fin = 4800;
    struct Cas
    {
        const char* nom;
        float ratio, plage, niveauApres;
        double (*attendu) (double s, double seuil);
        float hysteresis = 4.0f;
    };
    const Cas cas[] = {
        { "hard gate, bottom of range: exact zero", 30.0f, -80.0f, 0.05f, [] (double, double) { return 0.0; } },
        { "hard gate: the floor whatever the level", 30.0f, -40.0f, 0.05f, [] (double, double) { return 0.01; } },
        { "hard gate a step above the bottom: its floor, not silence", 30.0f, -79.9f, 0.05f,
          [] (double, double) { return std::exp (-79.9 * 0.11512925464970229); } },
        { "expander at 1.5", 1.5f, -80.0f, 0.05f, [] (double s, double t) { return std::sqrt (s / t); } },
        { "expander at 2", 2.0f, -80.0f, 0.02f, [] (double s, double t) { return s / t; } },
        { "expander bounded by the floor", 1.5f, -6.0f, 0.002f,
          [] (double, double) { return std::exp (-6.0 * 0.11512925464970229); } },
        { "expander, no level: zero", 2.0f, -80.0f, 0.0f, [] (double, double) { return 0.0; } },
        { "expander, no level: the floor", 1.5f, -30.0f, 0.0f,
          [] (double, double) { return std::exp (-30.0 * 0.11512925464970229); } },
        // Just under the top of the ratio's range the gate is still an expander: half a dB under
        // the threshold it turns the sound down by some 14 dB, not to the floor.
        { "expander at 29.99, not yet a hard gate", 29.99f, -40.0f, 0.3f,
          [] (double s, double t) { return std::pow (s / t, 28.99); }, 0.0f },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        auto cle = sinus (n, 1000.0, 0.5);
        for (int i = fin; i < n; ++i)
            cle[(size_t) i] *= c.niveauApres / 0.5f;

        Porte p;
        p.preparer (taux);
        auto reglages = avecSeuil (-10.0f);
        reglages.ratio = c.ratio;
        reglages.plage = c.plage;
        reglages.hysteresis = c.hysteresis;
        reglages.externe = true;
        reglages.hpf = 500.0f; // a short filter tail, so that silence reaches the detector as 0 soon
        const auto r = executer (p, { bruit (n, 0.5f) }, reglages, { cle });

        ASSERT_FALSE (p.ouvert.load());
        const auto s = (double) r.detecteur.back();
        const auto attendu = c.attendu (s, p.seuilOuverture);
        EXPECT_NEAR (r.gain.back(), attendu, 1.0e-4 * std::max (attendu, 1.0e-3));
        if (attendu == 0.0)
        {
            // The gain fades to about -120 dB before it lands on 0, out of hearing.
            float plusPetit = 1.0f;
            for (const auto g : r.gain)
                if (g > 0.0f)
                    plusPetit = std::min (plusPetit, g);
            EXPECT_LT (plusPetit, 2.0e-6f);
            EXPECT_EQ (r.gain.back(), 0.0f);
            EXPECT_EQ (p.gain1, 0.0);
            EXPECT_TRUE (
                std::all_of (r.sorties[0].end() - 4800, r.sorties[0].end(), [] (float v) { return v == 0.0f; }));
        }
        else
        {
            EXPECT_GT (r.gain.back(), 0.0f);
        }
    }
}

TEST (PorteGain, AtRestBothStagesSitExactlyOnTheirTarget)
{
    // The slices skip the gain once both stages sit on a fixed target (a gate that cannot move,
    // a gain of exactly 1), so they must land on it: a stage that only moved by its coefficient
    // would stop where its step rounds to nothing, up to 1/coefficient rounding steps short:
    // hundreds at the slowest attack, tens of thousands at the slowest release.
    struct Cas
    {
        const char* nom;
        int fin; // of the burst, in samples; the call runs 30 s
        bool ouvert;
    };
    for (const auto& c : { Cas { "open through 30 s of burst", 30 * taux, true },
                           Cas { "closed after 0.1 s of burst", taux / 10, false } })
    {
        SCOPED_TRACE (c.nom);
        Porte p;
        p.preparer (taux);
        auto reglages = avecSeuil (-20.0f);
        reglages.attaque = 50.0f;
        reglages.relache = 2000.0f;
        reglages.plage = -37.3f;
        executer (p, { salve (30 * taux, 0, c.fin) }, reglages);
        ASSERT_EQ (p.ouvert.load(), c.ouvert);
        const auto cible = c.ouvert ? 1.0 : p.plancher;
        EXPECT_EQ (p.gain1, cible);
        EXPECT_EQ (p.gain2, cible);
    }
}

TEST (PorteGain, NinetyPercentInTheAttackAndReleaseTimes)
{
    struct Cas
    {
        bool attaque;
        float ms;
    };
    for (const auto& c : { Cas { true, 10.0f }, Cas { true, 1.0f }, Cas { true, 40.0f }, Cas { false, 150.0f },
                           Cas { false, 50.0f }, Cas { false, 1000.0f } })
    {
        SCOPED_TRACE ((c.attaque ? "attack " : "release ") + std::to_string (c.ms));
        const int n = 4 * taux, bascule = taux;
        Porte p;
        p.preparer (taux);
        auto reglages = avecSeuil (-20.0f);
        reglages.maintien = 0.0f;
        reglages.externe = true;
        (c.attaque ? reglages.attaque : reglages.relache) = c.ms;
        const auto cle = c.attaque ? salve (n, bascule, n) : salve (n, 0, bascule);
        const auto r = executer (p, { bruit (n, 0.3f) }, reglages, { cle });

        const auto plancher = (float) p.plancher;
        const int decision = r.premier (
            r.ouvert, [&] (float o) { return o == (c.attaque ? 1.0f : 0.0f); }, bascule);
        const int neuf = r.premier (
            r.gain,
            [&] (float g) {
                return c.attaque ? g >= plancher + 0.9f * (1.0f - plancher) : g <= 1.0f - 0.9f * (1.0f - plancher);
            },
            decision);
        ASSERT_GT (decision, 0);
        ASSERT_GT (neuf, decision);
        EXPECT_NEAR (neuf - decision, c.ms * taux / 1000.0f, 1.0f + 0.02f * c.ms * taux / 1000.0f);
    }
}

TEST (PorteGain, FirstCallStartsClosedAtTheFloor)
{
    Reglages reglages;
    reglages.anticipation = 5.0f; // the detector sees the first sample at once

    Porte fort;
    fort.preparer (taux);
    const auto r = executer (fort, { palier (480, 0.5f, 0, 480) }, reglages);
    EXPECT_EQ (r.ouvert[0], 1.0f);
    EXPECT_LT (r.gain[0], 0.02f);
    EXPECT_GT (r.gain[0], 0.01f);
    EXPECT_GT (r.gain[200], 0.99f);

    Porte calme;
    calme.preparer (taux);
    const auto s = executer (calme, { silence (480) }, reglages);
    EXPECT_TRUE (std::all_of (s.gain.begin(), s.gain.end(), [] (float g) { return g == 0.01f; }));
    EXPECT_TRUE (std::all_of (s.ouvert.begin(), s.ouvert.end(), [] (float o) { return o == 0.0f; }));
}

TEST (PorteSortie, MixZeroGivesTheDelayedInputWhateverTheGate)
{
    const int n = 9600;
    Porte p;
    p.preparer (taux);
    auto reglages = avecSeuil (0.0f); // closed on this input
    reglages.mix = 0.0f;
    const auto entree = bruit (n, 0.2f);
    const auto r = executer (p, { entree }, reglages);

    for (int k = p.latence; k < n; ++k)
        ASSERT_EQ (r.sorties[0][(size_t) k], entree[(size_t) (k - p.latence)]) << k;
    EXPECT_EQ (r.gain.back(), 0.01f);
    EXPECT_EQ (r.ouvert.back(), 0.0f);
}

TEST (PorteSortie, OutputGainJumpsOnTheFirstCallThenGlides)
{
    const int n = 9600;
    const auto facteur = [] (const Resultat& r, const Signal& entree, int k, int l) {
        return r.sorties[0][(size_t) k] / entree[(size_t) (k - l)];
    };
    const auto entree = palier (n, 0.25f, 0, n);
    auto reglages = banc::toujoursOuvert();
    reglages.sortie = 12.0f;

    Porte saut;
    saut.preparer (taux);
    const auto r = executer (saut, { entree }, reglages);
    EXPECT_NEAR (facteur (r, entree, n - 1, saut.latence), 3.98107f, 1.0e-5f);

    Porte glisse;
    glisse.preparer (taux);
    reglages.sortie = 0.0f;
    executer (glisse, { entree }, reglages);
    reglages.sortie = 12.0f;
    const auto g = executer (glisse, { entree }, reglages);
    // One time constant (5 ms) into the glide the dB value is 1 - 1/e of the way.
    EXPECT_NEAR (facteur (g, entree, 239, 0), std::pow (10.0f, 12.0f * (1.0f - std::exp (-1.0f)) / 20.0f), 0.01f);
    EXPECT_NEAR (facteur (g, entree, n - 1, 0), 3.98107f, 1.0e-5f);
}

TEST (PorteSortie, KeyListenFadesFromTheGatedAudioToTheKey)
{
    const int n = 9600;
    Porte p;
    p.preparer (taux);
    auto reglages = avecSeuil (0.0f);
    reglages.externe = true;
    const auto cle = sinus (n, 700.0, 0.4);
    executer (p, { bruit (n, 0.2f) }, reglages, { cle });

    reglages.ecoute = true;
    const auto r = executer (p, { bruit (n, 0.2f, 5) }, reglages, { cle });
    // Gliding: neither the gated audio nor the key yet.
    EXPECT_NE (std::fabs (r.sorties[0][40]), r.cle[40]);
    EXPECT_EQ (p.courants.ecoute, 1.0);

    // Over silence the glide is the key's share alone: 1 - e^(-t / 5 ms), as every glide.
    Porte calme;
    calme.preparer (taux);
    reglages.ecoute = false;
    executer (calme, { palier (n, 0.0f, 0, n) }, reglages, { cle });
    reglages.ecoute = true;
    const auto f = executer (calme, { palier (n, 0.0f, 0, n) }, reglages, { cle });
    for (const int k : { 0, 47, 119, 239, 479, 959 })
    {
        // The nearest sample where the key is loud enough to read its share from.
        int j = k;
        while (f.cle[(size_t) j] < 0.2f)
            ++j;
        EXPECT_NEAR (std::fabs (f.sorties[0][(size_t) j]) / f.cle[(size_t) j],
                     1.0 - std::exp (-(j + 1) / (0.005 * taux)), 0.01)
            << j;
    }
    // Done: the filtered key, L samples back, not gated, mixed nor scaled.
    for (int k = 4800; k < n; ++k)
        ASSERT_EQ (std::fabs (r.sorties[0][(size_t) k]), r.cle[(size_t) k]) << k;
}

TEST (PorteSortie, InputSamplesThatAreNotAudioComeOutAsSilence)
{
    const int n = 2400, l = 240;
    auto entree = palier (n, 0.25f, 0, n);
    const float mauvais[] = { std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              1.0e6f,
                              -3.0e7f,
                              1.0e-31f };
    // Just inside the guard's bounds, samples are audio, however loud or faint.
    const float bons[] = { 9.9e5f, -9.9e5f, 1.0e-29f, -1.0e-29f };
    for (int i = 0; i < 6; ++i)
        entree[(size_t) (1000 + 100 * i)] = mauvais[i];
    for (int i = 0; i < 4; ++i)
        entree[(size_t) (1600 + 100 * i)] = bons[i];

    Porte p;
    p.preparer (taux);
    auto reglages = banc::toujoursOuvert();
    reglages.mix = 0.0f; // the delayed input as it is
    const auto r = executer (p, { entree }, reglages);

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (r.sorties[0][(size_t) (1000 + 100 * i + l)], 0.0f) << mauvais[i];
        EXPECT_EQ (r.sorties[0][(size_t) (1001 + 100 * i + l)], 0.25f) << mauvais[i];
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (r.sorties[0][(size_t) (1600 + 100 * i + l)], bons[i]) << bons[i];
}
