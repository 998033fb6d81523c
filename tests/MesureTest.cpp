/*
 * Checks the metering against a reference worked out in the test. A seeded stereo passage with
 * infinite and very large samples goes to Mesure in uneven chunks. Each finished column's input,
 * output, key, gain and open values in the history rings must then match the reference, and so
 * must the reduction sums and counts. A second test runs the same passage, NaNs included, through
 * the AVX and SSE paths and demands identical results. Banc owns the rings and atomics Mesure
 * writes into, and mesurer keeps the per-chunk call order: entrer, buffer fill, sortir, finirBloc.
 */
#include "processor/Mesure.h"

#include "support/ParChemin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

namespace
{
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infini = std::numeric_limits<float>::infinity();

/** The metering with rings and statistics of its own, as the processor hands it its own. */
struct Banc
{
    // One ring per metered quantity; column c lands in slot Mesure::entreeDeColonne (c).
    Mesure::Historique entree, sortie, cle, gain, ouvert;
    // Count of finished columns; a trailing part-column is not counted, as the first test expects
    // n / colonne.
    std::atomic<std::int32_t> colonnes { 0 };
    std::atomic<double> dernierSonMs { 0.0 }, sommeReduction { 0.0 }, sommeOuvert { 0.0 };
    std::atomic<float> creteEntree { 0.0f }, reductionCrete { 0.0f };
    std::atomic<std::int64_t> colonnesMesurees { 0 }, echantillonsMesures { 0 };
    // Declared after the members it is built from, so those are constructed first.
    Mesure mesure { { entree, sortie, cle, gain, ouvert, colonnes, dernierSonMs, creteEntree, reductionCrete,
                      sommeReduction, sommeOuvert, colonnesMesurees, echantillonsMesures } };
};

/** A stereo stretch with the engine's per-sample outputs; the engine itself is left out, so
    the output is the input and the key, gain and open arrays are made up. */
struct Passage
{
    std::vector<float> gauche, droite, cle, gain, ouvert;
};

Passage passage (int n, bool avecNan)
{
    Passage p;
    // Fixed seed: every call yields the same passage, so the AVX and SSE runs see identical data.
    std::uint32_t graine = 12345;
    const auto hasard = [&graine] {
        // Linear congruential step; unsigned arithmetic wraps modulo 2^32.
        graine = graine * 1664525u + 1013904223u;
        // The top 24 bits over 2^24: the largest, 16777215, gives just under 1.
        return (float) (graine >> 8) / 16777216.0f; // [0, 1)
    };
    for (int i = 0; i < n; ++i)
    {
        p.gauche.push_back (hasard() - 0.5f);
        p.droite.push_back (0.8f * (hasard() - 0.5f));
        p.cle.push_back (hasard());
        // The added 0.00001 keeps every gain above zero; 1e-5 is also where the reference floors
        // the gain, capping the reduction at 100 dB.
        p.gain.push_back (0.00001f + hasard());
        // Open is only ever 0 or 1, so its sums are whole numbers and can be compared exactly.
        p.ouvert.push_back (hasard() < 0.5f ? 1.0f : 0.0f);
    }
    // Non-finite samples in both channels, at places that fall into every kind of lane.
    for (int i : { 3, 17, 250, 251, 801, 1299 })
        p.gauche[(std::size_t) i] = i % 2 == 0 ? infini : -infini;
    // Finite but near the float maximum, so magnitude keeps them as peaks; indices up to 1299 mean
    // n must exceed 1299.
    for (int i : { 8, 400, 1001 })
        p.droite[(std::size_t) i] = 3.0e38f;
    // NaN samples only when asked; the first test passes false.
    if (avecNan)
        for (int i : { 5, 64, 333, 1111 })
            (i % 2 == 0 ? p.gauche : p.droite)[(std::size_t) i] = nan;
    return p;
}

/** Runs the passage through the metering in chunks of the given lengths, in turn. */
void mesurer (Banc& b, const Passage& p, const std::vector<int>& morceaux, bool avecAvx)
{
    const int n = (int) p.gauche.size();
    // k cycles through morceaux and the last chunk is cut to what remains: for n = 1500 the chunks
    // are 37, 1024, 5, then 434 instead of 700. The list must be non-empty with positive lengths,
    // or the loop cannot advance.
    for (int debut = 0, k = 0; debut < n; ++k)
    {
        const int longueur = std::min (morceaux[(std::size_t) k % morceaux.size()], n - debut);
        // Input side first, then the engine's key, gain and open values go into Mesure's buffers,
        // then the output side, with the same samples standing as output; finirBloc closes the
        // chunk.
        b.mesure.entrer (p.gauche.data() + debut, p.droite.data() + debut, longueur, avecAvx);
        // copy_n writes longueur values, so each buffer must hold the longest chunk, 1024.
        std::copy_n (p.cle.begin() + debut, longueur, b.mesure.tamponCle.begin());
        std::copy_n (p.gain.begin() + debut, longueur, b.mesure.tamponGain.begin());
        std::copy_n (p.ouvert.begin() + debut, longueur, b.mesure.tamponOuvert.begin());
        b.mesure.sortir (p.gauche.data() + debut, p.droite.data() + debut, longueur, avecAvx);
        b.mesure.finirBloc (longueur);
        debut += longueur;
    }
}

// Larger absolute value of the two channels, with a non-finite result taken as 0: at sample 3 the
// left is infinite, so the whole sample counts as 0 even though the right is finite.
float magnitude (const Passage& p, int i)
{
    const auto v = std::max (std::fabs (p.gauche[(std::size_t) i]), std::fabs (p.droite[(std::size_t) i]));
    return std::isfinite (v) ? v : 0.0f;
}

// Lengths of 1, 5 and 37 fall off the eight-lane grid, and 1024 spans several 240-sample columns,
// so columns straddle chunk edges.
const std::vector<int> morceaux { 37, 1024, 5, 700, 1, 260 };
} // namespace

using MesureParChemin = ParChemin;
PAR_CHEMIN (MesureParChemin);

TEST_P (MesureParChemin, ColumnsHoldTheirSamplesPeaksSmallestGainAndOpenShare)
{
    constexpr int latence = 3, n = 1500;
    const auto p = passage (n, false);
    const bool avecAvx = avx();
    // Columns shorter than the eight lanes, and long enough for them.
    for (const int colonne : { 7, 240 })
    {
        auto b = std::make_unique<Banc>();
        b->mesure.preparer (colonne, latence);
        mesurer (*b, p, morceaux, avecAvx);

        // 1500 / 7 = 214 columns with 2 samples left over; 1500 / 240 = 6 with 60 left.
        ASSERT_EQ (b->colonnes.load(), n / colonne);
        // Each column's reductions: of its mean gain for the sum, of its smallest for the peak.
        double sommeReduction = 0.0, reductionCrete = 0.0;
        for (int c = 0; c < n / colonne; ++c)
        {
            // Peaks start at 0 since magnitudes are never negative; gain starts at 1, so a
            // column's smallest gain is at most 1.
            float entree = 0.0f, sortie = 0.0f, cle = 0.0f, gain = 1.0f, ouvert = 0.0f;
            double sommeGain = 0.0;
            for (int i = c * colonne; i < (c + 1) * colonne; ++i)
            {
                // Input peaks lag the output by latence: sample i reads input sample i - 3, and
                // the first three samples have none.
                if (i >= latence)
                    entree = std::max (entree, magnitude (p, i - latence));
                sortie = std::max (sortie, magnitude (p, i));
                cle = std::max (cle, p.cle[(std::size_t) i]);
                gain = std::min (gain, p.gain[(std::size_t) i]);
                ouvert += p.ouvert[(std::size_t) i];
                sommeGain += p.gain[(std::size_t) i];
            }
            // Mean gain to dB of reduction, with the gain floored at 1e-5 and the result capped at
            // 100: a mean of 0.5 gives about 6.02 dB.
            sommeReduction += std::min (-20.0 * std::log10 (std::max (sommeGain / colonne, 1.0e-5)), 100.0);
            // The peak reduction is the largest, over all columns, of the reduction from each
            // column's smallest gain.
            reductionCrete =
                std::max (reductionCrete, std::min (-20.0 * std::log10 (std::max ((double) gain, 1.0e-5)), 100.0));
            const auto e = Mesure::entreeDeColonne (c);
            EXPECT_EQ (b->entree[e].load(), entree) << colonne << (avecAvx ? " AVX" : " SSE") << " column " << c;
            EXPECT_EQ (b->sortie[e].load(), sortie) << colonne << (avecAvx ? " AVX" : " SSE") << " column " << c;
            EXPECT_EQ (b->cle[e].load(), cle) << colonne << (avecAvx ? " AVX" : " SSE") << " column " << c;
            EXPECT_EQ (b->gain[e].load(), gain) << colonne << (avecAvx ? " AVX" : " SSE") << " column " << c;
            EXPECT_FLOAT_EQ (b->ouvert[e].load(), ouvert / colonne)
                << colonne << (avecAvx ? " AVX" : " SSE") << " column " << c;
        }
        // A relative tolerance of one part in 10^9.
        EXPECT_NEAR (b->sommeReduction.load(), sommeReduction, 1.0e-9 * sommeReduction) << colonne;
        EXPECT_NEAR (b->reductionCrete.load(), reductionCrete, 1.0e-4) << colonne;
        EXPECT_EQ (b->colonnesMesurees.load(), n / colonne);
        // The sample count covers all n samples even though only whole columns are stored.
        EXPECT_EQ (b->echantillonsMesures.load(), n);
        // The open sum spans the whole passage, including the samples after the last full column.
        EXPECT_EQ (b->sommeOuvert.load(), std::accumulate (p.ouvert.begin(), p.ouvert.end(), 0.0)); // whole numbers
    }
}

TEST (Mesure, EightLanesAndFourLanesMeterAlike)
{
    // Skipped, not failed, where the processor lacks AVX.
    if (! __builtin_cpu_supports ("avx"))
        GTEST_SKIP() << "no AVX on this machine";

    // Not-a-number samples too: both widths give the same columns, whatever lane a sample is in.
    for (const int colonne : { 240, 7, 1 })
    {
        const auto p = passage (3000, true);
        auto avx = std::make_unique<Banc>(), sse = std::make_unique<Banc>();
        // Latency 5 here; with colonne 1 every sample is its own column.
        avx->mesure.preparer (colonne, 5);
        sse->mesure.preparer (colonne, 5);
        mesurer (*avx, p, morceaux, true);
        mesurer (*sse, p, morceaux, false);

        ASSERT_EQ (avx->colonnes.load(), sse->colonnes.load());
        // Starts tailleHistorique columns back from the last, or at 0 if fewer exist.
        for (int c = std::max (0, avx->colonnes.load() - Mesure::tailleHistorique); c < avx->colonnes.load(); ++c)
        {
            const auto e = Mesure::entreeDeColonne (c);
            EXPECT_EQ (avx->entree[e].load(), sse->entree[e].load()) << colonne << " column " << c;
            EXPECT_EQ (avx->sortie[e].load(), sse->sortie[e].load()) << colonne << " column " << c;
            EXPECT_EQ (avx->cle[e].load(), sse->cle[e].load()) << colonne << " column " << c;
            EXPECT_EQ (avx->gain[e].load(), sse->gain[e].load()) << colonne << " column " << c;
            EXPECT_EQ (avx->ouvert[e].load(), sse->ouvert[e].load()) << colonne << " column " << c;
        }
        // Sums are compared exactly, not within a tolerance.
        EXPECT_EQ (avx->sommeReduction.load(), sse->sommeReduction.load()) << colonne;
        EXPECT_EQ (avx->sommeOuvert.load(), sse->sommeOuvert.load()) << colonne;
        EXPECT_EQ (avx->reductionCrete.load(), sse->reductionCrete.load()) << colonne;
    }
}
