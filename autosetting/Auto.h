#pragma once

#include "Resultat.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace brivane::autoreglage
{
/** The automatic setting: on a click it listens to up to 6 s of the playing track, hands the
    capture to an analysis function on a thread of its own, applies the values it answers as
    host-notified gestures, and on the next click puts back the values it replaced.
    Message thread, except pousser (audio thread) and the analysis (its own thread). */
class Auto : public juce::Timer
{
public:
    enum Etat : std::int32_t
    {
        repos = 0,
        ecoute = 1,
        calcul = 2,
        applique = 3,
        erreur = 4
    };

    using Analyse = std::function<Resultat (const juce::AudioBuffer<float>& capture, double frequence)>;

    Auto();
    ~Auto() override;

    /** From the processor's prepare step; the channel count is clamped to 1..2. A change of
        rate, channels or capacity stops a running capture. Takes verrou. */
    void preparer (double frequence, int canaux);

    /** Audio thread: copies a block with sound into the capture while listening. No lock, no allocation. */
    void pousser (const juce::AudioBuffer<float>& bloc) noexcept;

    /** The same with the block's peak already known: the largest getMagnitude of its channels. */
    void pousser (const juce::AudioBuffer<float>& bloc, float crete) noexcept;

    /** The click: starts or stops a listening, or restores the values the last answer replaced. */
    void basculer (juce::AudioProcessorValueTreeState& arbre);

    void timerCallback() override;

    juce::String lireStatut() const;

    /** Samples the capture holds when full: ceil (6 s × rate), 0 before preparer and for a rate
        outside (0, 1536 kHz], not-a-number included. */
    std::int32_t capacite() const noexcept { return capaciteCapture.load(); }

    /** position / capacity, 0 when the capacity is 0. */
    float progression() const noexcept;

    /** The number of the listening in progress, advanced each time a listening starts, or 0
        when not listening: what arms the quiet-level histogram of this setting. */
    std::uint32_t ecouteEnCours() const noexcept;

    Analyse analyse;
    mutable std::mutex verrou;
    juce::AudioBuffer<float> capture;
    juce::AudioBuffer<float> copie;
    double frequence = 0.0;
    double debutMs = 0.0;
    std::atomic<std::int32_t> position { 0 };
    std::atomic<bool> enCapture { false };
    std::atomic<bool> resultatPret { false };
    std::atomic<std::int32_t> etat { repos };
    juce::AudioProcessorValueTreeState* arbreParametres = nullptr;
    std::thread fil;
    Resultat resultat;
    Valeurs precedents;
    juce::String statut;

    // The capacity, read without a lock by the audio thread, the editor and the measurement
    // thread while preparer may reallocate the capture.
    std::atomic<std::int32_t> capaciteCapture { 0 };
    std::atomic<std::uint32_t> numeroEcoute { 0 };
    /** Milliseconds of the high-resolution counter; tests may replace it. */
    std::function<double()> horloge = [] { return juce::Time::getMillisecondCounterHiRes(); };

private:
    void calculer (double frequenceCapture);
    void appliquer (const Valeurs& valeurs);
    void echouer (const juce::String& raison);
    void changerStatut (const juce::String& texte);

    JUCE_DECLARE_NON_COPYABLE (Auto)
};
} // namespace brivane::autoreglage
