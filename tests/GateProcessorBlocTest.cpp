// The processor's block path: chunks, display columns, statistics, sidechain and bypass.
#include "network/FilMesures.h"
#include "processor/GateProcessor.h"
#include "support/BancPorte.h"
#include "support/CompteurAllocations.h"
#include "support/ParametresEssai.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace banc;

namespace
{
using Canaux = juce::AudioChannelSet;

/** A processor with the given main and sidechain layouts, prepared at `taux`. */
struct Banc
{
    explicit Banc (double taux = 48000.0, Canaux principal = Canaux::stereo(), Canaux cle = Canaux::disabled())
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (principal);
        layout.inputBuses.add (cle);
        layout.outputBuses.add (principal);
        EXPECT_TRUE (p.setBusesLayout (layout));
        p.prepareToPlay (taux, 512);
        // Stopping the measurement thread keeps it from exchanging the counters back to zero while
        // a test runs, so every count read below covers exactly the blocks this test fed.
        p.filMesures->stopThread (2000); // these tests read the statistics themselves
    }

    /** Runs the signals (main channels, then sidechain channels) through processBlock in blocks. */
    std::vector<Signal> traiter (std::vector<Signal> canaux, int bloc, bool contourne = false)
    {
        // Every channel is taken to be as long as channel 0, and the signal is cut into blocks of
        // `bloc` samples with a shorter last one: n = 2500 and bloc = 1024 give 1024, 1024 and
        // 452. Each block gets a buffer as wide as `canaux`, so the processor sees the main
        // channels first and any sidechain channels after them. The processed samples are copied
        // back in place, so the returned vector holds the output on every channel.
        const int n = (int) canaux[0].size();
        juce::MidiBuffer midi;
        for (int debut = 0; debut < n; debut += bloc)
        {
            const int longueur = std::min (bloc, n - debut);
            juce::AudioBuffer<float> tampon ((int) canaux.size(), longueur);
            for (int c = 0; c < (int) canaux.size(); ++c)
                tampon.copyFrom (c, 0, canaux[(size_t) c].data() + debut, longueur);
            // `contourne` sends the same buffer through the host's bypass entry instead of the
            // normal path.
            contourne ? p.processBlockBypassed (tampon, midi) : p.processBlock (tampon, midi);
            for (int c = 0; c < (int) canaux.size(); ++c)
                std::copy (tampon.getReadPointer (c), tampon.getReadPointer (c) + longueur,
                           canaux[(size_t) c].data() + debut);
        }
        return canaux;
    }

    void regler (const char* id, float valeur) { essais::regler (p, id, valeur); }

    GateProcessor p;
};
} // namespace

// The expected latencies match 5 ms rounded up: 48000 × 0.005 = 240, 44100 × 0.005 = 220.5 → 221,
// and 96000 × 0.005 = 480.
TEST (GateProcessorBloc, PrepareReportsTheEngineLatency)
{
    for (const auto& [taux, latence] :
         { std::pair { 48000.0, 240 }, std::pair { 44100.0, 221 }, std::pair { 96000.0, 480 } })
    {
        Banc b (taux);
        EXPECT_EQ (b.p.getLatencySamples(), latence) << taux;
    }
}

TEST (GateProcessorBloc, LongBlocksGiveWhatTheEngineGivesInChunks)
{
    // 2500 samples in one block run as 1024 + 1024 + 452 and match smaller host blocks.
    const auto g = bruit (2500, 0.5f, 1), d = sinus (2500, 440.0, 0.3);
    Banc grand, petits;
    const auto a = grand.traiter ({ g, d }, 2500);
    const auto b = petits.traiter ({ g, d }, 1024);
    EXPECT_EQ (a, b);

    Porte porte;
    porte.preparer (48000.0);
    // A bare engine run in 1024-sample chunks with the processor's own settings matches exactly,
    // so the processor adds nothing to the audio beyond the engine's work.
    const auto direct = executer (porte, { g, d }, grand.p.lireReglages(), {}, 1024);
    EXPECT_EQ (a[0], direct.sorties[0]);
    EXPECT_EQ (a[1], direct.sorties[1]);
    // Every sample counts toward the measured total. Only the whole 240-sample columns count as
    // written: 2500 = 10 × 240 + 100, and the last 100 samples wait for the next block.
    EXPECT_EQ (grand.p.echantillonsMesures.load(), 2500);
    EXPECT_EQ (grand.p.colonnesEcrites.load(), 10); // 2500 / 240
}

// With 100-sample blocks against 240-sample columns, a column closes in some blocks and not in
// others, and never twice in one block. 1200 samples end on exactly 5 columns.
TEST (GateProcessorBloc, ColumnsSpanBlocks)
{
    Banc b;
    const auto entree = bruit (1200, 0.2f);
    for (int bloc = 0; bloc < 12; ++bloc)
    {
        const auto avant = b.p.colonnesMesurees.load();
        const auto echantillonsAvant = b.p.echantillonsMesures.load();
        // Each pass slices the next 100 samples of the noise into the left channel and leaves the
        // right channel silent.
        b.traiter ({ Signal (entree.begin() + bloc * 100, entree.begin() + bloc * 100 + 100), silence (100) }, 100);
        const auto ajoutees = b.p.colonnesMesurees.load() - avant;
        EXPECT_TRUE (ajoutees == 0 || ajoutees == 1) << bloc;
        EXPECT_EQ (b.p.echantillonsMesures.load() - echantillonsAvant, 100);
    }
    EXPECT_EQ (b.p.colonnesMesurees.load(), 5);
    EXPECT_EQ (b.p.colonnesEcrites.load(), 5);
}

// At 44100 a column is 220 samples while the latency is 221. 2199 samples make 9 whole columns
// (1980) with 219 left over, and one more sample closes the tenth at 2200.
TEST (GateProcessorBloc, At44100ColumnsAre220SamplesAgainstALatencyOf221)
{
    Banc b (44100.0);
    b.traiter ({ silence (2199), silence (2199) }, 512);
    EXPECT_EQ (b.p.colonnesEcrites.load(), 9);
    b.traiter ({ silence (1), silence (1) }, 1);
    EXPECT_EQ (b.p.colonnesEcrites.load(), 10);
    EXPECT_EQ (b.p.getLatencySamples(), 221);
}

TEST (GateProcessorBloc, ColumnsLineTheInputUpWithTheOutput)
{
    // An impulse enters the input column of the delayed audio, the column the output shows it in.
    Banc b;
    b.regler ("mix", 0.0f); // the output is the input, delayed
    auto impulsion = silence (2400);
    impulsion[300] = 0.8f;
    b.traiter ({ impulsion, silence (2400) }, 512);

    // The impulse at input sample 300 leaves the delay at output sample 540, and 540 / 240 = 2,
    // which is the column covering samples 480 to 719. The input column shows the delayed input,
    // so it is also 2.
    const int attendue = (300 + 240) / 240; // column 2
    for (int c = 0; c < 10; ++c)
    {
        EXPECT_FLOAT_EQ (b.p.lireColonne (c).entree, c == attendue ? 0.8f : 0.0f) << c;
        EXPECT_FLOAT_EQ (b.p.lireColonne (c).sortie, c == attendue ? 0.8f : 0.0f) << c;
    }
}

TEST (GateProcessorBloc, ColumnCountWrapsTo2048)
{
    Banc b;
    // A count of INT32_MAX writes at entry INT32_MAX % 2048 = 2047. Instead of overflowing, the
    // count then becomes 2048, whose next entry is 2048 % 2048 = 0. The -1 sentinels show which
    // entries a write touched, since a written gain is never negative.
    b.p.colonnesEcrites.store (std::numeric_limits<std::int32_t>::max());
    b.p.historiqueGain[2047].store (-1.0f);
    b.p.historiqueGain[0].store (-1.0f);

    b.traiter ({ silence (240), silence (240) }, 240);
    EXPECT_EQ (b.p.colonnesEcrites.load(), 2048);
    EXPECT_GE (b.p.historiqueGain[2047].load(), 0.0f); // written at entry 2047
    EXPECT_EQ (b.p.historiqueGain[0].load(), -1.0f);

    b.traiter ({ silence (240), silence (240) }, 240);
    EXPECT_EQ (b.p.colonnesEcrites.load(), 2049);
    EXPECT_GE (b.p.historiqueGain[0].load(), 0.0f); // then at entry 0
}

// A silent block leaves both the time of the last sound and the block peak at 0. The peak is the
// largest magnitude over both channels: 0.002 on the right channel alone sets it.
TEST (GateProcessorBloc, BlockPeakAndTimeOfSound)
{
    Banc b;
    b.traiter ({ silence (512), silence (512) }, 512);
    EXPECT_EQ (b.p.dernierSonMs.load(), 0.0);
    EXPECT_EQ (b.p.creteEntree.load(), 0.0f);

    auto un = silence (512);
    un[77] = 0.002f;
    // `dernierSonMs` is a millisecond stamp from the same high-resolution counter, so a block with
    // sound stamps it at or after `avant`.
    const auto avant = juce::Time::getMillisecondCounterHiRes();
    b.traiter ({ silence (512), un }, 512);
    EXPECT_GE (b.p.dernierSonMs.load(), avant);
    EXPECT_EQ (b.p.creteEntree.load(), 0.002f);

    const auto stamp = b.p.dernierSonMs.load();
    auto calme = silence (512);
    // 0.001 is -60 dBFS itself, and only a sample strictly above that level updates the stamp, so
    // it keeps the earlier value.
    calme[5] = 0.001f; // not above -60 dBFS
    b.traiter ({ calme, silence (512) }, 512);
    EXPECT_EQ (b.p.dernierSonMs.load(), stamp);
}

// A NaN and an infinity on the only channel count as 0 in the input and output columns and in the
// block peak. They do not reach the output either: every output sample is exactly 0.
TEST (GateProcessorBloc, NonFiniteSamplesEnterTheColumnsAsZero)
{
    Banc b (48000.0, Canaux::mono());
    auto entree = silence (1200);
    entree[10] = std::numeric_limits<float>::quiet_NaN();
    entree[500] = std::numeric_limits<float>::infinity();
    const auto r = b.traiter ({ entree }, 1200);

    for (int c = 0; c < 5; ++c)
    {
        EXPECT_EQ (b.p.lireColonne (c).entree, 0.0f) << c;
        EXPECT_EQ (b.p.lireColonne (c).sortie, 0.0f) << c;
    }
    EXPECT_EQ (b.p.creteEntree.load(), 0.0f);
    EXPECT_TRUE (std::all_of (r[0].begin(), r[0].end(), [] (float v) { return v == 0.0f; }));
}

TEST (GateProcessorBloc, InputColumnsHoldThePeaksOfTheDelayedInput)
{
    // Each column's input peak, from the literal rule: output sample s shows input sample
    // s - L, whose peak is the larger magnitude of the channels (the left one when either is
    // NaN), non-finite counting as 0; the column takes the largest over its samples.
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infini = std::numeric_limits<float>::infinity();
    // One sample to overwrite: channel, sample index and the value written there.
    struct Ecart
    {
        int canal, indice;
        float valeur;
    };
    // One run: sample rate, expected latency and column width in samples, channel count, host
    // block size, bypass, and whether the engine's AVX path is turned off.
    struct Cas
    {
        double taux;
        int latence, colonne;
        bool stereo;
        int bloc;
        bool contourne, sansAvx;
        std::vector<Ecart> ecarts;
    };
    // Beside each non-finite sample, the other channel above the noise: it shows whether the
    // sample counts as that channel's magnitude or as 0.
    const std::vector<Ecart> anomalies { { 0, 700, nan },      { 1, 700, 0.99f },    { 1, 1300, infini },
                                         { 0, 1300, 0.98f },   { 1, 2000, nan },     { 0, 2000, 0.97f },
                                         { 0, 2100, -infini }, { 1, 2100, -0.96f },  { 1, 2500, 1.0e-35f },
                                         { 0, 3100, 3.0e38f }, { 1, 3101, -2.0e38f } };
    // The runs cover blocks shorter and longer than a column, single samples, bypass, both engine
    // paths, and rates where the column and the latency differ by one sample (220/221, 4/5).
    const Cas cas[] {
        { 48000.0, 240, 240, true, 512, false, false, anomalies },
        { 48000.0, 240, 240, true, 512, false, true, anomalies },
        { 48000.0, 240, 240, true, 37, true, false, anomalies },
        { 48000.0, 240, 240, true, 4000, false, false, anomalies },
        { 44100.0, 221, 220, true, 3000, false, true, anomalies },
        { 44100.0, 221, 220, false, 1, false, false, anomalies },
        { 96000.0, 480, 480, false, 333, false, false, { { 0, 900, nan }, { 0, 901, 0.9f } } },
        { 900.0, 5, 4, true, 7, false, false, anomalies },
        { 100.0, 1, 1, true, 2500, false, false, anomalies },
        { 100.0, 1, 1, false, 1, false, false, anomalies },
    };

    for (const auto& k : cas)
    {
        constexpr int n = 4000;
        Banc b (k.taux, k.stereo ? Canaux::stereo() : Canaux::mono());
        ASSERT_EQ (b.p.getLatencySamples(), k.latence) << k.taux;
        if (k.sansAvx)
            b.p.porte.avecAvx = false;
        std::vector<Signal> entrees { bruit (n, 0.5f, 7) };
        if (k.stereo)
            entrees.push_back (bruit (n, 0.7f, 8));
        // A mono run skips the overrides aimed at channel 1.
        for (const auto& e : k.ecarts)
            if (e.canal < (int) entrees.size())
                entrees[(size_t) e.canal][(size_t) e.indice] = e.valeur;
        b.traiter (entrees, k.bloc, k.contourne);

        // std::max(a, b) returns a unless a < b, so a NaN on the right keeps the left magnitude,
        // and a NaN on the left yields NaN and then 0. At sample 700 (left NaN, right 0.99) the
        // peak is 0; at sample 2000 (right NaN, left 0.97) it is 0.97; at sample 1300 the right
        // infinity wins the max and becomes 0, hiding the left 0.98.
        const auto crete = [&] (int t) {
            const auto g = std::fabs (entrees[0][(size_t) t]);
            const auto v = k.stereo ? std::max (g, std::fabs (entrees[1][(size_t) t])) : g;
            return std::isfinite (v) ? v : 0.0f;
        };
        const int colonnes = b.p.colonnesEcrites.load();
        // Only whole columns are written: 4000 / 240 = 16, 4000 / 220 = 18, 4000 / 4 = 1000 and
        // 4000 / 1 = 4000.
        ASSERT_EQ (colonnes, n / k.colonne) << k.taux;
        // Only the columns still held in the ring are checked, since older ones have been
        // overwritten.
        for (int c = std::max (0, colonnes - GateProcessor::tailleHistorique); c < colonnes; ++c)
        {
            float attendue = 0.0f;
            // Output samples before the latency show no input, so they leave the column's peak at
            // its starting 0.
            for (int s = c * k.colonne; s < (c + 1) * k.colonne; ++s)
                if (s >= k.latence)
                    attendue = std::max (attendue, crete (s - k.latence));
            // The comparison is exact: the processor must give the same float as this rule, not
            // merely a close one.
            ASSERT_EQ (b.p.lireColonne (c).entree, attendue) << k.taux << " block " << k.bloc << " column " << c;
        }
    }
}

TEST (GateProcessorBloc, MonoProcessesAndMetersChannelZeroOnly)
{
    Banc b (48000.0, Canaux::mono());
    b.regler ("mix", 0.0f);
    // Output sample 239 is still 0 and sample 240 carries the step, which puts the 240-sample
    // delay on channel 0. The column covering samples 240 to 479 shows 0.25 as both input and
    // output.
    const auto entree = palier (960, 0.25f, 0, 960);
    const auto r = b.traiter ({ entree }, 480);
    EXPECT_EQ (r[0][239], 0.0f);
    EXPECT_EQ (r[0][240], 0.25f);
    EXPECT_FLOAT_EQ (b.p.lireColonne (1).entree, 0.25f);
    EXPECT_FLOAT_EQ (b.p.lireColonne (1).sortie, 0.25f);
}

TEST (GateProcessorBloc, SidechainKeysTheGateOnlyWhenItsBusIsEnabled)
{
    // Silent main input, loud sidechain, "SC Ext" on.
    const int n = 4800;
    const auto fort = sinus (n, 1000.0, 0.5);

    Banc avec (48000.0, Canaux::stereo(), Canaux::mono());
    avec.regler ("externe", 1.0f);
    // The third buffer channel is the mono sidechain. Column 10 covers samples 2400 to 2639, long
    // after the tone's onset, so by then the gate is fully open and the key level is high.
    avec.traiter ({ silence (n), silence (n), fort }, 512);
    EXPECT_TRUE (avec.p.porte.cleExterne.load());
    EXPECT_TRUE (avec.p.porte.ouvert.load());
    EXPECT_GT (avec.p.lireColonne (10).ouvert, 0.99f);
    EXPECT_GT (avec.p.lireColonne (10).cle, 0.4f);

    // With no sidechain channels in the buffer, the external-key setting has nothing to read, so
    // the silent main input keeps the gate shut.
    Banc sans; // sidechain bus disabled: the key is the (silent) main input
    sans.regler ("externe", 1.0f);
    sans.traiter ({ silence (n), silence (n) }, 512);
    EXPECT_FALSE (sans.p.porte.cleExterne.load());
    EXPECT_FALSE (sans.p.porte.ouvert.load());
    EXPECT_EQ (sans.p.lireColonne (10).ouvert, 0.0f);
}

TEST (GateProcessorBloc, AStereoSidechainKeysFromEitherChannel)
{
    const int n = 4800;
    // Channels 2 and 3 are the stereo sidechain's left and right; a tone on either one alone must
    // key the gate.
    for (const int canal : { 2, 3 })
    {
        Banc b (48000.0, Canaux::stereo(), Canaux::stereo());
        b.regler ("externe", 1.0f);
        std::vector<Signal> canaux { silence (n), silence (n), silence (n), silence (n) };
        canaux[(size_t) canal] = sinus (n, 1000.0, 0.5);
        b.traiter (canaux, 512);
        EXPECT_TRUE (b.p.porte.ouvert.load()) << "sidechain channel " << canal - 2;
        EXPECT_GT (b.p.lireColonne (10).cle, 0.4f) << "sidechain channel " << canal - 2;
    }
}

TEST (GateProcessorBloc, LongBlocksKeyEachChunkFromItsOwnSidechainSamples)
{
    // A burst on the sidechain past the first chunk of a long block opens the gate as it does
    // in short blocks.
    const int n = 4800;
    const auto principal = bruit (n, 0.3f, 4);
    auto cle = silence (n);
    const auto salve = sinus (2000, 1000.0, 0.5);
    // The burst covers samples 1500 to 3499, well past the first chunk of a 4800-sample block.
    // Column 12 is output 2880 to 3119, which shows input 2640 to 2879, inside the burst.
    std::copy (salve.begin(), salve.end(), cle.begin() + 1500);

    Banc grand (48000.0, Canaux::stereo(), Canaux::mono()), petits (48000.0, Canaux::stereo(), Canaux::mono());
    grand.regler ("externe", 1.0f);
    petits.regler ("externe", 1.0f);
    const auto a = grand.traiter ({ principal, principal, cle }, n);
    const auto b = petits.traiter ({ principal, principal, cle }, 256);
    EXPECT_EQ (a[0], b[0]);
    EXPECT_GT (grand.p.lireColonne (12).ouvert, 0.99f);
}

TEST (GateProcessorBloc, SidechainChannelsAreThoseTheBlockCarriesAfterTheMainOnes)
{
    // The engine's sidechain flag tells whether it received key channels.
    struct Cas
    {
        const char* nom;
        Canaux principal, cle;
        int canauxTampon;
        bool clePresente;
    };
    // The flag is set only when the sidechain bus is enabled and the buffer holds more channels
    // than the main bus. An enabled bus with a 2-channel stereo buffer reads false, and so does a
    // disabled bus with spare channels.
    const Cas cas[] = {
        { "stereo, no sidechain", Canaux::stereo(), Canaux::disabled(), 2, false },
        { "stereo, mono sidechain", Canaux::stereo(), Canaux::mono(), 3, true },
        { "stereo, stereo sidechain", Canaux::stereo(), Canaux::stereo(), 4, true },
        { "mono, mono sidechain", Canaux::mono(), Canaux::mono(), 2, true },
        { "mono, no sidechain", Canaux::mono(), Canaux::disabled(), 1, false },
        { "enabled, but the block carries only the main channels", Canaux::stereo(), Canaux::mono(), 2, false },
        { "disabled, with spare channels in the block", Canaux::stereo(), Canaux::disabled(), 4, false },
    };
    for (const auto& c : cas)
    {
        Banc b (48000.0, c.principal, c.cle);
        b.regler ("externe", 1.0f);
        juce::AudioBuffer<float> tampon (c.canauxTampon, 256);
        tampon.clear();
        juce::MidiBuffer midi;
        b.p.processBlock (tampon, midi);
        EXPECT_EQ (b.p.porte.cleExterne.load(), c.clePresente) << c.nom;
    }
}

TEST (GateProcessorBloc, SidechainSwitchedWhileBlocksRunIsNoDataRace)
{
    // A host that switches the sidechain bus from its message thread while audio runs.
    Banc b (48000.0, Canaux::stereo(), Canaux::mono());
    b.regler ("externe", 1.0f);
    auto* sidechain = b.p.getBus (true, 1);
    ASSERT_NE (sidechain, nullptr);

    std::atomic<bool> fini { false };
    // The last call, i = 399, enables the bus, so it ends enabled.
    std::thread hote ([&] {
        for (int i = 0; i < 400; ++i)
            sidechain->enable (i % 2 == 1);
        fini = true;
    });

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> tampon (3, 64);
    int blocs = 0;
    // The loop runs until the host thread is done and at least 100 blocks have passed, so blocks
    // overlap the switching.
    while (! fini.load() || blocs < 100)
    {
        // The block's width follows the host's own view of the layout, which may lag.
        const int canaux = 2 + (blocs % 2);
        tampon.setSize (canaux, 64, false, false, true);
        tampon.clear();
        for (int i = 0; i < 64; ++i)
            tampon.setSample (canaux - 1, i, 0.5f * (float) std::sin (0.13 * i));
        b.p.processBlock (tampon, midi);
        for (int c = 0; c < canaux; ++c)
            for (int i = 0; i < 64; ++i)
                ASSERT_TRUE (std::isfinite (tampon.getSample (c, i)));
        ++blocs;
    }
    hote.join();

    EXPECT_TRUE (sidechain->isEnabled());
    // Once the switching stops with the bus enabled, a normal 3-channel run must key from the
    // sidechain again.
    b.traiter ({ silence (4800), silence (4800), sinus (4800, 1000.0, 0.5) }, 512);
    EXPECT_TRUE (b.p.porte.cleExterne.load());
    EXPECT_TRUE (b.p.porte.ouvert.load());
}

TEST (GateProcessorBloc, StatisticsFollowTheGatesOwnGain)
{
    // A shut gate at its floor; a range at its bottom cuts fully, which reads as the 100 dB ceiling.
    for (const auto& [plage, reduction] : { std::pair { -40.0f, 40.0 }, std::pair { -6.0f, 6.0 },
                                            std::pair { -79.9f, 79.9 }, std::pair { -80.0f, 100.0 } })
    {
        Banc b;
        b.regler ("plage", plage);
        b.regler ("mix", 0.0f); // the statistics still report the gate's reduction
        b.traiter ({ silence (2400), silence (2400) }, 480);
        EXPECT_EQ (b.p.colonnesMesurees.load(), 10) << plage;
        EXPECT_NEAR (b.p.sommeReduction.load(), 10 * reduction, 1.0e-3) << plage;
        EXPECT_NEAR (b.p.reductionCrete.load(), (float) reduction, 1.0e-3f) << plage;
        EXPECT_EQ (b.p.sommeOuvert.load(), 0.0) << plage;
    }

    Banc b;
    b.regler ("seuil", -80.0f);
    b.traiter ({ sinus (4800, 1000.0, 0.5), sinus (4800, 1000.0, 0.5) }, 480);
    EXPECT_GT (b.p.sommeOuvert.load(), 4000.0);
}

TEST (GateProcessorBloc, StatisticsTakenStartAgainFromNothing)
{
    // The measurement thread takes each statistic with an exchange: what follows describes only
    // the blocks after it.
    Banc b;
    b.traiter ({ silence (2400), silence (2400) }, 480); // shut, -40 dB
    ASSERT_NEAR (b.p.reductionCrete.exchange (0.0f), 40.0f, 1.0e-3f);
    b.p.creteEntree.exchange (0.0f);
    b.p.sommeReduction.exchange (0.0);
    b.p.sommeOuvert.exchange (0.0);
    b.p.colonnesMesurees.exchange (0);
    b.p.echantillonsMesures.exchange (0);

    b.regler ("seuil", -80.0f);
    b.traiter ({ sinus (9600, 1000.0, 0.5), sinus (9600, 1000.0, 0.5) }, 480);
    // The open run's statistics are taken here, so the assertions below see only the last 4800
    // samples. The earlier runs total 12000 samples, a whole number of columns, so no partial
    // column carries over into the count.
    b.p.reductionCrete.exchange (0.0f);
    b.p.sommeReduction.exchange (0.0);
    b.p.sommeOuvert.exchange (0.0);
    b.p.colonnesMesurees.exchange (0);
    b.p.echantillonsMesures.exchange (0);

    b.traiter ({ sinus (4800, 1000.0, 0.25), sinus (4800, 1000.0, 0.25) }, 480); // open all along
    EXPECT_NEAR (b.p.reductionCrete.load(), 0.0f, 1.0e-3f);
    EXPECT_NEAR (b.p.sommeReduction.load(), 0.0, 1.0e-2);
    EXPECT_EQ (b.p.sommeOuvert.load(), 4800.0);
    // Open all along, each of the 4800 samples adds exactly 1 to `sommeOuvert`, and 4800 / 240 =
    // 20 columns.
    EXPECT_EQ (b.p.colonnesMesurees.load(), 20);
    EXPECT_EQ (b.p.echantillonsMesures.load(), 4800);
}

TEST (GateProcessorBloc, AFreshProcessorsRingsAreEmpty)
{
    // Columns not yet written read as silence with no reduction.
    GateProcessor p;
    EXPECT_EQ (p.colonnesEcrites.load(), 0);
    for (int c = 0; c < GateProcessor::tailleHistorique; ++c)
    {
        const auto colonne = p.lireColonne (c);
        ASSERT_EQ (colonne.entree, 0.0f) << c;
        ASSERT_EQ (colonne.sortie, 0.0f) << c;
        ASSERT_EQ (colonne.cle, 0.0f) << c;
        ASSERT_EQ (colonne.gain, 1.0f) << c;
        ASSERT_EQ (colonne.ouvert, 0.0f) << c;
    }
}

TEST (GateProcessorBloc, BypassGivesTheDryInputDelayedWhileTheDisplayGoesOn)
{
    // Whatever the mix, output gain and Key Listen were set to, bypass glides them to the dry path.
    struct Cas
    {
        const char* nom;
        std::vector<std::pair<const char*, float>> reglages;
        float niveau; // of the bypassed input's noise
    };
    const Cas cas[] = {
        { "output +6 dB", { { "sortie", 6.0f } }, 0.9f },
        { "Key Listen on", { { "ecoute", 1.0f } }, 0.9f },
        // Under the shut gate's threshold of 0 dB.
        { "mix 50 % with the gate shut", { { "mix", 50.0f }, { "seuil", 0.0f } }, 0.5f },
        { "all three", { { "sortie", -12.0f }, { "ecoute", 1.0f }, { "mix", 0.0f } }, 0.9f },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Banc b;
        for (const auto& [id, v] : c.reglages)
            b.regler (id, v);
        b.traiter ({ bruit (4800, 0.3f), bruit (4800, 0.3f, 2) }, 480);
        const auto crete = b.p.creteEntree.load();
        const auto temps = b.p.dernierSonMs.load();
        const auto colonnes = b.p.colonnesEcrites.load();

        const auto entree = bruit (48000, c.niveau, 3);
        // Bypass ramps the mix, output gain and Key Listen back toward the dry path. From sample
        // 24000 on, the ramp has ended and the output equals the input 240 samples earlier, bit
        // for bit.
        const auto r = b.traiter ({ entree, entree }, 480, true);
        // Once mix and output gain have glided to 0 and 0 dB, the dry input L samples later.
        for (int k = 24000; k < 48000; ++k)
            ASSERT_EQ (r[0][(size_t) k], entree[(size_t) (k - 240)]) << k;
        // Columns keep being written while bypassed: 48000 / 240 = 200. The block peak and the
        // time of sound do not change.
        EXPECT_EQ (b.p.colonnesEcrites.load(), colonnes + 200);
        EXPECT_EQ (b.p.creteEntree.load(), crete);
        EXPECT_EQ (b.p.dernierSonMs.load(), temps);
    }
}

TEST (GateProcessorBloc, BypassedTheGateStillFollowsTheSidechain)
{
    // Silent main input, loud sidechain, "SC Ext" on: the display shows the gate opening.
    const int n = 4800;
    Banc b (48000.0, Canaux::stereo(), Canaux::mono());
    b.regler ("externe", 1.0f);
    // Even bypassed, the engine keys from the sidechain and the display shows the gate opening,
    // while the silent main input stays silent at the output.
    const auto r = b.traiter ({ silence (n), silence (n), sinus (n, 1000.0, 0.5) }, 512, true);
    EXPECT_TRUE (b.p.porte.cleExterne.load());
    EXPECT_TRUE (b.p.porte.ouvert.load());
    EXPECT_GT (b.p.lireColonne (10).ouvert, 0.99f);
    EXPECT_GT (b.p.lireColonne (10).cle, 0.4f);
    EXPECT_TRUE (std::all_of (r[0].begin(), r[0].end(), [] (float v) { return v == 0.0f; }));
}

TEST (GateProcessorBloc, NewPreparationKeepsWrittenColumnsAndRestartsTheCurrentOne)
{
    Banc b;
    // Two 650-sample blocks give 1300 = 5 × 240 + 100: five written columns and 100 samples of an
    // unfinished one.
    b.traiter ({ sinus (1300, 1000.0, 0.5), silence (1300) }, 650); // 5 columns and 100 samples
    ASSERT_EQ (b.p.colonnesEcrites.load(), 5);
    const auto ancienne = b.p.lireColonne (4).cle;

    // Preparing again at a new rate keeps the ring and its count, but the 100 pending samples are
    // discarded. Otherwise 219 more at 220-sample columns would close a sixth column.
    b.p.prepareToPlay (44100.0, 256);
    EXPECT_EQ (b.p.colonnesEcrites.load(), 5);
    EXPECT_EQ (b.p.lireColonne (4).cle, ancienne);
    b.traiter ({ silence (219), silence (219) }, 219);
    EXPECT_EQ (b.p.colonnesEcrites.load(), 5); // the 100 samples before were dropped
    b.traiter ({ silence (1), silence (1) }, 1);
    EXPECT_EQ (b.p.colonnesEcrites.load(), 6);
}

TEST (GateProcessorBloc, BlockFunctionsAllocateNothing)
{
    Banc b (48000.0, Canaux::stereo(), Canaux::stereo());
    b.regler ("externe", 1.0f);
    // The blocks are 2048 samples, four times the 512 given to prepareToPlay, and still must
    // allocate nothing on either path with a stereo sidechain.
    juce::AudioBuffer<float> tampon (4, 2048);
    juce::MidiBuffer midi;
    for (int c = 0; c < 4; ++c)
        tampon.copyFrom (c, 0, bruit (2048, 0.5f, (unsigned) c + 1).data(), 2048);

    CompteurAllocations compteur;
    for (int i = 0; i < 20; ++i)
    {
        b.p.processBlock (tampon, midi);
        b.p.processBlockBypassed (tampon, midi);
    }
    EXPECT_EQ (compteur.allocations(), 0);
}
