/*
 * Checks how a raw value written into the processor's parameter tree becomes a field of the
 * Reglages snapshot from lireReglages, and what one Porte::traiter call derives from that
 * snapshot. Each test builds a fresh GateProcessor, writes raw values through essais::brute, then
 * reads the snapshot; the first test also runs the engine. The helpers turn the engine's internal
 * fields back into parameter units so they can be compared with the parameter table's min, max and
 * default. Further tests pin rounding onto steps, clamping, switch thresholds and the absence of
 * heap allocation while taking a snapshot.
 */
#include "processor/GateProcessor.h"
#include "processor/Porte.h"
#include "processor/PreparationPorte.h"
#include "support/CompteurAllocations.h"
#include "support/ParametresEssai.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using essais::brute;

bool egaux (const Reglages& a, const Reglages& b)
{
    return a.seuil == b.seuil && a.plage == b.plage && a.ratio == b.ratio && a.attaque == b.attaque
           && a.maintien == b.maintien && a.relache == b.relache && a.hysteresis == b.hysteresis
           && a.anticipation == b.anticipation && a.detection == b.detection && a.hpf == b.hpf && a.lpf == b.lpf
           && a.ecoute == b.ecoute && a.externe == b.externe && a.mix == b.mix && a.sortie == b.sortie;
}
/** A time back from the one-pole coefficient the engine derived from it, in ms. */
double tempsDe (double coef, double frequence)
{
    // Inverts a coefficient of the form 1 - exp(-1000·constanteNonanteCent / (frequence·t)),
    // giving t back in milliseconds.
    return -1000.0 * preparationPorte::constanteNonanteCent / (frequence * std::log (1.0 - coef));
}

/** What the engine made of parameter i, back in the parameter's own unit. Its main input is
    silent and its sidechain is not: the detector hears something only with the external key. */
double lu (const Porte& p, std::size_t i, const std::vector<float>& detecteur)
{
    using namespace rangParametre;
    const auto db = [] (double lineaire) { return 20.0 * std::log10 (lineaire); };
    switch (i)
    {
        case seuil: return db (p.seuilOuverture);
        // A floor of exactly zero would give -infinity dB, so it reads as the table's minimum
        // instead, keeping the comparison finite.
        case plage: return p.plancher == 0.0 ? fichesParametres[plage].min : db (p.plancher);
        case ratio: return p.exposant + 1.0;
        case attaque: return tempsDe (p.coefAttaque, p.frequence);
        case maintien: return (double) p.echantillonsMaintien * 1000.0 / p.frequence;
        case relache: return tempsDe (p.coefRelache, p.frequence);
        // The hysteresis is the gap between the two thresholds: an opening threshold 4 dB above
        // the closing one reads back as 4.
        case hysteresis: return db (p.seuilOuverture / p.seuilFermeture);
        // The lookahead is the latency not spent delaying the detector: 144 samples at 48 kHz read
        // back as 3 ms.
        case anticipation: return (double) (p.latence - p.retardDetecteur) * 1000.0 / p.frequence;
        case detection: return p.modeRms ? 1.0 : 0.0;
        // The filters are stored as octaves from 1 kHz, so 0 reads as 1000 Hz and 1 as 2000 Hz.
        case hpf: return 1000.0 * std::exp2 (p.cibles.octavesHpf);
        case lpf: return 1000.0 * std::exp2 (p.cibles.octavesLpf);
        case ecoute: return p.cibles.ecoute;
        // The main input is silent, so the detector's last reading is above zero only when the
        // sine key feeds it.
        case externe: return detecteur.back() > 0.0f ? 1.0 : 0.0;
        case mix: return p.cibles.mix * 100.0;
        case sortie: return p.cibles.sortieDb;
        // An index outside the table yields NaN, which fails every EXPECT_NEAR against it.
        default: return std::numeric_limits<double>::quiet_NaN();
    }
}
} // namespace

TEST (Reglages, EachParameterReachesItsOwnFieldAndTheEngineWithinItsBounds)
{
    // One parameter at a time away from its default, as a raw value of the tree: in the snapshot
    // (as valeurReglage reads it) and in what one engine call derived from it, that parameter
    // alone moves, and the engine holds it within the table's bounds (NaN giving the default).
    constexpr int n = 480;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t i = 0; i < fichesParametres.size(); ++i)
    {
        const auto& f = fichesParametres[i];
        const auto etendue = (float) (f.max - f.min);
        // Real parameters are tried at both bounds, a full range beyond each bound, and NaN; other
        // kinds only at their maximum.
        const std::vector<float> valeurs =
            f.genre == GenreParametre::reel
                ? std::vector<float> { (float) f.min, (float) f.max, (float) f.min - etendue, (float) f.max + etendue,
                                       nan }
                : std::vector<float> { (float) f.max };
        for (const auto v : valeurs)
        {
            SCOPED_TRACE (std::string (f.id) + " at " + std::to_string (v));
            GateProcessor p;
            essais::brute (p, f.id, v);
            const auto r = p.lireReglages();

            Porte porte;
            porte.preparer (48000.0);
            std::vector<float> principal (n), cle (n), detecteur (n);
            // The key is a 1 kHz sine of amplitude 0.5 over 480 samples, 10 ms at 48 kHz.
            for (int k = 0; k < n; ++k)
                cle[(std::size_t) k] = (float) (0.5 * std::sin (2.0 * 3.14159265358979323846 * 1000.0 * k / 48000.0));
            float* canaux[1] { principal.data() };
            const float* cles[1] { cle.data() };
            // Only the detector readout is requested, and lu reads its last sample for the
            // external key.
            const Porte::Releves releves { nullptr, nullptr, nullptr, detecteur.data() };
            porte.traiter (canaux, 1, n, r, cles, 1, &releves);

            for (std::size_t j = 0; j < fichesParametres.size(); ++j)
            {
                const auto& g = fichesParametres[j];
                SCOPED_TRACE (g.id);
                const auto instantane = valeurReglage (r, j);
                const auto moteur = lu (porte, j, detecteur);
                // Every parameter that was not written must stay at its default, both in the
                // snapshot and in the engine.
                if (j != i)
                {
                    EXPECT_EQ (instantane, g.defaut);
                    // The tolerance scales with the default's magnitude but never drops below 1e-6
                    // absolute.
                    EXPECT_NEAR (moteur, g.defaut, 1.0e-6 * std::max (1.0, std::fabs ((double) g.defaut)));
                    continue;
                }
                // The engine must clamp to the table's bounds and fall back to the default on NaN.
                const auto attendu = std::isnan (v) ? (double) g.defaut : std::clamp ((double) v, g.min, g.max);
                // The snapshot passes NaN through unchanged; any other value lands within half a
                // step of the raw one.
                if (std::isnan (v))
                    EXPECT_TRUE (std::isnan (instantane));
                else
                    EXPECT_NEAR (instantane, v, g.pas / 2.0f);
                EXPECT_NEAR (moteur, attendu, 1.0e-6 * std::max (1.0, std::fabs (attendu)));
            }
        }
    }
}

TEST (Reglages, FreshRecordEqualsSnapshotOfFreshTree)
{
    GateProcessor p;
    EXPECT_TRUE (egaux (Reglages {}, p.lireReglages()));
}

TEST (Reglages, SnapshotBringsRawValuesOntoTheirSteps)
{
    struct Cas
    {
        const char* id;
        float brute;
        float (*champ) (const Reglages&);
        float attendu;
    };
    // 4.004 gives 4.0 while 4.006 gives 4.01, which shows a step of 0.01 for the ratio.
    const Cas cas[] = {
        { "ratio", 4.004f, [] (const Reglages& r) { return r.ratio; }, 4.0f },
        { "ratio", 4.006f, [] (const Reglages& r) { return r.ratio; }, 4.01f },
        { "attaque", 0.125f, [] (const Reglages& r) { return r.attaque; }, 0.13f },
        { "maintien", 30.04f, [] (const Reglages& r) { return r.maintien; }, 30.0f },
        { "hpf", 150.5f, [] (const Reglages& r) { return r.hpf; }, 151.0f }, // halves away from zero
        { "mix", 49.5f, [] (const Reglages& r) { return r.mix; }, 50.0f },
        { "lpf", 1000.4f, [] (const Reglages& r) { return r.lpf; }, 1000.0f },
        { "plage", -120.0f, [] (const Reglages& r) { return r.plage; }, -120.0f }, // no clamp here
    };

    for (const auto& c : cas)
    {
        GateProcessor p;
        brute (p, c.id, c.brute);
        EXPECT_FLOAT_EQ (c.champ (p.lireReglages()), c.attendu) << c.id << " from " << c.brute;
    }

    GateProcessor p;
    // The rounded value must be exactly the float written as -39.9f, so EXPECT_EQ is used rather
    // than a tolerance.
    brute (p, "seuil", -39.900002f);
    EXPECT_EQ (p.lireReglages().seuil, -39.9f);
}

TEST (Reglages, DetectionRoundsHalvesToEvenAndClamps)
{
    // Halves go to the even neighbour and the result is clamped to 0..1: 1.5 and 2.5 round to 2
    // and clamp to 1, 0.5 rounds to 0.
    const std::pair<float, int> cas[] = {
        { 0.5f, 0 }, { 1.5f, 1 }, { 0.51f, 1 }, { -3.0f, 0 }, { 7.0f, 1 }, { 2.5f, 1 }
    };

    for (const auto& [brut, attendu] : cas)
    {
        GateProcessor p;
        brute (p, "detection", brut);
        EXPECT_EQ (p.lireReglages().detection, attendu) << brut;
    }
}

TEST (Reglages, SwitchesAreOnOnlyAboveOneHalf)
{
    // A value of exactly 0.5 still reads as off.
    const std::pair<float, bool> cas[] = { { 0.5f, false }, { 0.50001f, true }, { 0.0f, false }, { 1.0f, true } };

    for (const auto& [brut, attendu] : cas)
    {
        GateProcessor p;
        brute (p, "ecoute", brut);
        brute (p, "externe", brut);
        EXPECT_EQ (p.lireReglages().ecoute, attendu) << brut;
        EXPECT_EQ (p.lireReglages().externe, attendu) << brut;
    }
}

TEST (Reglages, SnapshotAllocatesNothing)
{
    GateProcessor p;
    Reglages r;
    {
        // The counter only sees allocations made during its lifetime, so the scope limits the
        // count to the 100 snapshots.
        CompteurAllocations compteur;
        for (int i = 0; i < 100; ++i)
            r = p.lireReglages();
        EXPECT_EQ (compteur.allocations(), 0);
    }

    // The counter itself must see an allocation, or the check above proves nothing.
    CompteurAllocations controle;
    // This deliberate heap allocation gives the control counter something to see.
    auto* tas = new std::vector<int> (10);
    delete tas;
    EXPECT_GT (controle.allocations(), 0);
    // The snapshot taken in the loop still holds the default threshold of -40 dB.
    EXPECT_EQ (r.seuil, -40.0f);
}
