#pragma once

#include "processor/Porte.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <vector>

/** Runs a fresh engine over a capture (its first two channels) with one set of settings: the
    capture, then the engine's latency of silence so that the delayed output covers all of it,
    in chunks of 4096 samples. `parMorceau (k, sortie, gains, j, nombre)` is called for each
    chunk's capture samples k … k + nombre - 1 in order, their outputs at indexes j … j + nombre - 1
    of `sortie` and their gains at gains[j …] (gains is null unless `avecGains`). */
template<typename ParMorceau>
void passerPorte (const juce::AudioBuffer<float>& capture, double frequence, const Reglages& reglages, bool avecGains,
                  ParMorceau&& parMorceau)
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

        const int j = std::max (0, l - pos);
        const int nombre = std::min (longueur, n + l - pos) - j;
        if (nombre > 0)
            parMorceau (pos + j - l, static_cast<const juce::AudioBuffer<float>&> (travail), gains.data(), j, nombre);
    }
}
