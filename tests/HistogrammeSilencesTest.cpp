/*
 * Checks a level histogram fed with audio blocks or with per-channel magnitudes. Each call files
 * the block's whole sample count under the band of its loudest channel. It skips blocks at 0.001
 * or louder, and blocks with no finite level, and it counts only while a listening number other
 * than 0 is given. A new listening number clears the counts once, even when the host is stopped
 * and nothing gets added. enTrames then reads the counts back as 10 ms frames at a given sample
 * rate.
 */
#include "autosetting/HistogrammeSilences.h"
#include "support/CompteurAllocations.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
// Zero everywhere except one sample of the last channel, so the block's peak is exactly crete, on
// one channel only.
juce::AudioBuffer<float> bloc (float crete, int n = 480, int canaux = 2)
{
    juce::AudioBuffer<float> b (canaux, n);
    b.clear();
    b.setSample (canaux - 1, n / 2, crete);
    return b;
}

// Reads one band's atomic counter; b must stay below nbBandes.
std::int64_t bande (const HistogrammeSilences& h, int b) { return h.echantillons[(size_t) b].load(); }
} // namespace

TEST (HistogrammeSilences, LevelsToBands)
{
    struct Cas
    {
        float crete;
        int bande;
    };
    // The table fits one band per decibel from -140 dBFS up, with anything under 1e-7 in band 0:
    // 2e-4 is about -74 dBFS and lands in 67, and 0.000999 is just above -60 dBFS and lands in 80.
    const Cas cas[] = {
        { 0.0f, 0 },     { 9.0e-8f, 0 },    { 1.0e-7f, 1 },  { 1.5e-7f, 4 },
        { 2.0e-6f, 27 }, { 0.000999f, 80 }, { 2.0e-4f, 67 }, { 3.1e-5f, 50 },
    };
    for (const auto& c : cas)
    {
        HistogrammeSilences h;
        // Listening number 1 arms a fresh histogram, and with the host running all 480 samples go
        // to one band.
        h.ajouter (bloc (c.crete), 2, 1, false);
        for (int b = 0; b < HistogrammeSilences::nbBandes; ++b)
            EXPECT_EQ (bande (h, b), b == c.bande ? 480 : 0) << c.crete << " band " << b;
    }
}

TEST (HistogrammeSilences, TheProcessorsPathWithMagnitudesKnown)
{
    // The processor hands over each channel's magnitude: the same bands, the same rules.
    struct Cas
    {
        const char* nom;
        std::vector<float> magnitudes;
        bool hoteArrete;
        int bande; // -1: nothing counted
    };
    // A NaN in the first channel must not hide the second channel's level.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const Cas cas[] = {
        { "silence", { 0.0f, 0.0f }, false, 0 },
        { "1e-7", { 1.0e-7f }, false, 1 },
        { "just under 0.001", { 0.0f, 0.000999f }, false, 80 },
        { "the louder channel", { 2.0e-6f, 2.0e-4f }, false, 67 },
        { "a channel that is no number", { nan, 3.1e-5f }, false, 50 },
        { "0.001 belongs to the capture", { 0.001f, 0.0f }, false, -1 },
        { "host stopped", { 0.0f, 0.0f }, true, -1 },
    };
    for (const auto& c : cas)
    {
        HistogrammeSilences h;
        // The sample count, 441, is passed apart from the magnitudes, so a band gains 441 however
        // many channels there are.
        h.ajouter (c.magnitudes.data(), (int) c.magnitudes.size(), 441, 1, c.hoteArrete);
        for (int b = 0; b < HistogrammeSilences::nbBandes; ++b)
            EXPECT_EQ (bande (h, b), b == c.bande ? 441 : 0) << c.nom << " band " << b;
    }

    // Arming clears once per listening, host stopped or not.
    HistogrammeSilences h;
    const float zero[] = { 0.0f };
    h.ajouter (zero, 1, 480, 1, false);
    h.ajouter (zero, 1, 480, 1, false);
    EXPECT_EQ (bande (h, 0), 960);
    // Listening number 0 adds nothing and leaves the earlier counts readable.
    h.ajouter (zero, 1, 480, 0, false);
    EXPECT_EQ (bande (h, 0), 960);
    // Number 2 is new, so the counts clear; the host is stopped, so nothing is added afterwards.
    h.ajouter (zero, 1, 480, 2, true);
    EXPECT_EQ (bande (h, 0), 0);
}

TEST (HistogrammeSilences, BlocksWithSoundOrNoNumberAreNotCounted)
{
    // Infinity has no finite level and is dropped like a loud block.
    for (const auto crete : { 0.001f, 0.5f, std::numeric_limits<float>::infinity() })
    {
        HistogrammeSilences h;
        h.ajouter (bloc (crete), 2, 1, false);
        for (int b = 0; b < HistogrammeSilences::nbBandes; ++b)
            EXPECT_EQ (bande (h, b), 0) << crete;
    }

    // A channel that is not a number is skipped; only the channels asked for are looked at.
    HistogrammeSilences h;
    auto b = bloc (0.0f, 480, 3);
    b.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    b.setSample (2, 3, 0.5f); // third channel: not looked at
    // Only channels 0 and 1 are read: the NaN is skipped, the zero on channel 1 puts the block in
    // band 0, and the 0.5 on channel 2 is never seen.
    h.ajouter (b, 2, 1, false);
    EXPECT_EQ (bande (h, 0), 480);
}

TEST (HistogrammeSilences, ArmingClearsOncePerListening)
{
    HistogrammeSilences h;
    h.ajouter (bloc (0.0f), 2, 0, false); // not listening: nothing
    EXPECT_EQ (bande (h, 0), 0);

    h.ajouter (bloc (0.0f), 2, 1, false);
    h.ajouter (bloc (0.0f), 2, 1, false); // the same listening: no second clearing
    EXPECT_EQ (bande (h, 0), 960);

    h.ajouter (bloc (0.0f), 2, 0, false); // disarmed: the counts stay readable
    EXPECT_EQ (bande (h, 0), 960);

    h.ajouter (bloc (0.0f), 2, 2, true); // a new listening, host stopped: cleared, nothing counted
    EXPECT_EQ (bande (h, 0), 0);
    h.ajouter (bloc (0.0f), 2, 2, false);
    EXPECT_EQ (bande (h, 0), 480);

    // A listening stopped and started again between two blocks is still a new one.
    h.ajouter (bloc (0.0f), 2, 3, false);
    EXPECT_EQ (bande (h, 0), 480);
}

TEST (HistogrammeSilences, CountsReadInTenMillisecondFrames)
{
    HistogrammeSilences h;
    for (int i = 0; i < 10; ++i)
        h.ajouter (bloc (0.0f, 480), 2, 1, false);
    // 0.0005 is about -66 dBFS, which is band 74.
    h.ajouter (bloc (0.0005f, 441), 2, 1, false);

    std::array<double, HistogrammeSilences::nbBandes> trames {};
    // At 48000 Hz a frame is 480 samples, so the 4800 samples in band 0 make 10 frames; at 44100
    // Hz a frame is 441.
    h.enTrames (48000.0, trames);
    EXPECT_EQ (trames[0], 10.0);
    h.enTrames (44100.0, trames);
    EXPECT_DOUBLE_EQ (trames[0], 4800.0 / 441.0);
    EXPECT_DOUBLE_EQ (trames[74], 1.0); // 441 samples at -66 dBFS: one frame at 44100 Hz
    // With a NaN or a 50 Hz rate, the frames come back equal to the raw sample counts.
    h.enTrames (std::numeric_limits<double>::quiet_NaN(), trames);
    EXPECT_EQ (trames[0], 4800.0);
    h.enTrames (50.0, trames);
    EXPECT_EQ (trames[0], 4800.0);
}

TEST (HistogrammeSilences, AddingAllocatesNothing)
{
    HistogrammeSilences h;
    const auto b = bloc (0.0002f);
    CompteurAllocations compteur;
    // The listening number steps from 1 to 10 every 10 calls, and every seventh call says the host
    // is stopped, so both the clearing path and the skipping path run while allocations are
    // counted.
    for (std::uint32_t i = 0; i < 100; ++i)
        h.ajouter (b, 2, 1 + i / 10, i % 7 == 0);
    EXPECT_EQ (compteur.allocations(), 0);
}
