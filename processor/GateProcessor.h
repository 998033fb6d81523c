#pragma once

#include "Mesure.h"
#include "Porte.h"
#include "Reglages.h"
#include "autosetting/Auto.h"
#include "autosetting/EcouteChef.h"
#include "autosetting/HistogrammeSilences.h"
#include "network/Membre.h"
#include "network/ReglagesRetenus.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <limits>

/** The plug-in's audio processor: buses, parameters, state and the audio path. */
class GateProcessor : public juce::AudioProcessor, public juce::VST3ClientExtensions
{
public:
    GateProcessor();
    ~GateProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void updateTrackProperties (const TrackProperties& properties) override;

    /** The host context, from the wrapper on the host's thread: its run loop, when it offers
        one, takes the leader's changes that wait. */
    void setIHostApplication (Steinberg::FUnknown* contexte) override;

    /** Copies the buses' channel counts for the audio thread. Message thread. */
    void processorLayoutsChanged() override;

    /** The fifteen current values, each brought onto its step. Lock-free and allocation-free:
        called on the audio thread once per block and by the editor. */
    Reglages lireReglages() const noexcept;

    static constexpr int tailleHistorique = Mesure::tailleHistorique; // display columns kept, one per 5 ms
    static constexpr int tailleMorceau = Mesure::tailleMorceau;       // the engine runs on chunks of at most this

    /** Gives the member the host description and the three parameter services, and starts
        its thread at low priority unless it runs already. The two setters go through
        `retenus`, which holds a change until a host's thread can make it. */
    static void demarrerReseau (brivane::reseau::Membre& membre, juce::AudioProcessorValueTreeState& arbre,
                                brivane::reseau::ReglagesRetenus& retenus);

    /** The parameter list object of the network: one object per parameter, in order. */
    static juce::var decrireParametres (juce::AudioProcessorValueTreeState& arbre);

    /** One host-notified gesture setting a parameter from a real value (clamped, snapped) or from
        a normalised one (clamped); an unknown ID or a value that is not a number changes nothing.
        Made through `retenus`: at once on the host's thread, else when one comes. */
    static void reglerBrut (brivane::reseau::ReglagesRetenus& retenus, juce::AudioProcessorValueTreeState& arbre,
                            const juce::String& id, float valeur);
    static void reglerNormalise (brivane::reseau::ReglagesRetenus& retenus, juce::AudioProcessorValueTreeState& arbre,
                                 const juce::String& id, float valeur);

    /** The measurement thread: reports the statistics to the leader every 300 ms. */
    class FilMesures;

    juce::AudioProcessorValueTreeState apvts;
    Porte porte;
    // The leader's changes that wait for a host's thread; they name the tree's parameters.
    brivane::reseau::ReglagesRetenus reglagesRetenus;
    brivane::reseau::Membre membre { "Dormella", "plugin", "1.0.0" };

    // Statistics: written once per block by the audio thread, taken and reset by the
    // measurement thread with atomic exchanges.
    std::atomic<double> dernierSonMs { 0.0 };   // the last block whose input peak exceeded 0.001
    std::atomic<float> creteEntree { 0.0f };    // largest block input peak, linear
    std::atomic<float> reductionCrete { 0.0f }; // largest column peak reduction, dB
    std::atomic<double> sommeReduction { 0.0 }; // sum of the column average reductions, dB
    std::atomic<double> sommeOuvert { 0.0 };    // samples with the gate open
    std::atomic<std::int64_t> colonnesMesurees { 0 };
    std::atomic<std::int64_t> echantillonsMesures { 0 };

    // Display rings, one entry per column (column c at c & 2047), and the columns written:
    // stored with release order after the five entries of its column.
    using Historique = Mesure::Historique;
    Historique historiqueEntree, historiqueSortie, historiqueCle, historiqueGain, historiqueOuvert;
    std::atomic<std::int32_t> colonnesEcrites { 0 };

    using Colonne = Mesure::Colonne;

    /** The columns written so far, loaded with acquire order: every column below it is whole. */
    std::int32_t colonnesLisibles() const noexcept { return colonnesEcrites.load (std::memory_order_acquire); }

    /** Column number c, below colonnesLisibles() and at most tailleHistorique back. */
    Colonne lireColonne (std::int32_t c) const noexcept
    {
        const auto i = entreeDeColonne (c);
        return { historiqueEntree[i].load (std::memory_order_relaxed),
                 historiqueSortie[i].load (std::memory_order_relaxed),
                 historiqueCle[i].load (std::memory_order_relaxed), historiqueGain[i].load (std::memory_order_relaxed),
                 historiqueOuvert[i].load (std::memory_order_relaxed) };
    }

    /** The ring entry of column c. */
    static constexpr std::size_t entreeDeColonne (std::int32_t c) noexcept { return Mesure::entreeDeColonne (c); }

    /** The count after n columns; past the largest count it goes on at tailleHistorique. */
    static constexpr std::int32_t colonneSuivante (std::int32_t n) noexcept { return Mesure::colonneSuivante (n); }

    // Quiet-level histograms of the two automatic settings' listenings.
    HistogrammeSilences histogrammeAuto, histogrammeChef;

protected:
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

private:
    static BusesProperties bus();

    /** The main bus's view with its channels from the third on cleared; no channels when
        there is nothing to process. */
    juce::AudioBuffer<float> vuePrincipale (juce::AudioBuffer<float>& buffer);

    /** The sidechain's first one or two channels, when its bus is enabled and the block carries
        them after the main bus's canauxPrincipaux; returns how many. */
    int canauxCle (juce::AudioBuffer<float>& buffer, int canauxPrincipaux, const float* (&cles)[2]) const noexcept;

    // The buses' channel counts as of the last layout change. The audio thread reads these, never
    // the bus objects, which a host may rewrite from its message thread while audio runs.
    std::atomic<int> canauxPrincipauxDisposition { 0 }, canauxCleDisposition { 0 };

    /** Runs the engine over the main bus in chunks and meters what goes in and out. */
    void traiterBloc (juce::AudioBuffer<float>& principal, int numChannels, const Reglages& reglages,
                      const float* const (&cles)[2], int nbCles) noexcept;

    /** The analysis of the AUTO button's capture, with this listening's quiet counts and the track name. */
    brivane::autoreglage::Resultat analyserCapture (const juce::AudioBuffer<float>& capture, double frequence);

    /** The leader's measurement of a capture. */
    juce::var mesurerCapture (const juce::AudioBuffer<float>& capture, double frequence, const juce::var& demande);

    /** A leader message that is neither "regler" nor "bienvenue". */
    void recevoirMessage (const juce::var& message);

    juce::String pisteActuelle();

    // The tree's raw real values, in parameter order; filled once by the constructor.
    std::array<std::atomic<float>*, 15> pointeursParametres {};

public:
    std::unique_ptr<FilMesures> filMesures; // takes and resets the statistics every 300 ms

private:
    // The columns and the statistics, written into the rings and atomics above.
    Mesure mesure { { historiqueEntree, historiqueSortie, historiqueCle, historiqueGain, historiqueOuvert,
                      colonnesEcrites, dernierSonMs, creteEntree, reductionCrete, sommeReduction, sommeOuvert,
                      colonnesMesurees, echantillonsMesures } };

public:
    brivane::autoreglage::Auto reglageAuto;
    brivane::autoreglage::EcouteChef ecouteChef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GateProcessor)
};
