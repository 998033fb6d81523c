/*
 * Builds a stereo demo track that comes out the same on every run, and measures the noise between
 * its bursts. creerPisteDemo fills 6 s with noise at 0.001 amplitude, which is -60 dBFS. It then
 * adds syllable-like bursts and records where each one sounds in salves. niveauEntreSalves uses
 * those ranges to take the RMS of the gaps, reading the audio shifted by a given latency.
 */
#include "Demo.h"

#include <cmath>

namespace
{
// A small linear congruential generator: the same track on every machine.
struct Alea
{
    // A fixed seed and unsigned arithmetic, which wraps modulo 2^32, give the same sequence on
    // every platform.
    unsigned etat = 20261216u;
    float suivant() // in [-1, 1)
    {
        etat = etat * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^23 fall in [0, 2); subtracting 1 gives [-1, 1).
        return (float) (etat >> 8) / 8388608.0f - 1.0f;
    }
};
} // namespace

PisteDemo creerPisteDemo()
{
    PisteDemo piste;
    // 6 s at 48000 Hz is 288000 samples.
    const int n = (int) (6.0 * piste.taux);
    piste.echantillons.setSize (2, n);
    Alea alea;

    // The channels take turns drawing, so left and right noise differ.
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            piste.echantillons.setSample (c, i, 0.001f * alea.suivant());

    // Syllables: a few harmonics of a gliding voice pitch under a smooth envelope.
    int debut = (int) (0.4 * piste.taux);
    int numero = 0;
    while (true)
    {
        // Durations cycle 0.18, 0.23, 0.28, 0.33 and 0.38 s. Bursts stop once the next one would
        // reach into the last 0.3 s.
        const int duree = (int) ((0.18 + 0.05 * (numero % 5)) * piste.taux);
        if (debut + duree >= n - (int) (0.3 * piste.taux))
            break;
        piste.salves.push_back ({ debut, debut + duree });

        const double f0 = 120.0 + 15.0 * (numero % 4);
        // Levels cycle -14, -16 and -18 dB.
        const double niveau = std::pow (10.0, (-14.0 - 2.0 * (numero % 3)) / 20.0);
        double phase = 0.0;
        for (int i = 0; i < duree; ++i)
        {
            const double t = i / piste.taux;
            // 20 ms linear attack and a 60 ms linear fade to the burst's end, so neither edge
            // clicks.
            const double montee = std::min (1.0, t / 0.02), descente = std::min (1.0, (duree - i) / piste.taux / 0.06);
            const double f = f0 * (1.0 + 0.08 * std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * t));
            phase += 2.0 * juce::MathConstants<double>::pi * f / piste.taux;
            double v = 0.0;
            for (int h = 1; h <= 8; ++h)
                v += std::sin (h * phase) / (h * (h > 3 ? 1.5 : 1.0));
            const auto s = (float) (0.5 * niveau * montee * descente * v);
            for (int c = 0; c < 2; ++c)
                piste.echantillons.addSample (c, debut + i, s);
        }

        // Gaps cycle 0.6, 0.75 and 0.9 s.
        debut += duree + (int) ((0.6 + 0.15 * (numero % 3)) * piste.taux);
        ++numero;
    }
    return piste;
}

double niveauEntreSalves (const PisteDemo& piste, const juce::AudioBuffer<float>& audio, int decalage)
{
    // From 0.4 s after a burst (its release has run out) to 50 ms before the next.
    const int apres = (int) (0.4 * piste.taux), avant = (int) (0.05 * piste.taux);
    double somme = 0.0;
    long compte = 0;
    // Only the gap between each burst and the next is measured. For a burst ending at 30000 and
    // the next starting at 90000 at 48000 Hz, samples 49200 to 87599 count. Samples shifted past
    // the end of the audio are skipped.
    for (size_t s = 0; s + 1 < piste.salves.size(); ++s)
        for (int i = piste.salves[s].getEnd() + apres; i < piste.salves[s + 1].getStart() - avant; ++i)
            for (int c = 0; c < audio.getNumChannels(); ++c)
                if (i + decalage < audio.getNumSamples())
                {
                    const double v = audio.getSample (c, i + decalage);
                    somme += v * v;
                    ++compte;
                }
    // Mean square to dB. No samples, or pure silence, give -200.
    return compte == 0 || somme <= 0.0 ? -200.0 : 10.0 * std::log10 (somme / (double) compte);
}
