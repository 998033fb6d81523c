/*
 * Pins down the level helpers by exact expected outputs: dB text, weighted quantiles of a level
 * histogram, peak finding in a list of frame levels, the drum-like verdict built on those peaks,
 * and frame levels of a band-filtered capture. Level lists come from literals or small builder
 * lambdas, so each case isolates one threshold of the rule it names.
 */
#include "autosetting/NiveauxPiste.h"
#include "support/CapturesSynthetiques.h"

#include <gtest/gtest.h>

namespace
{
// Expected texts hold U+2212 minus signs, so the literals are decoded as UTF-8 before comparing.
juce::String utf8 (const char* t) { return juce::String::fromUTF8 (t); }
} // namespace

TEST (NiveauxPiste, LevelTexts)
{
    // Levels round to the nearest 0.5 dB with ties away from zero (3.75 gives 4, −0.25 gives −0,5)
    // and print with a comma, a true minus sign and no decimal when whole; −0.2 rounds to 0 and
    // loses its sign.
    const std::pair<double, const char*> cas[] = {
        { -62.3, "\u221262,5 dB" }, { -62.2, "\u221262 dB" },   { 0.0, "0 dB" },          { -0.2, "0 dB" },
        { 3.75, "4 dB" },           { -200.0, "\u2212200 dB" }, { -80.0, "\u221280 dB" }, { -41.5, "\u221241,5 dB" },
        { -0.25, "\u22120,5 dB" },  { 12.0, "12 dB" },
    };
    for (const auto& [db, texte] : cas)
        EXPECT_EQ (texteDb (db), utf8 (texte)) << db;
}

TEST (NiveauxPiste, WeightedQuantiles)
{
    // An empty histogram gives −200, the same value niveauxTrames reports for a silent frame.
    EXPECT_EQ (quantilePondere ({}, 0.5), -200.0);
    // Entries are (level, weight); levels are taken from the quietest up, summing weights until
    // their share of the total reaches q, so q = 0.1 over two equal weights lands on the quieter
    // −30.
    EXPECT_EQ (quantilePondere ({ { -10.0, 1.0 }, { -30.0, 1.0 } }, 0.1), -30.0);
    EXPECT_EQ (quantilePondere ({ { -10.0, 1.0 }, { -30.0, 1.0 } }, 0.9), -10.0);
    // 4 s of silence in the histogram outweigh 2 s of sound at q = 0.1.
    EXPECT_EQ (quantilePondere ({ { -20.0, 100.0 }, { -25.0, 100.0 }, { -200.0, 400.0 } }, 0.1), -200.0);
    // From the quiet end the shares are 400/600 at −200 and 500/600 at −25, so only −20 reaches
    // 0.9.
    EXPECT_EQ (quantilePondere ({ { -20.0, 100.0 }, { -25.0, 100.0 }, { -200.0, 400.0 } }, 0.9), -20.0);
    EXPECT_EQ (quantilePondere ({ { -5.0, 1.0 } }, 1.0), -5.0);
    EXPECT_EQ (quantilePondere ({ { -10.0, 1.0 }, { -30.0, 1.0 } }, 0.5), -30.0); // reaching q is enough
}

TEST (NiveauxPiste, Peaks)
{
    struct Cas
    {
        const char* nom;
        std::vector<double> niveaux;
        double montee;
        std::vector<int> pics;
    };
    // Together the cases require at least three frames before a peak, a level of at least −70 dB,
    // a rise of at least montee over the quietest of those three frames, and no louder frame up to
    // 5 frames later; of equal maxima 3 apart only the first is kept.
    const Cas cas[] = {
        { "loudest at index 2 is never a peak", { -60, -60, -10, -60, -60, -60, -60, -60, -60 }, 6.0, {} },
        { "one rise", { -60, -60, -60, -60, -10, -30, -40, -50, -60, -60 }, 6.0, { 4 } },
        { "two equal maxima 3 apart: the earlier",
          { -60, -60, -60, -60, -10, -40, -40, -10, -40, -60, -60, -60 },
          6.0,
          { 4 } },
        { "a louder frame within 5 disqualifies",
          { -60, -60, -60, -60, -12, -40, -40, -40, -40, -10, -40, -60 },
          6.0,
          { 9 } },
        { "below -70 is no peak", { -99, -99, -99, -99, -72, -99, -99, -99 }, 6.0, {} },
        { "-70 itself may be one", { -99, -99, -99, -99, -70, -99, -99, -99 }, 6.0, { 4 } },
        { "the third frame back counts", { -60, -60, -30, -19, -19, -14, -40, -40, -40, -40, -40 }, 6.0, { 5 } },
        { "the rise is against the quietest of the 3 before",
          { -60, -19, -18, -17, -14, -30, -40, -40, -40 },
          6.0,
          {} },
        { "a rise just enough", { -60, -20, -21, -20, -15, -30, -40, -40, -40 }, 6.0, { 4 } },
        { "peaks far apart",
          { -60, -60, -60, -60, -10, -60, -60, -60, -60, -60, -60, -20, -60, -60 },
          10.0,
          { 4, 11 } },
    };
    for (const auto& c : cas)
        EXPECT_EQ (trouverPics (c.niveaux, c.montee), c.pics) << c.nom;
}

TEST (NiveauxPiste, DrumLikeWhenMostLoudPeaksDieAwayFast)
{
    // Five loud peaks, 20 frames apart; `rapides` of them fall 12 dB within 10 frames.
    const auto niveaux = [] (int rapides) {
        std::vector<double> n (120, -60.0);
        for (int p = 0; p < 5; ++p)
        {
            const int i = 10 + 20 * p;
            n[(size_t) i] = -10.0;
            for (int k = 1; k <= 10; ++k)
                n[(size_t) (i + k)] = p < rapides ? -10.0 - 2.0 * k : -10.5 - 0.05 * k;
        }
        return n;
    };
    EXPECT_TRUE (estBatterieAuSon (niveaux (3)));
    EXPECT_TRUE (estBatterieAuSon (niveaux (5)));
    EXPECT_FALSE (estBatterieAuSon (niveaux (2)));
    EXPECT_FALSE (estBatterieAuSon (std::vector<double> (100, -20.0)));
}

TEST (NiveauxPiste, DrumLikeRules)
{
    // Peaks 20 frames apart over -60 dB; each rises from `montee` dB under it over the 3 frames
    // before and is `chute` dB lower 10 frames later, falling evenly.
    struct Pic
    {
        // montee defaults to 50, and the builder clamps at −60, so the three frames before each
        // peak sit on the floor.
        double niveau, chute, montee = 50.0;
    };
    const auto niveaux = [] (std::vector<Pic> pics) {
        std::vector<double> n (30 + 20 * pics.size(), -60.0);
        for (size_t p = 0; p < pics.size(); ++p)
        {
            const size_t i = 10 + 20 * p;
            n[i] = pics[p].niveau;
            for (size_t k = 1; k <= 3; ++k)
                n[i - k] = std::max (-60.0, pics[p].niveau - pics[p].montee);
            for (size_t k = 1; k <= 10; ++k)
                n[i + k] = pics[p].niveau - pics[p].chute * (double) k / 10.0;
        }
        return n;
    };
    const Pic lent { -10.0, 2.0 }, rapide { -10.0, 20.0 };
    struct Cas
    {
        const char* nom;
        std::vector<Pic> pics;
        bool batterie;
    };
    // A peak 18 dB under the loudest still counts, one 21 dB under does not (leaving 2 fast of 4),
    // a drop of exactly 12 dB is fast, two fast of two is not enough, and the rise a peak needs
    // lies above 8 dB and at most 10.
    const Cas cas[] = {
        { "quieter peaks within 20 dB count", { lent, lent, { -28.0, 20.0 }, { -28.0, 20.0 }, { -28.0, 20.0 } }, true },
        { "peaks more than 20 dB down do not", { lent, lent, rapide, rapide, { -31.0, 20.0 } }, false },
        { "exactly 12 dB lower is fast", { lent, lent, { -10.0, 12.0 }, { -10.0, 12.0 }, { -10.0, 12.0 } }, true },
        { "two fast peaks are not enough", { rapide, rapide }, false },
        { "three are", { rapide, rapide, rapide }, true },
        { "a rise of 8 dB makes no peak", { { -10.0, 20.0, 8.0 }, { -10.0, 20.0, 8.0 }, { -10.0, 20.0, 8.0 } }, false },
        { "a rise of 10 dB does", { { -10.0, 20.0, 10.0 }, { -10.0, 20.0, 10.0 }, { -10.0, 20.0, 10.0 } }, true },
    };
    for (const auto& c : cas)
        EXPECT_EQ (estBatterieAuSon (niveaux (c.pics)), c.batterie) << c.nom;
}

TEST (NiveauxPiste, FrameLevelsOfTheFilteredKey)
{
    // Frames hold 10 ms of samples, rounded: 22050 Hz gives 220.5, kept as 221, and 50 Hz still
    // gives 1.
    EXPECT_EQ (longueurTrame (48000.0), 480);
    EXPECT_EQ (longueurTrame (44100.0), 441);
    EXPECT_EQ (longueurTrame (22050.0), 221);
    EXPECT_EQ (longueurTrame (50.0), 1);

    // A -20 dB tone for 1 s then silence: 100 frames near -20, then none.
    const auto capture = captures::ton (1.5, [] (int i) { return i < 48000 ? -20.0 : -400.0; });
    // 1.5 s at 48 kHz is 72000 samples, hence 150 frames of 480; the last two arguments are the
    // key band's lower and upper edges in Hz.
    const auto n = niveauxTrames (capture, 48000.0, 100.0, 20000.0);
    ASSERT_EQ (n.size(), 150u);
    // Only frames 5 to 98 are held to 0.1 dB, leaving the first frames and the one ending at the 1
    // s edge unchecked.
    for (int i = 5; i < 99; ++i)
        EXPECT_NEAR (n[(size_t) i], -20.0, 0.1) << i;
    EXPECT_EQ (n[140], -200.0);

    // Very quiet is still a level.
    const auto faible = niveauxTrames (captures::ton (1.0, [] (int) { return -120.0; }), 48000.0, 20.0, 20000.0);
    EXPECT_NEAR (faible[50], -120.0, 0.5);

    // A 1 kHz tone through a 30-150 Hz key band is much quieter.
    const auto filtre = niveauxTrames (capture, 48000.0, 30.0, 150.0);
    EXPECT_LT (filtre[50], -50.0);

    // A short last frame still gets an entry; nothing for no samples or no rate.
    EXPECT_EQ (niveauxTrames (captures::ton (0.0105, [] (int) { return -20.0; }), 48000.0, 20.0, 20000.0).size(), 2u);
    EXPECT_TRUE (niveauxTrames (juce::AudioBuffer<float> (2, 0), 48000.0, 20.0, 20000.0).empty());
    EXPECT_TRUE (niveauxTrames (capture, 0.0, 20.0, 20000.0).empty());
}
