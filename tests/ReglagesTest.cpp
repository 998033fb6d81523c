#include "processor/GateProcessor.h"
#include "support/CompteurAllocations.h"
#include "support/ParametresEssai.h"

#include <gtest/gtest.h>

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
} // namespace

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
    brute (p, "seuil", -39.900002f);
    EXPECT_EQ (p.lireReglages().seuil, -39.9f);
}

TEST (Reglages, DetectionRoundsHalvesToEvenAndClamps)
{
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
        CompteurAllocations compteur;
        for (int i = 0; i < 100; ++i)
            r = p.lireReglages();
        EXPECT_EQ (compteur.allocations(), 0);
    }

    // The counter itself must see an allocation, or the check above proves nothing.
    CompteurAllocations controle;
    auto* tas = new std::vector<int> (10);
    delete tas;
    EXPECT_GT (controle.allocations(), 0);
    EXPECT_EQ (r.seuil, -40.0f);
}
