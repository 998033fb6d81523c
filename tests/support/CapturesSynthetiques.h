#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

/** Small deterministic captures that show the analysis' rules. */
namespace captures
{
inline float lineaire (double db) { return (float) std::pow (10.0, db / 20.0); }

/** Two channels of a 1 kHz tone whose level, in dBFS, the function gives per sample index. */
template<typename Niveau>
juce::AudioBuffer<float> ton (double secondes, Niveau niveau, double taux = 48000.0)
{
    juce::AudioBuffer<float> b (2, (int) (secondes * taux));
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const auto v =
            lineaire (niveau (i)) * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / taux);
        b.setSample (0, i, v);
        b.setSample (1, i, v);
    }
    return b;
}

/** Speech-like: 300 ms syllables at `voix` dBFS over a steady noise floor at `fond` dBFS. */
inline juce::AudioBuffer<float> voixSurBruit (double secondes, double voix, double fond, double taux = 48000.0)
{
    juce::AudioBuffer<float> b (2, (int) (secondes * taux));
    unsigned alea = 7;
    const auto syllabe = (int) (0.3 * taux);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        alea = alea * 1664525u + 1013904223u;
        const float bruit = lineaire (fond) * ((float) (alea >> 8) / 8388608.0f - 1.0f);
        const bool parle = (i / syllabe) % 2 == 1;
        const double t = i / taux;
        const float son = parle ? lineaire (voix)
                                      * (float) (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * 180.0 * t)
                                                 + 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 900.0 * t))
                                : 0.0f;
        b.setSample (0, i, son + bruit);
        b.setSample (1, i, son + bruit);
    }
    return b;
}

/** Drum-like: hits at `coups` dBFS every 250 ms that die away fast, softer spill hits at
    `repisse` dBFS between them, over a noise floor at -75 dBFS. */
inline juce::AudioBuffer<float> batterie (double secondes, double coups, double repisse, double taux = 48000.0)
{
    juce::AudioBuffer<float> b (2, (int) (secondes * taux));
    unsigned alea = 11;
    const auto periode = (int) (0.25 * taux);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        alea = alea * 1664525u + 1013904223u;
        const float blanc = (float) (alea >> 8) / 8388608.0f - 1.0f;
        const int depuisCoup = i % periode, depuisRepisse = (i + periode / 2) % periode;
        const double decroit = std::exp (-depuisCoup / (0.015 * taux)),
                     decroitRepisse = std::exp (-depuisRepisse / (0.015 * taux));
        const float v = lineaire (coups) * (float) decroit * blanc + lineaire (repisse) * (float) decroitRepisse * blanc
                        + lineaire (-75.0) * blanc;
        b.setSample (0, i, v);
        b.setSample (1, i, v);
    }
    return b;
}
} // namespace captures
