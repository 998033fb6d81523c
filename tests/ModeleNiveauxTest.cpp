// The multi-track level model, worked by hand: levels in dB, powers 10^(level / 10).
#include "network/ModeleNiveaux.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace brivane::reseau;

namespace
{
constexpr double pasUnNombre = std::numeric_limits<double>::quiet_NaN();
constexpr double infini = std::numeric_limits<double>::infinity();
// Category numbers as ints, the type FichePiste::categorie is assigned.
constexpr int bus = (int) CategoriePiste::bus;
constexpr int kick = (int) CategoriePiste::kick;

/** One track and its entries in the model's per-track lists. */
struct PisteEssai
{
    // Per-track values that remplir appends to the model's parallel lists.
    FichePiste fiche;
    bool choisie = false;
    // decalage offsets a chosen track's gain from x; the cases take its loudness as sonieChoisie +
    // gain and its level as niveauChoisi + gain.
    double decalage = 0.0, sonieChoisie = 0.0, niveauChoisi = 0.0;
};

/** A valid measurement without band levels, gain limits -20..20 dB. */
PisteEssai piste (double sonie, double crete, int categorie = (int) CategoriePiste::voix)
{
    PisteEssai p;
    p.fiche.mesure.valide = true;
    p.fiche.mesure.sonie = sonie;
    p.fiche.mesure.crete = crete;
    p.fiche.categorie = categorie;
    p.fiche.gainMin = -20.0;
    p.fiche.gainMax = 20.0;
    return p;
}

// Takes the track by value so calls chain, as in choisie (bornee (piste (...))).
PisteEssai choisie (PisteEssai p, double decalage, double sonieChoisie = 0.0, double niveauChoisi = 0.0)
{
    p.choisie = true;
    p.decalage = decalage;
    p.sonieChoisie = sonieChoisie;
    p.niveauChoisi = niveauChoisi;
    return p;
}

PisteEssai bornee (PisteEssai p, double gainMin, double gainMax)
{
    p.fiche.gainMin = gainMin;
    p.fiche.gainMax = gainMax;
    return p;
}

// Clears only the valid flag; the cases expect such a track to take no part in the peak, chosen or
// not.
PisteEssai invalide (PisteEssai p)
{
    p.fiche.mesure.valide = false;
    return p;
}

// Aggregate order matters: { true, -1.0 } turns the ceiling on at -1 dB and leaves decalageGlobal
// at 0.
struct Reglage
{
    bool plafondActif = false;
    double plafond = 0.0;
    double decalageGlobal = 0.0;
};

// Appends one entry per track to each list and sets nombrePistes to match; it never clears, so it
// is meant for a fresh model.
void remplir (ModeleNiveaux& m, const std::vector<PisteEssai>& pistes, const Reglage& r)
{
    for (const auto& p : pistes)
    {
        m.pistes.push_back (p.fiche);
        m.choisies.push_back (p.choisie);
        m.decalages.push_back (p.decalage);
        m.sonieChoisies.push_back (p.sonieChoisie);
        m.niveauxChoisis.push_back (p.niveauChoisi);
    }
    m.nombrePistes = (int) pistes.size();
    m.plafondActif = r.plafondActif;
    m.plafond = r.plafond;
    m.decalageGlobal = r.decalageGlobal;
}

using Calcul = std::function<double (const ModeleNiveaux&)>;
// Each wrapper defers its call until verifier has filled the model.
Calcul sonie (double x)
{
    return [x] (const ModeleNiveaux& m) { return m.sonieMix (x); };
}
Calcul crete (double x)
{
    return [x] (const ModeleNiveaux& m) { return m.creteMix (x); };
}
Calcul marge (int i)
{
    return [i] (const ModeleNiveaux& m) { return m.margeCrete (i); };
}
Calcul gain (int i, double x)
{
    return [i, x] (const ModeleNiveaux& m) { return m.gainPiste (i, x); };
}

struct Cas
{
    const char* nom;
    std::vector<PisteEssai> pistes;
    Reglage reglage;
    Calcul calcul;
    double attendu;
};

// NaN fails any EXPECT_NEAR, so an expected NaN is checked with isnan; otherwise the match is
// within 1e-9 absolute.
void verifier (double obtenu, double attendu, const char* nom)
{
    if (std::isnan (attendu))
        EXPECT_TRUE (std::isnan (obtenu)) << nom << ": " << obtenu;
    else
        EXPECT_NEAR (obtenu, attendu, 1.0e-9) << nom;
}

// A new model per case, so no case sees another's tracks.
void verifier (const Cas& c)
{
    ModeleNiveaux m;
    remplir (m, c.pistes, c.reglage);
    verifier (c.calcul (m), c.attendu, c.nom);
}

// Loudness -20, peak -6: level -20 + 0.691 = -19.309, crest -6 + 19.309 + 2 = 15.309.
const PisteEssai exemple = piste (-20.0, -6.0);
// -19.309 + 15.309 = -4.0, the estimate, which beats the peak + 1 of -5.
const double creteExemple = -19.309 + 15.309;
} // namespace

TEST (ModeleNiveaux, EdgeCases)
{
    // Ceiling on at -1 dB.
    const Reglage plafondA1 { true, -1.0 };
    // Worked values: two tracks at level -20.691 + 0.691 = -20 with peak -20 have crest 0 + 2,
    // raised to 6. The track at level -22.5 with peak 0 has crest 24.5, cut to 24, giving 1.5,
    // above its peak + 1 of 1. A chosen bus at x = 3 adds -20 + 3 = -17 dB while the unchosen
    // track stays at -20. The kick's gain 7 + 1 = 8 passes the room of 5. The bounded case takes
    // the smallest of 5, 3 and 2.
    const Cas cas[] = {
        { "one unchosen track: the estimate -4.0 beats its peak + 1", { exemple }, {}, crete (0.0), creteExemple },
        { "a level below -150 takes no part", { exemple, piste (-160.0, 0.0) }, {}, crete (0.0), creteExemple },
        { "no track kept", { piste (-160.0, 0.0) }, {}, crete (0.0), -200.0 },
        { "peaks at their levels: the crest held at 6",
          { piste (-20.691, -20.0), piste (-20.691, -20.0) },
          {},
          crete (0.0),
          10.0 * std::log10 (0.01 + 0.01) + 6.0 },
        { "a crest of 22.5 + 2 held at 24", { piste (-22.5 - 0.691, 0.0) }, {}, crete (0.0), -22.5 + 24.0 },

        { "a bus not chosen: out of the loudness", { exemple, piste (-20.0, 0.0, bus) }, {}, sonie (0.0), -20.0 },
        { "a bus not chosen: out of the peak", { exemple, piste (-20.0, 0.0, bus) }, {}, crete (0.0), creteExemple },
        { "a bus chosen: in the loudness at its gain",
          { exemple, choisie (piste (-20.0, 0.0, bus), 0.0, -20.0, -20.0) },
          {},
          sonie (3.0),
          10.0 * std::log10 (0.01 + std::pow (10.0, (3.0 - 20.0) / 10.0)) },
        { "a bus chosen: still out of the peak",
          { exemple, choisie (piste (-20.0, 0.0, bus), 0.0, -20.0, -20.0) },
          {},
          crete (3.0),
          creteExemple },

        { "ceiling off: no limit", { exemple }, { false, -1.0 }, marge (0), 1000.0 },
        { "a kick: no limit", { piste (-20.0, -6.0, kick) }, plafondA1, marge (0), 1000.0 },
        { "a peak that is not finite: no limit", { piste (-20.0, infini) }, plafondA1, marge (0), 1000.0 },
        { "otherwise the room below the ceiling", { exemple }, plafondA1, marge (0), -1.0 - -6.0 },
        { "a kick's gain: only offset and limits bound it (the room would be 5)",
          { choisie (piste (-20.0, -6.0, kick), 1.0) },
          plafondA1,
          gain (0, 7.0),
          7.0 + 1.0 },
        { "x + offset 4 + 1, room 0 - -3, limits -10..2",
          { choisie (bornee (piste (-20.0, -3.0), -10.0, 2.0), 1.0) },
          { true, 0.0 },
          gain (0, 4.0),
          2.0 },

        { "no tracks: -200 + decalageGlobal", {}, { false, 0.0, 2.5 }, sonie (0.0), -200.0 + 2.5 },
        { "tracks that add nothing: -200 + decalageGlobal",
          { invalide (exemple), piste (infini, -6.0), piste (-20.0, -6.0, bus) },
          { false, 0.0, 2.5 },
          sonie (0.0),
          -200.0 + 2.5 },
    };
    for (const auto& c : cas)
        verifier (c);
}

TEST (ModeleNiveaux, ChosenTracksMoveByTheirGain)
{
    // Peak -3 under a ceiling at 0: room 3.
    const auto sousPlafond = [] (double gainMin, double gainMax, double decalage) {
        return std::vector<PisteEssai> { choisie (bornee (piste (-20.0, -3.0), gainMin, gainMax), decalage) };
    };
    const Reglage plafond0 { true, 0.0 };
    // x + offset 1 gives 5, 2, -15, 5 and 0 in turn. With crossed limits 4 and 2, the room cuts 5
    // to 3, which lies above both and takes the upper, 2, while 0 lies below both and takes the
    // lower, 4. In the two-track case the gains 0 and -10 put loudness -20 at powers 0.01 and
    // 0.001. In the limited case 10 is cut to 2, giving -20 + 2.
    const Cas cas[] = {
        { "the room binds", sousPlafond (-10.0, 10.0, 1.0), plafond0, gain (0, 4.0), 3.0 },
        { "x + offset binds", sousPlafond (-10.0, 10.0, 1.0), plafond0, gain (0, 1.0), 1.0 + 1.0 },
        { "the lower limit", sousPlafond (-10.0, 10.0, 1.0), plafond0, gain (0, -16.0), -10.0 },
        { "limits crossed, 3 above both: the upper", sousPlafond (4.0, 2.0, 1.0), plafond0, gain (0, 4.0), 2.0 },
        { "limits crossed, 0 below both: the lower", sousPlafond (4.0, 2.0, 1.0), plafond0, gain (0, -1.0), 4.0 },

        { "each chosen track at its own offset, with sonieChoisies for its loudness",
          { choisie (piste (-40.0, -6.0), 0.0, -20.0), choisie (piste (-40.0, -6.0), -10.0, -20.0) },
          {},
          sonie (0.0),
          10.0 * std::log10 (0.01 + 0.001) },
        { "a chosen track's loudness at its limited gain",
          { choisie (bornee (piste (-40.0, -6.0), -20.0, 2.0), 0.0, -20.0) },
          {},
          sonie (10.0),
          2.0 - 20.0 },

        // Gain 4 + 1. Peak -5, level -7: crest 2 + 2 held at 6.
        { "a chosen track's level: its gain + niveauxChoisis",
          { choisie (piste (-40.0, -10.0), 1.0, 0.0, -12.0) },
          {},
          crete (4.0),
          (5.0 - 12.0) + 6.0 },
        // Peak -5, level -25: crest 20 + 2, so the estimate is the peak + 2.
        { "a chosen track's peak: its own + its gain",
          { choisie (piste (-40.0, -10.0), 1.0, 0.0, -30.0) },
          {},
          crete (4.0),
          -10.0 + 5.0 + 2.0 },
        { "an invalid measurement, chosen or not, takes no part in the peak",
          { exemple, choisie (invalide (piste (-20.0, 0.0)), 0.0, -20.0, -20.0), invalide (piste (-20.0, 0.0)) },
          {},
          crete (0.0),
          creteExemple },
    };
    for (const auto& c : cas)
        verifier (c);
}

TEST (ModeleNiveaux, PeakOfASum)
{
    // Paired peak and level lists for combinerCretes.
    struct CasCretes
    {
        const char* nom;
        std::vector<double> cretes, niveaux;
        double attendu;
    };
    // Each kept signal's crest is its peak less its level, never below 0. Crests are weighted by
    // power and added, with 2, to the summed level: crests 10 and 20 at powers 0.01 and 0.001
    // average about 10.91. For peak 0 at level -30, a crest of 32 would give 2, but the expected 1
    // means the estimate is held below the peak + 1. A level of -150.5 drops its signal, peak
    // included.
    const CasCretes cas[] = {
        { "one signal: its peak + 2", { -10.0 }, { -20.0 }, -10.0 + 2.0 },
        { "crests weighted by power",
          { -10.0, -10.0 },
          { -20.0, -30.0 },
          10.0 * std::log10 (0.01 + 0.001) + (10.0 * 0.01 + 20.0 * 0.001) / (0.01 + 0.001) + 2.0 },
        { "a peak below its level counts as no crest",
          { -20.0, -20.0, -20.0, -40.0 },
          { -30.0, -30.0, -30.0, -30.0 },
          10.0 * std::log10 (4 * 0.001) + (3 * 10.0 + 0.0) / 4 + 2.0 },
        { "the highest peak + 1 when the estimate is lower", { 0.0 }, { -30.0 }, 0.0 + 1.0 },
        { "only the indices both lists have", { -10.0, 0.0 }, { -20.0 }, -10.0 + 2.0 },
        { "values that are not finite left out",
          { infini, -5.0, -10.0, pasUnNombre },
          { -20.0, pasUnNombre, -20.0, -20.0 },
          -10.0 + 2.0 },
        { "a level of -150 is kept, one below is not", { 0.0, -140.0 }, { -150.5, -150.0 }, -150.0 + 10.0 + 2.0 },
        { "nothing", {}, {}, -200.0 },
    };
    for (const auto& c : cas)
        verifier (combinerCretes (c.cretes, c.niveaux), c.attendu, c.nom);
}

TEST (ModeleNiveaux, UnweightedLevel)
{
    // Builds a valid measurement with the given loudness and band levels.
    const auto mesure = [] (double sonie, bool bandesValides, std::array<double, 6> bandes) {
        MesurePiste m;
        m.valide = true;
        m.sonie = sonie;
        m.bandesValides = bandesValides;
        m.bandes = bandes;
        return m;
    };
    // Band levels the expected values treat as cancelling each band's weight, giving each weighted
    // band power 1; the third case shows the first band's weight is -4.
    const std::array<double, 6> contrePoids { 4.0, 0.5, 0.0, -0.5, -3.5, -4.0 };
    // Expected level: loudness + 0.691, less 10 log10 of the weighted band power sum when the
    // bands are valid. Six powers of 1 subtract 10 log10 6, about 7.78. Bands at -400 dB sum far
    // below 1e-20, so the floor subtracts -200, adding 200.
    const struct
    {
        const char* nom;
        MesurePiste mesure;
        double attendu;
    } cas[] = {
        { "bands not marked valid are not read", mesure (-20.0, false, contrePoids), -20.0 + 0.691 },
        { "bands that undo their weights: six powers of 1", mesure (-20.0, true, contrePoids),
          -20.0 + 0.691 - 10.0 * std::log10 (6.0) },
        { "the lowest band alone weighs -4", mesure (-20.0, true, { 0.0, -400.0, -400.0, -400.0, -400.0, -400.0 }),
          -20.0 + 0.691 - (0.0 - 4.0) },
        { "a band sum below 1e-20 taken as 1e-20",
          mesure (-20.0, true, { -400.0, -400.0, -400.0, -400.0, -400.0, -400.0 }), -20.0 + 0.691 + 200.0 },
        { "a loudness that is not a number", mesure (pasUnNombre, true, contrePoids), -200.0 },
        { "an infinite loudness", mesure (-infini, true, contrePoids), -200.0 },
    };
    for (const auto& c : cas)
        verifier (niveauNonPondere (c.mesure), c.attendu, c.nom);
}

TEST (ModeleNiveaux, LimitTestsAreStrictAndFailOnNaN)
{
    // One chosen track at offset 0: loudness 0 + gain, less 14 for the mix; level 0 + gain and
    // peak 2 + gain, crest 2 + 2 held at 6. At x = 0 the mix is -14 and its peak 6, exactly.
    struct CasTest
    {
        const char* nom;
        int test; // 0 and 1: the peak tests, 2: the loudness test
        double limite, marge, x;
        double sonieChoisie;
        bool attendu;
    };
    // The loudness test is true only when limite exceeds the mix loudness + marge, so -13 against
    // -14 + 1 fails on equality. The peak tests are true only when limite exceeds the estimate x +
    // 6, from level x and a crest held at 6. A NaN loudness or x gives false.
    const CasTest cas[] = {
        { "-14 is not above -14 + 1", 2, -14.0, 1.0, 0.0, 0.0, false },
        { "-13 is not above -14 + 1", 2, -13.0, 1.0, 0.0, 0.0, false },
        { "-12.99 is above -14 + 1", 2, -12.99, 1.0, 0.0, 0.0, true },
        { "at x = 1 the mix is -13: -12.99 is not above -13 + 1", 2, -12.99, 1.0, 1.0, 0.0, false },
        { "a loudness that is not a number", 2, 1000.0, 0.0, 0.0, pasUnNombre, false },
        { "an offset that is not a number", 2, 1000.0, 0.0, pasUnNombre, 0.0, false },
        { "6 is not above 6", 0, 6.0, 0.0, 0.0, 0.0, false },
        { "6.01 is above 6", 1, 6.01, 0.0, 0.0, 0.0, true },
        { "at x = 1 the peak is 7", 0, 6.01, 0.0, 1.0, 0.0, false },
    };
    for (const auto& c : cas)
    {
        ModeleNiveaux m;
        // decalageGlobal -14 shifts the mix; with the ceiling off, the room does not bound the
        // gain.
        remplir (m, { choisie (piste (-40.0, 2.0), 0.0, c.sonieChoisie, 0.0) }, { false, 0.0, -14.0 });
        m.sousLimiteSonie.marge = c.marge;
        // std::function keeps its own copy of the functor, so limite and marge are set on the
        // member before it is wrapped.
        std::function<bool (double)> test;
        if (c.test == 2)
        {
            m.sousLimiteSonie.limite = c.limite;
            test = m.sousLimiteSonie;
        }
        else
        {
            // Index 0 or 1 picks one of the two peak tests; the cases expect both to use the same
            // strict comparison.
            m.sousLimiteCrete[(std::size_t) c.test].limite = c.limite;
            test = m.sousLimiteCrete[(std::size_t) c.test];
        }
        EXPECT_EQ (test (c.x), c.attendu) << c.nom;
    }
}

TEST (ModeleNiveaux, NeverReadsPastItsLists)
{
    // Two unchosen tracks of loudness -20 and peak -6 (room 5 under a ceiling at -1).
    struct CasBornes
    {
        const char* nom;
        std::function<void (ModeleNiveaux&)> retouche;
        Calcul calcul;
        double attendu;
    };
    // The expected values bound every read by nombrePistes and by each list's length. A count of 5
    // still sees two tracks and a negative count sees none. Cutting any one list to a single entry
    // leaves only the first track. With niveauxChoisis empty, no track takes part in the peak, so
    // the floor of -200 returns. Out-of-range indices give a room of 1000 and a NaN gain.
    const CasBornes cas[] = {
        { "a count past the lists: both tracks", [] (auto& m) { m.nombrePistes = 5; }, sonie (0.0),
          10.0 * std::log10 (0.01 + 0.01) },
        { "a count past the lists: both peaks", [] (auto& m) { m.nombrePistes = 5; }, crete (0.0),
          10.0 * std::log10 (2.0) + creteExemple },
        { "a negative count: none", [] (auto& m) { m.nombrePistes = -1; }, sonie (0.0), -200.0 },
        { "a count of 1: the first", [] (auto& m) { m.nombrePistes = 1; }, sonie (0.0), -20.0 },
        { "a shorter track list", [] (auto& m) { m.pistes.resize (1); }, sonie (0.0), -20.0 },
        { "a shorter choisies", [] (auto& m) { m.choisies.resize (1); }, sonie (0.0), -20.0 },
        { "shorter decalages", [] (auto& m) { m.decalages.resize (1); }, sonie (0.0), -20.0 },
        { "shorter sonieChoisies", [] (auto& m) { m.sonieChoisies.resize (1); }, sonie (0.0), -20.0 },
        { "no niveauxChoisis", [] (auto& m) { m.niveauxChoisis.clear(); }, crete (0.0), -200.0 },

        { "the second track's room", [] (auto&) {}, marge (1), -1.0 - -6.0 },
        { "no room for index -1", [] (auto&) {}, marge (-1), 1000.0 },
        { "no room past the count", [] (auto& m) { m.nombrePistes = 1; }, marge (1), 1000.0 },
        { "no gain past the lists", [] (auto&) {}, gain (2, 0.0), pasUnNombre },

        { "a choice past the 64th track",
          [] (auto& m) {
              // Seventy invalid, unchosen tracks, so only a chosen one can add loudness.
              m.pistes.assign (70, invalide (exemple).fiche);
              m.choisies.assign (70, false);
              m.decalages.assign (70, 0.0);
              m.sonieChoisies.assign (70, -30.0);
              m.niveauxChoisis.assign (70, 0.0);
              m.nombrePistes = 70;
              // Index 69 is chosen, and its chosen loudness of -20 counts even though its
              // measurement is invalid.
              m.choisies[69] = true;
              m.sonieChoisies[69] = -20.0;
          },
          sonie (0.0), -20.0 },
    };
    for (const auto& c : cas)
    {
        // Two copies of the example track under a ceiling at -1, then each case's alteration
        // before the calculation.
        ModeleNiveaux m;
        remplir (m, { exemple, exemple }, { true, -1.0 });
        c.retouche (m);
        verifier (c.calcul (m), c.attendu, c.nom);
    }
}
