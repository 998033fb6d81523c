/*
 * Counts, per listening, the samples of quiet blocks in 81 level bands using atomic counters, so
 * the audio thread adds without a lock. armer clears the counts when a new listening number
 * appears, and enTrames converts the counts into 10 ms frames for the analysis.
 */
#include "HistogrammeSilences.h"

#include <cmath>

HistogrammeSilences::HistogrammeSilences()
{
    for (auto& e : echantillons)
        e.store (0);
}

bool HistogrammeSilences::armer (std::uint32_t ecoute) noexcept
{
    if (ecoute != 0 && (! arme || ecoute != ecouteArmee))
    {
        for (auto& e : echantillons)
            e.store (0);
        arme = true;
        ecouteArmee = ecoute;
        return true;
    }
    // An ecoute of 0 disarms without clearing; the same number arriving again keeps counting into
    // the existing counts.
    arme = ecoute != 0;
    return arme;
}

void HistogrammeSilences::ajouter (const juce::AudioBuffer<float>& bloc, int nbCanaux, std::uint32_t ecoute,
                                   bool hoteArrete) noexcept
{
    if (! armer (ecoute) || hoteArrete)
        return;

    const int n = bloc.getNumSamples();
    float p = 0.0f;
    for (int c = 0; c < std::min (nbCanaux, bloc.getNumChannels()); ++c)
        p = plusFort (p, bloc.getMagnitude (c, 0, n));
    compter (p, n);
}

void HistogrammeSilences::ajouter (const float* magnitudes, int nbCanaux, int nbEchantillons, std::uint32_t ecoute,
                                   bool hoteArrete) noexcept
{
    if (! armer (ecoute) || hoteArrete)
        return;

    float p = 0.0f;
    for (int c = 0; c < nbCanaux; ++c)
        p = plusFort (p, magnitudes[c]);
    compter (p, nbEchantillons);
}

float HistogrammeSilences::plusFort (float p, float m) noexcept { return std::isnan (m) ? p : std::max (p, m); }

void HistogrammeSilences::compter (float p, int n) noexcept
{
    if (p >= 0.001f || ! std::isfinite (p))
        return; // the capture takes the blocks with sound

    int bande = 0;
    if (p >= 1.0e-7f)
        bande = juce::jlimit (1, 80, (int) std::floor (20.0 * (double) std::log10 (p) + 140.0) + 1);
    echantillons[(size_t) bande].fetch_add (n);
}

void HistogrammeSilences::enTrames (double frequence, std::array<double, nbBandes>& trames) const noexcept
{
    // At 48000 Hz a frame is 480 samples, so 4800 counted samples make 10 frames.
    const auto longueurTrame = frequence * 0.01 > 1.0 ? frequence * 0.01 : 1.0; // NaN gives 1
    for (int b = 0; b < nbBandes; ++b)
        trames[(size_t) b] = (double) echantillons[(size_t) b].load() / longueurTrame;
}
