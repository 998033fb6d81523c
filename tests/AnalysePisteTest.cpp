/*
 * Exercises analyserPiste and appliquerRegleBatterie on synthetic captures at 48 kHz. The tests
 * check the mapping from track categories to instruments and how the instrument is picked from an
 * imposed option, the track name or the sound. They check the gate settings proposed for a voice
 * over noise and for drum hits over spill, and the drum rule's choice of hit and spill levels from
 * per-frame peaks. They also check each refusal message with its dB bounds, and that the
 * background and useful levels follow the 10th and 90th percentiles.
 */
#include "autosetting/AnalysePiste.h"
#include "autosetting/ReglagesProposes.h"
#include "support/CapturesSynthetiques.h"

#include <gtest/gtest.h>

namespace
{
juce::String utf8 (const char* t) { return juce::String::fromUTF8 (t); }
} // namespace

TEST (AnalysePiste, CategoriesToKinds)
{
    using C = CategoriePiste;
    using I = Instrument;
    // Each row gives a category, the expected instrument, and whether the category is recognised.
    // For autre and bus the instrument is not checked, only the false flag.
    const std::tuple<C, I, bool> cas[] = {
        { C::kick, I::kick, true },         { C::caisse, I::caisseClaire, true }, { C::charley, I::charley, true },
        { C::basse, I::basse, true },       { C::sub, I::basse, true },           { C::voix, I::voix, true },
        { C::choeurs, I::voix, true },      { C::lead, I::instrument, true },     { C::accords, I::instrument, true },
        { C::effets, I::instrument, true }, { C::batterie, I::batterie, true },   { C::autre, I::voix, false },
        { C::bus, I::voix, false },
    };
    for (const auto& [categorie, instrument, reconnu] : cas)
    {
        const auto r = instrumentDepuisCategorie (categorie);
        EXPECT_EQ (r.second, reconnu) << (int) categorie;
        if (reconnu)
        {
            EXPECT_EQ (r.first, instrument) << (int) categorie;
        }
    }
}

TEST (AnalysePiste, KindFromTheLeaderTheNameOrTheSound)
{
    const auto voix = captures::voixSurBruit (4.0, -12.0, -55.0);
    const auto drums = captures::batterie (4.0, -6.0, -30.0);
    OptionsAnalyse caisse;
    caisse.instrumentImpose = true;
    caisse.instrument = Instrument::caisseClaire;
    OptionsAnalyse toms;
    toms.instrumentImpose = true;
    toms.instrument = Instrument::toms;

    struct Cas
    {
        const char* nom;
        const juce::AudioBuffer<float>* capture;
        const OptionsAnalyse* options;
        Instrument instrument;
        bool connu;
        float hpf, lpf;
    };
    // The cases check three sources in order of priority. An imposed option beats the name, so
    // "Lead Vox" with the snare option gives caisseClaire, and "Kick In" with the toms option
    // gives toms. A known name beats the sound, so "Kick In" on the voice capture gives kick. An
    // unknown name such as "Audio 1" falls back on the sound and leaves instrumentConnu false.
    // Each row also fixes the high-pass and low-pass frequencies expected for that instrument.
    const Cas cas[] = {
        { "Kick In", &voix, nullptr, Instrument::kick, true, 30.0f, 150.0f },
        { "Audio 1", &voix, nullptr, Instrument::voix, false, 100.0f, 20000.0f },
        { "Audio 1", &drums, nullptr, Instrument::batterie, false, 40.0f, 20000.0f },
        { "Lead Vox", &voix, &caisse, Instrument::caisseClaire, true, 150.0f, 20000.0f },
        { "Hi-Hat", &drums, nullptr, Instrument::charley, true, 2000.0f, 20000.0f },
        { "Bass", &voix, nullptr, Instrument::basse, true, 20.0f, 20000.0f },
        { "Sub Bass", &voix, nullptr, Instrument::basse, true, 20.0f, 20000.0f },
        { "Guitar", &voix, nullptr, Instrument::instrument, true, 60.0f, 20000.0f },
        { "Kick In", &voix, &toms, Instrument::toms, true, 70.0f, 20000.0f },
        { "Drum Loop", &voix, nullptr, Instrument::batterie, true, 40.0f, 20000.0f },
    };
    for (const auto& c : cas)
    {
        // The nullptr passed for the silence histogram means the levels come from the capture
        // alone.
        const auto a = analyserPiste (*c.capture, 48000.0, c.nom, nullptr, c.options);
        EXPECT_EQ (a.instrument, c.instrument) << c.nom;
        EXPECT_EQ (a.instrumentConnu, c.connu) << c.nom;
        EXPECT_EQ (a.reglages.hpf, c.hpf) << c.nom;
        EXPECT_EQ (a.reglages.lpf, c.lpf) << c.nom;
    }
}

TEST (AnalysePiste, AVoiceOverNoiseGetsAGentleExpander)
{
    const auto a = analyserPiste (captures::voixSurBruit (5.0, -12.0, -55.0), 48000.0, "Lead Vox", nullptr, nullptr);
    ASSERT_TRUE (a.erreur.isEmpty()) << a.erreur;
    EXPECT_NEAR (a.bruit, -55.0, 3.0);
    EXPECT_NEAR (a.utile, -12.0, 3.0);
    // The threshold must sit more than 4 dB above the noise and at least 6 dB below the useful
    // level. It must also lie on a half-dB grid: twice its value has no fractional part.
    EXPECT_GT (a.seuil, a.bruit + 4.0);
    EXPECT_LT (a.seuil, a.utile - 6.0);
    EXPECT_EQ (std::fmod (a.seuil * 2.0, 1.0), 0.0);
    EXPECT_EQ (a.reglages.seuil, (float) a.seuil);
    // The measured shares stay small: ouvertBruit at most 5 % and coupeUtile at most 2 %.
    EXPECT_LE (a.ouvertBruit, 0.05);
    EXPECT_LE (a.coupeUtile, 0.02);

    const auto& r = a.reglages;
    EXPECT_EQ (r.hysteresis, 4.0f);
    EXPECT_EQ (r.attaque, 2.0f);
    EXPECT_EQ (r.anticipation, 3.0f);
    EXPECT_EQ (r.maintien, 40.0f);
    const auto ecart = a.utile - a.bruit;
    EXPECT_GT (ecart, 35.0);
    // Release and range are derived from the gap between the useful and noise levels, here over 35
    // dB, through relacheSoutenue and plageVoix with 12 and 20.
    EXPECT_EQ (r.relache, (float) relacheSoutenue (ecart));
    EXPECT_EQ (r.plage, (float) plageVoix (ecart, 12.0, 20.0));
    EXPECT_GE (r.plage, -14.0f); // a deep gap keeps the voice range shallow
    EXPECT_GE (r.ratio, 2.0f);
    EXPECT_LE (r.ratio, 4.0f);
}

TEST (AnalysePiste, ADrumTrackGetsAHardGateFromItsHitsAndSpill)
{
    // The capture has hits at -6 dB over spill at -30 dB, so the noise estimate must land on the
    // spill rather than on the lower floor.
    const auto a = analyserPiste (captures::batterie (4.0, -6.0, -30.0), 48000.0, "Snare Top", nullptr, nullptr);
    ASSERT_TRUE (a.erreur.isEmpty()) << a.erreur;
    EXPECT_EQ (a.instrument, Instrument::caisseClaire);
    EXPECT_NEAR (a.utile, -6.0, 4.0); // the hits
    EXPECT_GT (a.bruit, -36.0);       // the spill, not the -75 dB floor
    EXPECT_LT (a.bruit, -22.0);
    EXPECT_GT (a.seuil, a.bruit);
    EXPECT_LE (a.seuil, a.utile - 6.0);
    const auto& r = a.reglages;
    EXPECT_EQ (r.ratio, 30.0f);
    EXPECT_EQ (r.plage, -40.0f);
    EXPECT_EQ (r.attaque, 0.5f);
    EXPECT_EQ (r.maintien, 15.0f);
    EXPECT_EQ (r.hysteresis, 6.0f);
    EXPECT_GE (r.relache, 40.0f);
    EXPECT_LE (r.relache, 150.0f);
}

TEST (AnalysePiste, TheDrumRuleTakesTheLargestDropAmongTheLoudPeaks)
{
    // Hits at -6, -7 and -8 dB, spill peaks at -30 and -31 dB, 20 frames apart.
    std::vector<double> niveaux (120, -60.0);
    // Trace: the peaks within 24 dB of the loudest (-6) are -6, -7, -8 and -30, and -31 is
    // excluded as 25 dB under. Sorted, the drops between neighbours are 1, 1, 22 and 1. The
    // largest, 22, runs from -8 to -30, so utile becomes -8 and bruit becomes -30.
    const double pics[] = { -30.0, -6.0, -31.0, -7.0, -8.0 };
    for (int i = 0; i < 5; ++i)
        niveaux[(size_t) (10 + 20 * i)] = pics[i];
    double bruit = -50.0, utile = -20.0;
    appliquerRegleBatterie (niveaux, bruit, utile);
    EXPECT_EQ (utile, -8.0);
    EXPECT_EQ (bruit, -30.0);

    // The drop may start from a peak exactly 24 dB under the loudest; of equal drops the
    // loudest wins.
    const auto regle = [] (std::vector<double> sommets, double fond) {
        // Each peak sits at frame 10 + 20 i, with -60 dB frames on both sides.
        std::vector<double> n (20 + 20 * sommets.size(), -60.0);
        for (size_t i = 0; i < sommets.size(); ++i)
            n[10 + 20 * i] = sommets[i];
        double coups = 0.0;
        appliquerRegleBatterie (n, fond, coups);
        return std::pair { coups, fond };
    };
    // -30 is exactly 24 dB under -6, so it may start a drop. Its drop to the background of -70 is
    // 40 dB, which beats the 24 dB drop from -6.
    EXPECT_EQ (regle ({ -6.0, -30.0 }, -70.0), (std::pair { -30.0, -70.0 }));
    // -30.5 is 24.5 dB under -6, so it cannot start a drop. The only drop runs from -6 to -30.5.
    EXPECT_EQ (regle ({ -6.0, -30.5 }, -70.0), (std::pair { -6.0, -30.5 }));
    // Both drops are 10 dB (-6 to -16 and -16 to -26), and the louder start, -6, wins.
    EXPECT_EQ (regle ({ -6.0, -16.0, -26.0 }, -30.0), (std::pair { -6.0, -16.0 }));

    // No peak: both stay.
    bruit = -50.0;
    utile = -20.0;
    // A flat -40 dB run has no peak, so both inputs are left as given.
    appliquerRegleBatterie (std::vector<double> (100, -40.0), bruit, utile);
    EXPECT_EQ (utile, -20.0);
    EXPECT_EQ (bruit, -50.0);

    // One peak: the drop down to the quantile background.
    std::vector<double> un (60, -60.0);
    // A single peak drops to the quantile background already in bruit, so utile becomes -10 and
    // bruit stays at -50.
    un[20] = -10.0;
    bruit = -50.0;
    appliquerRegleBatterie (un, bruit, utile);
    EXPECT_EQ (utile, -10.0);
    EXPECT_EQ (bruit, -50.0);
}

TEST (AnalysePiste, Refusals)
{
    const auto prefixe = utf8 ("pas de bruit \u00e0 couper sur cette piste : ");

    // Too little heard.
    const auto court =
        analyserPiste (captures::voixSurBruit (0.4, -12.0, -50.0), 48000.0, "Lead Vox", nullptr, nullptr);
    // A 0.4 s capture is too short, yet the instrument is still set from the name. The voice
    // high-pass is 100 Hz and the other settings keep their start values, such as a threshold of
    // -40.
    EXPECT_EQ (court.erreur, utf8 ("je n'ai pas assez entendu : relance la lecture"));
    EXPECT_EQ (court.instrument, Instrument::voix);
    EXPECT_EQ (court.reglages.hpf, 100.0f);
    EXPECT_EQ (court.reglages.seuil, -40.0f); // the rest at its start values

    // Digital silence for 4 of 6 s: the histogram's band 0 dominates the background.
    TramesSilences silences {};
    // 400 frames in band 0 against the 2 s capture make digital silence 4 of 6 s, so frames are 10
    // ms. Band 0 is reported as -200 dB rather than as a band middle.
    silences[0] = 400.0;
    const auto muet =
        analyserPiste (captures::voixSurBruit (2.0, -12.0, -50.0), 48000.0, "Lead Vox", &silences, nullptr);
    EXPECT_EQ (muet.bruit, -200.0);
    EXPECT_EQ (muet.erreur, prefixe + utf8 ("ses silences sont d\u00e9j\u00e0 parfaitement muets"));

    // An almost inaudible background.
    TramesSilences faibles {};
    // Band 61 has its middle at 61 - 141.5 = -80.5 dB. The message writes it with a decimal comma
    // and a U+2212 minus sign.
    faibles[61] = 400.0; // -80.5 dBFS
    const auto inaudible =
        analyserPiste (captures::voixSurBruit (2.0, -12.0, -50.0), 48000.0, "Lead Vox", &faibles, nullptr);
    EXPECT_EQ (inaudible.erreur, prefixe + utf8 ("son fond est d\u00e9j\u00e0 presque inaudible (\u221280,5 dB)"));

    // The bounds of the first two refusals: -140 and -72 dB.
    struct Bande
    {
        int bande;
        const char* erreur;
    };
    // The bands bracket both limits. Band 1 (-140.5 dB) is still perfectly mute, and band 2
    // (-139.5) is already only almost inaudible. Band 69 (-72.5) is refused as almost inaudible,
    // and band 70 (-71.5) is accepted.
    for (const auto& b :
         { Bande { 1, "ses silences sont d\u00e9j\u00e0 parfaitement muets" },
           Bande { 2, "son fond est d\u00e9j\u00e0 presque inaudible (\u2212139,5 dB)" },
           Bande { 69, "son fond est d\u00e9j\u00e0 presque inaudible (\u221272,5 dB)" }, Bande { 70, nullptr } })
    {
        TramesSilences h {};
        h[(size_t) b.bande] = 400.0; // the middle of the band: -141.5 dB + its index
        const auto r = analyserPiste (captures::voixSurBruit (2.0, -12.0, -50.0), 48000.0, "Lead Vox", &h, nullptr);
        EXPECT_EQ (r.bruit, b.bande - 141.5) << b.bande;
        EXPECT_EQ (r.erreur, b.erreur != nullptr ? prefixe + utf8 (b.erreur) : juce::String()) << b.bande;
    }

    // Half a second is enough to be heard.
    const auto demi = analyserPiste (captures::voixSurBruit (0.5, -12.0, -50.0), 48000.0, "Lead Vox", nullptr, nullptr);
    // At 0.5 s the "too little heard" refusal no longer appears, whatever else the analysis
    // returns.
    EXPECT_NE (demi.erreur, utf8 ("je n'ai pas assez entendu : relance la lecture"));

    // A gap of 12 dB: too little for a voice, enough for a drum.
    const auto palier = captures::ton (3.0, [] (int i) { return (i / 24000) % 2 == 0 ? -50.0 : -38.0; });
    const auto voix = analyserPiste (palier, 48000.0, "Lead Vox", nullptr, nullptr);
    EXPECT_EQ (voix.erreur,
               prefixe + utf8 ("pas d'\u00e9cart net entre le fond (\u221250 dB) et le son (\u221238 dB)"));
    const auto drum = analyserPiste (palier, 48000.0, "Snare", nullptr, nullptr);
    EXPECT_TRUE (drum.erreur.isEmpty()) << drum.erreur;
}

TEST (AnalysePiste, BackgroundAndUsefulLevelsAreTheTenthAndNinetiethPercentiles)
{
    // 15 % of the frames at -60 dB, 70 % at -40 dB, 15 % at -20 dB.
    const auto capture = captures::ton (4.0, [] (int i) { return i < 28800 ? -60.0 : i < 163200 ? -40.0 : -20.0; });
    const auto a = analyserPiste (capture, 48000.0, "Lead Vox", nullptr, nullptr);
    EXPECT_NEAR (a.bruit, -60.0, 0.5);
    EXPECT_NEAR (a.utile, -20.0, 0.5);
}
