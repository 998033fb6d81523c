#pragma once

#include "processor/Porte.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <vector>

/** Runs a fresh engine over a capture (its first two channels) with one set of settings: the
    capture, then the engine's latency of silence so that the delayed output covers all of it,
    in chunks of 4096 samples. `parEchantillon (k, sortie, gains, j)` is called for each capture
    sample k in order, with its output at index j of `sortie` and its gain at gains[j] (gains is
    null unless `avecGains`). */
template<typename ParEchantillon>
void passerPorte (const juce::AudioBuffer<float>& capture, double frequence, const Reglages& reglages, bool avecGains,
                  ParEchantillon&& parEchantillon)
{
    const int n = capture.getNumSamples();
    const int canaux = std::min (capture.getNumChannels(), 2);
    Porte porte;
    porte.preparer (frequence);
    const int l = porte.latence;

    constexpr int morceau = 4096;
    juce::AudioBuffer<float> travail (canaux, morceau);
    std::vector<float> gains (avecGains ? (size_t) morceau : 0);
    const Porte::Releves releves { gains.data(), nullptr, nullptr, nullptr };

    for (int pos = 0; pos < n + l; pos += morceau)
    {
        const int longueur = std::min (morceau, n + l - pos);
        const int copies = std::clamp (n - pos, 0, longueur); // the rest is the trailing silence
        for (int c = 0; c < canaux; ++c)
        {
            if (copies > 0)
                travail.copyFrom (c, 0, capture, c, pos, copies);
            if (copies < longueur)
                travail.clear (c, copies, longueur - copies);
        }
        porte.traiter (travail.getArrayOfWritePointers(), canaux, longueur, reglages, nullptr, 0,
                       avecGains ? &releves : nullptr);

        for (int j = std::max (0, l - pos); j < longueur && pos + j - l < n; ++j)
            parEchantillon (pos + j - l, static_cast<const juce::AudioBuffer<float>&> (travail), gains.data(), j);
    }
}
