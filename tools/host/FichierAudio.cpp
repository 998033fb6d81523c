/*
 * Reads an audio file whole into a float buffer with its sample rate, and writes a 32-bit float
 * WAV through a sibling file named with ".partiel" that is moved over the final name only once
 * fully written. Relative paths are taken against the working folder.
 */
#include "FichierAudio.h"
#include "Erreur.h"

#include <juce_audio_formats/juce_audio_formats.h>

FichierAudio lireAudio (const std::string& chemin)
{
    // An absolute path is kept as it is; a relative one is joined to the working folder.
    const juce::File fichier (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (chemin)));
    if (! fichier.existsAsFile())
        throw Erreur ("no such audio file: " + chemin);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> lecteur (formats.createReaderFor (fichier));
    if (lecteur == nullptr)
        throw Erreur ("not a readable audio file: " + chemin);
    // The buffer sizes its channels and samples with int, so longer files are refused, as are
    // files with no channel.
    if (lecteur->lengthInSamples > std::numeric_limits<int>::max() || lecteur->numChannels < 1)
        throw Erreur ("unusable audio file: " + chemin);

    FichierAudio a;
    a.taux = lecteur->sampleRate;
    a.echantillons.setSize ((int) lecteur->numChannels, (int) lecteur->lengthInSamples);
    if (! lecteur->read (&a.echantillons, 0, (int) lecteur->lengthInSamples, 0, true, true))
        throw Erreur ("cannot read audio file: " + chemin);
    return a;
}

void ecrireAudio (const std::string& chemin, const juce::AudioBuffer<float>& echantillons, double taux)
{
    const juce::File fichier (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (chemin)));
    // Kept beside the final file so the move stays within one folder.
    const auto temporaire = fichier.getSiblingFile (fichier.getFileName() + ".partiel");
    // Removes what an earlier failed run may have left.
    temporaire.deleteFile();

    {
        // The writer is destroyed at the end of this block, which finishes the file before it is
        // moved.
        auto flux = std::make_unique<juce::FileOutputStream> (temporaire);
        if (! flux->openedOk())
            throw Erreur ("cannot write " + chemin);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> ecrivain (
            wav.createWriterFor (flux.get(), taux, (unsigned) echantillons.getNumChannels(), 32, {}, 0));
        if (ecrivain == nullptr)
            throw Erreur ("cannot write " + chemin);
        flux.release(); // the writer owns it now

        if (! ecrivain->writeFromAudioSampleBuffer (echantillons, 0, echantillons.getNumSamples()))
        {
            // The writer is destroyed first so that the file is closed before it is deleted.
            ecrivain.reset();
            temporaire.deleteFile();
            throw Erreur ("cannot write " + chemin);
        }
    }

    // The temporary file replaces any file already under the final name.
    if (! temporaire.moveFileTo (fichier))
    {
        temporaire.deleteFile();
        throw Erreur ("cannot write " + chemin);
    }
}
