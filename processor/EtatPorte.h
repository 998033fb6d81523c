#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

/** The gate engine's state, declared once: the engine and the tests' literal reference derive
    from it, so that both run the same preparation and call setup (PreparationPorte.h) on the
    same members. The values are those of a fresh, unprepared engine. */
struct EtatPorte
{
    struct Section
    {
        double amortissement; // the damping k
        double a1, a2, a3;
    };

    /** The values that glide toward their targets over about 5 ms. */
    struct Lisses
    {
        double mix;        // 0 … 1
        double sortieDb;   // output gain, dB
        double ecoute;     // key listen, 0 … 1
        double octavesHpf; // log2 (cutoff / 1000 Hz)
        double octavesLpf;
    };

    // The two sections of a 4th-order Butterworth response.
    static constexpr double amortissementA = 1.8477590650225735; // 2 cos (pi / 8)
    static constexpr double amortissementB = 0.7653668647301796; // 2 cos (3 pi / 8)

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

    // High-pass A, high-pass B, low-pass A, low-pass B. All four pass the key through with A's
    // damping until preparer gives the B sections theirs and calculerFiltres their coefficients.
    Section sections[4] { { amortissementA, 1.0, 0.0, 0.0 },
                          { amortissementA, 1.0, 0.0, 0.0 },
                          { amortissementA, 1.0, 0.0, 0.0 },
                          { amortissementA, 1.0, 0.0, 0.0 } };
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
};
