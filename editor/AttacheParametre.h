#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

/** Binds a widget to one parameter, without an undo manager: the widget's changes go to the
    parameter as gestures, and the parameter's changes reach the widget's callback, always on
    the message thread. A change made on the message thread calls it at once. A change made on
    any other thread (a host applies its automation inside its process call) only stores the
    value and raises a flag, two atomic stores: the message thread applies the latest pending
    value within one period of its timer. JUCE's own attachment posts a message instead, which
    locks, allocates and writes to a socket on the calling thread. */
class AttacheParametre : private juce::AudioProcessorParameter::Listener
{
public:
    /** rappel receives the parameter's real value; it may be empty. Call on the message thread. */
    AttacheParametre (juce::RangedAudioParameter& parametre, std::function<void (float)> rappel);
    ~AttacheParametre() override;

    /** Calls the callback with the parameter's current value. */
    void sendInitialUpdate();
    /** Sets a real value between the beginning and the end of one gesture; nothing, no gesture
        either, when the parameter already holds it. */
    void setValueAsCompleteGesture (float valeurReelle);
    void beginGesture();
    /** Sets a real value inside a gesture begun; nothing when the parameter already holds it. */
    void setValueAsPartOfGesture (float valeurReelle);
    void endGesture();

    /** How often the message thread looks for a pending value. */
    static constexpr int periodeReleveMs = 33;

private:
    struct Releve; // the one timer that applies the pending values of every attachment

    void parameterValueChanged (int, float valeurNormalisee) override;
    void parameterGestureChanged (int, bool) override {}

    /** On the message thread: calls the callback with the pending value, if there is one. */
    void appliquerEnAttente();
    void appeler (float valeurNormalisee);
    /** Whether the parameter does not hold it already, normalised. */
    bool change (float valeurNormalisee) const;

    juce::RangedAudioParameter& parametre;
    std::function<void (float)> rappel;
    std::atomic<float> valeurEnAttente { 0.0f }; // normalised
    std::atomic<bool> enAttente { false };
    juce::SharedResourcePointer<Releve> releve;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttacheParametre)
};
