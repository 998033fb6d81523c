#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <mutex>
#include <vector>

namespace Steinberg
{
class FUnknown;
}

namespace brivane::reseau
{
/** A leader's changes on their way to the parameters. A host takes parameter edits on its own
    thread only. On Linux, while no view of the module is attached, JUCE runs a message thread
    of its own inside the module, on which JUCE would call the host's handler and read the
    processor's listener list unlocked while the host changes it: a change that arrives there
    waits, the latest value of each parameter kept, for a host's thread: the host's run loop,
    when the host context offers one, an activation or a save, or the message thread once a view
    has made it the host's. Elsewhere the message thread is the host's and changes go at once. */
class ReglagesRetenus : private juce::Timer
{
public:
    ReglagesRetenus();
    /** A host's thread; before the parameters go. */
    ~ReglagesRetenus() override;

    /** Message thread. Sets the parameter to the normalised value (clamped to 0..1), one
        gesture, when this thread is the host's; else keeps the value until one is. */
    void regler (juce::RangedAudioParameter& parametre, float normalise);

    /** A host's thread: sets what waits, one gesture each, in the order it came. */
    void appliquer();

    /** True while changes wait. Any thread. */
    bool enAttente();

    /** Whether the calling thread, the message thread, is the host's own. */
    static bool filHote();

    /** The host context (a host's thread): on Linux, its run loop, if it offers one, applies
        what waits on its timer. */
    void brancher (Steinberg::FUnknown* contexte);

private:
    void timerCallback() override;

    struct Retenu
    {
        juce::RangedAudioParameter* parametre;
        float valeur;
    };

    std::mutex verrou; // guards retenus; never held while a parameter is set
    std::vector<Retenu> retenus;

    struct BoucleHote; // Linux: the host's run loop and the timer registered with it
    std::unique_ptr<BoucleHote> boucle;

    JUCE_DECLARE_NON_COPYABLE (ReglagesRetenus)
};
} // namespace brivane::reseau
