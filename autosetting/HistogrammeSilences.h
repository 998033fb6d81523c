#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

/** Counts, while an automatic setting listens, the samples of the quiet blocks its capture drops
    (peak below 0.001), in 81 level bands: band 0 below -140 dBFS, band k in [k - 141, k - 140) dBFS. */
class HistogrammeSilences
{
public:
    static constexpr int nbBandes = 81;

    HistogrammeSilences();

    /** Audio thread, every normal block. `ecoute` is the number of the listening in progress of
        the setting this histogram serves (0 when it is not listening): the counts are cleared once
        when a listening starts, however quickly listenings follow each other. Nothing is counted
        while the host says it is stopped. No lock, no allocation. */
    void ajouter (const juce::AudioBuffer<float>& bloc, int nbCanaux, std::uint32_t ecoute, bool hoteArrete) noexcept;

    /** The same for a block whose channels' magnitudes (juce::AudioBuffer::getMagnitude) are
        already known: the block path takes them once for every reader. */
    void ajouter (const float* magnitudes, int nbCanaux, int nbEchantillons, std::uint32_t ecoute,
                  bool hoteArrete) noexcept;

    /** The counts in 10 ms frames at this sample rate (fractional frame length, at least 1 sample). */
    void enTrames (double frequence, std::array<double, nbBandes>& trames) const noexcept;

    std::array<std::atomic<std::int64_t>, nbBandes> echantillons;
    bool arme = false;
    std::uint32_t ecouteArmee = 0; // the listening the counts belong to

private:
    bool armer (std::uint32_t ecoute) noexcept; // whether to count this block
    static float plusFort (float p, float m) noexcept;
    void compter (float p, int n) noexcept;

    JUCE_DECLARE_NON_COPYABLE (HistogrammeSilences)
};
