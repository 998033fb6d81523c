#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace essais
{
/** Writes a 32-bit float WAV file, in place of what the file held. */
inline void ecrireWav (const juce::File& fichier, const juce::AudioBuffer<float>& b, double taux)
{
    fichier.deleteFile(); // a FileOutputStream appends
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w (
        wav.createWriterFor (new juce::FileOutputStream (fichier), taux, (unsigned) b.getNumChannels(), 32, {}, 0));
    w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
}

/** The samples of a WAV file; empty when it is none. */
inline juce::AudioBuffer<float> lireWav (const juce::String& chemin)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> r (
        wav.createReaderFor (new juce::FileInputStream (juce::File (chemin)), true));
    if (r == nullptr)
        return {};
    juce::AudioBuffer<float> b ((int) r->numChannels, (int) r->lengthInSamples);
    r->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

/** How many samples of two WAV files differ, or -1 when their shapes differ or they are empty. */
inline int echantillonsDifferents (const juce::String& a, const juce::String& b)
{
    const auto x = lireWav (a), y = lireWav (b);
    if (x.getNumChannels() != y.getNumChannels() || x.getNumSamples() != y.getNumSamples() || x.getNumSamples() == 0)
        return -1;
    int n = 0;
    for (int c = 0; c < x.getNumChannels(); ++c)
        for (int i = 0; i < x.getNumSamples(); ++i)
            n += x.getSample (c, i) != y.getSample (c, i) ? 1 : 0;
    return n;
}
} // namespace essais
