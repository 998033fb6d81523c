#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <string>

namespace Steinberg::Vst
{
class IAudioProcessor;
}

/** A VST3 plug-in loaded through its factory the way a DAW loads it, with what a DAW gives it:
    a play head, a track name, parameters set by their texts. Message-thread calls only, except
    traiter. Failures throw Erreur. */
class Hote
{
public:
    explicit Hote (const std::string& bundle);
    ~Hote();

    juce::AudioPluginInstance& plugin() { return *instance; }

    /** Enables the main buses with `principal` and the second input with `cle` (disabled for none). */
    void disposer (const juce::AudioChannelSet& principal, const juce::AudioChannelSet& cle);
    bool accepte (const juce::AudioChannelSet& principal, const juce::AudioChannelSet& cle) const;

    /** Prepares, then lets the message loop deliver the latency the plug-in reports. */
    int preparer (double taux, int bloc);

    /** The parameter with this host name; throws when there is none. */
    juce::AudioProcessorParameter& parametre (const juce::String& nom);

    /** Sets a parameter as a user types it into a DAW: the text must be a number or use one of
        the words that parameter's own texts use. */
    void regler (const juce::String& nom, const juce::String& texte);

    void nommerPiste (const juce::String& nom);

    /** The play head reports playing unless stopped, at the position the caller advances. */
    void arreter (bool arrete) { tete.arrete = arrete; }
    void avancer (juce::int64 echantillons) { tete.position += echantillons; }

    /** One block on the audio thread. */
    void traiter (juce::AudioBuffer<float>& tampon, bool contourne);

    /** One block on the audio thread, made straight through the plug-in's VST3 processor as a
        misbehaving host makes it: the input or the output bus array null while its count is
        not zero. The buffer holds the main channels, then the sidechain's. */
    void traiterSansBus (juce::AudioBuffer<float>& tampon, bool sansEntrees, bool sansSorties);
    bool traiteSansBus() const { return processeur != nullptr; }

    static void pomper (int millisecondes);

private:
    struct TeteDeLecture : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override;
        std::atomic<bool> arrete { false };
        std::atomic<juce::int64> position { 0 };
        double taux = 48000.0;
    };

    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    // Borrowed from the instance, valid while it lives; for traiterSansBus.
    Steinberg::Vst::IAudioProcessor* processeur = nullptr;
    TeteDeLecture tete;
    juce::MidiBuffer midi;
};

/** Whether a parameter's value text is one a user could mean: a number, or a word that the
    parameter's own texts use (such as "inf", "Off" or "RMS"). */
bool texteAcceptable (juce::AudioProcessorParameter& parametre, const juce::String& texte);
