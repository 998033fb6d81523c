#pragma once

#include "ClassementPiste.h"
#include "processor/Reglages.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

/** The kind of gate setting. */
enum class Instrument : std::int32_t
{
    voix = 0,
    batterie = 1,
    kick = 2,
    caisseClaire = 3,
    charley = 4,
    basse = 5,
    instrument = 6,
    toms = 7
};

/** The five kinds that get the drum rule and the drum settings. */
bool estBatterie (Instrument i) noexcept;

/** The kind's key filters, Hz. */
double hpfDe (Instrument i) noexcept;
double lpfDe (Instrument i) noexcept;

/** What the leader's measurement imposes. */
struct OptionsAnalyse
{
    bool instrumentImpose = false;
    Instrument instrument = Instrument::voix;
    double profondeurMin = 12.0; // dB, the voice range depth's bounds
    double profondeurMax = 20.0;
};

/** The analysis of a capture: its kind, its levels, the proposed settings, or a refusal. */
struct Analyse
{
    Instrument instrument = Instrument::voix;
    bool instrumentConnu = false; // from the leader or the name, not from the sound
    double bruit = -200.0;        // dBFS; for drums, the spill
    double utile = -200.0;        // dBFS; for drums, the hits
    double seuil = -40.0;         // dBFS, a multiple of 0.5
    Reglages reglages;
    double ouvertBruit = 0.0; // share of the background the proposed gate let through
    double coupeUtile = 0.0;  // share of the useful sound it turned down
    juce::String erreur;      // the refusal, or empty
};

using TramesSilences = std::array<double, 81>;

/** The kind a track-name category means, and whether it means one. */
std::pair<Instrument, bool> instrumentDepuisCategorie (CategoriePiste categorie) noexcept;

/** The drum rule: the useful level becomes the upper side of the largest drop among the peaks
    within 24 dB of the loudest, the background the level just below it (the quantile background
    counting as the lowest step). */
void appliquerRegleBatterie (const std::vector<double>& niveaux, double& bruit, double& utile);

/** Analyses up to 6 s of a track's sound (1 or 2 channels) with its quiet-level histogram in
    10 ms frames (or none) and the leader's options (or none). Pure; runs its own gate engines. */
Analyse analyserPiste (const juce::AudioBuffer<float>& capture, double frequence, const juce::String& nomPiste,
                       const TramesSilences* silences, const OptionsAnalyse* options);
