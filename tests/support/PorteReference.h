#pragma once

#include "processor/Porte.h"
#include "processor/Reglages.h"

#include <atomic>
#include <cstdint>
#include <vector>

/** The gate engine's passes transcribed literally, one sample and one channel at a time, with
    no regard for speed, on the engine's own setup and rules. Tests check that the optimised
    Porte gives exactly its samples. Same interface and state as Porte. */
class PorteReference
{
public:
    using Section = Porte::Section;
    using Lisses = Porte::Lisses;
    using Releves = Porte::Releves;

    PorteReference() = default;

    /** Prepares for a sample rate in Hz (48000 when not positive and finite) and clears all
        running state. Allocates: call it outside the audio callback. */
    void preparer (double frequence);

    /** Processes nbEchantillons samples of the first min (nbCanaux, 2) channels in place.
        canauxCle holds nbCanauxCle sidechain channels or is null; releves may be null.
        Does nothing before preparer, without samples or with a missing channel pointer.
        No allocation, no lock. */
    void traiter (float* const* canaux, int nbCanaux, int nbEchantillons, const Reglages& reglages,
                  const float* const* canauxCle, int nbCanauxCle, const Releves* releves) noexcept;

    std::atomic<bool> cleExterne { false }; // the last call received sidechain channels

    double frequence = 48000.0;
    double tempsLissage = 0.005; // glide time constant, s
    double coefLissage = 1.0;
    double coefRms = 1.0;
    double seuilOuverture = 0.01;
    double seuilFermeture = 0.0063;
    double plancher = 0.01;
    double exposant = 0.0;
    bool porteFranche = true;
    bool modeRms = false;
    double coefAttaque = 1.0;
    double coefRelache = 1.0;
    std::int64_t echantillonsMaintien = 0;
    std::int32_t retardDetecteur = 0; // D: how far back the detector reads the key ring
    double attaqueMs = -1.0, relacheMs = -1.0, maintienMs = -1.0, anticipationMs = -1.0;

    // High-pass A, high-pass B, low-pass A, low-pass B.
    Section sections[4] { { 1.8477590650225735, 1.0, 0.0, 0.0 },
                          { 1.8477590650225735, 1.0, 0.0, 0.0 },
                          { 1.8477590650225735, 1.0, 0.0, 0.0 },
                          { 1.8477590650225735, 1.0, 0.0, 0.0 } };
    double etats[4][2][2] {}; // [section][key channel][s1, s2]

    double gainSortie = 1.0;
    Lisses courants { 1.0, 0.0, 0.0, 0.0, 0.0 };
    Lisses cibles { 1.0, 0.0, 0.0, 0.0, 0.0 };
    bool enGlissement = false;
    bool aReinitialiser = true;
    bool pret = false;

    std::atomic<std::int32_t> latence { 1 }; // L: the audio delay in samples
    std::int32_t posRetard = 0;
    std::int32_t posCle = 0;
    std::int32_t tailleCle = 2;
    std::vector<float> retards[2];
    std::vector<float> anneauxCle[2];

    std::int32_t fenetre = 1; // W: the Peak window in samples
    std::int32_t teteFile = 0;
    std::int32_t tailleFile = 0;
    std::int32_t capaciteFile = 2;
    std::vector<double> valeursFile;
    std::vector<std::int64_t> indicesFile;
    std::int64_t compteur = 0;

    double moyenneCarree = 0.0;
    bool etatOuvert = false;
    std::int64_t compteMaintien = 0;
    double gain1 = 0.0;
    double gain2 = 0.0;

    std::atomic<bool> ouvert { false }; // the state machine was open at the end of the last call

private:
    template<int nbCle, int nbSorties>
    void boucle (float* const* sorties, const float* const* cles, int nbEchantillons, const Releves& releves) noexcept;
};
