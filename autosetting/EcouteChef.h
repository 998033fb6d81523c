#pragma once

#include "Auto.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <mutex>

namespace brivane::autoreglage
{
/** Measurements on the leader's "ecoute-chef" requests: listens with an inner automatic setting
    of its own, keeps the reply for the current request and describes the progress in the
    "ecouteChef" status object. Changes no parameter. Message thread, except mesurer (the inner
    setting's analysis thread) and etatPourChef and demandeRecente (the measurement sender). */
class EcouteChef : public juce::Timer
{
public:
    using Mesure =
        std::function<juce::var (const juce::AudioBuffer<float>& capture, double frequence, const juce::var& demande)>;

    EcouteChef();
    ~EcouteChef() override;

    /** Takes an "ecoute-chef" request (true) and starts measuring; any other message changes nothing. */
    bool recevoirMessage (const juce::var& message, juce::AudioProcessorValueTreeState& arbre);

    /** Starts the measurement of the last request: restarts a listening, or waits for a computation. */
    void lancer();

    void timerCallback() override;

    /** The inner setting's analysis: runs `mesure` and keeps its reply for the request it served. */
    Resultat mesurer (const juce::AudioBuffer<float>& capture, double frequence);

    /** The status object: void without a numbered request. */
    juce::var etatPourChef() const;

    /** Whether the last request is less than two minutes old. */
    bool demandeRecente() const;

    Mesure mesure;
    mutable std::mutex verrou;
    juce::var demande;
    juce::var reponse;
    std::int32_t n = 0;
    std::int32_t nReponse = 0;
    double demandeMs = 0.0;
    std::atomic<bool> enAttente { false };
    juce::AudioProcessorValueTreeState* arbreParametres = nullptr;
    /** Milliseconds of the high-resolution counter; tests may replace it. */
    std::function<double()> horloge = [] { return juce::Time::getMillisecondCounterHiRes(); };
    Auto autoChef;

    JUCE_DECLARE_NON_COPYABLE (EcouteChef)
};
} // namespace brivane::autoreglage
