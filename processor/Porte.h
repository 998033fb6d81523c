#pragma once

#include "EtatPorte.h"
#include "Reglages.h"
#include "Voies.h"

#include <limits>
#include <vector>

/** The gate's signal engine, free of any plug-in framework.

    Processes up to two channels in place with a fixed delay of `latence` samples (5 ms). The key
    (the main input, or up to two sidechain channels) goes through a 4th-order high-pass and a
    4th-order low-pass, then a Peak or RMS detector that runs `anticipation` ms ahead of the
    delayed audio; a state machine with hold and hysteresis decides open or closed, two cascaded
    one-pole stages smooth the gain, and the output gets the mix, the output gain and the key
    listen crossfade. All arithmetic is double; audio, delay lines and key rings are float.

    The state (EtatPorte) is public so that callers and tests can observe it; only the engine
    writes it. */
class Porte : public EtatPorte
{
public:
    /** Optional per-sample outputs; each array, when given, holds at least the call's sample count. */
    struct Releves
    {
        float* gain = nullptr;      // applied gate gain, 0 … 1
        float* cle = nullptr;       // filtered key level aligned with the delayed output
        float* ouvert = nullptr;    // 1 while the state machine is open, hold included
        float* detecteur = nullptr; // detector level (Peak or RMS)
    };

    Porte() = default;

    /** Prepares for a sample rate in Hz (48000 when not a positive, finite and normal number)
        and clears all running state. Allocates: call it outside the audio callback. */
    void preparer (double frequence);

    /** Processes nbEchantillons samples of the first min (nbCanaux, 2) channels in place.
        canauxCle holds nbCanauxCle sidechain channels or is null; releves may be null.
        Does nothing before preparer, without samples or with a missing channel pointer.
        No allocation, no lock. */
    void traiter (float* const* canaux, int nbCanaux, int nbEchantillons, const Reglages& reglages,
                  const float* const* canauxCle, int nbCanauxCle, const Releves* releves) noexcept;

    bool avecAvx = false; // set by preparer when the CPU has AVX; tests may clear it afterwards

private:
    void glisser() noexcept; // one step of the glided values, out of the slices' loops

    // A call runs in slices of at most tailleTranche samples, each in passes over plain arrays:
    // the key filters, the key rings, the detector, the decision and gain, the output. Each pass
    // keeps few values alive, so they stay in registers.
    static constexpr int tailleTranche = 128;

    // The slice's arrays, in the order the passes fill them; index = sample of the slice.
    struct Tampon
    {
        // Key filters (the AVX form: the guarded key samples, both channels side by side, then
        // the filtered key in their place).
        alignas (32) double cleParEchantillon[tailleTranche][2];
        float cleFiltree[2][tailleTranche]; // as the rings keep it, per key channel
        // Rings: the detector's inputs D samples back, the key L samples back.
        double crete[tailleTranche];         // the largest key magnitude
        double carreMoyen[tailleTranche];    // the mean of the key channels' squares
        float cleRetardee[tailleTranche][2]; // per output channel
        float niveauCle[tailleTranche];      // the displayed key level
        // Detector: the level S, and the Peak window's working arrays for long windows.
        double niveau[tailleTranche];
        double creteJusquIci[tailleTranche]; // the slice's largest Peak input so far
        int nouvellesEntrees[tailleTranche]; // the slice's new queue entries, newest first
        // Decision and gain.
        double gain[tailleTranche]; // gain2
        float ouvert[tailleTranche];
        // Only filled while gliding, by the key filters:
        double mix[tailleTranche], ecoute[tailleTranche], gainSortie[tailleTranche];
    };
    Tampon tampon;
    bool gainUnite = false; // the slice's gain is exactly 1 at every sample

    struct Etendue
    {
        double bas = std::numeric_limits<double>::infinity(), haut = 0.0;
    };

    // The passes, in order; the AVX forms right after their scalar ones.
    template<int nbCle, bool glissement>
    void cheminCle (const float* const* cles, int debut, int longueur) noexcept;
    template<int nbCle>
    PORTE_AVX void cheminCleCascade (const float* const* cles, int debut, int longueur) noexcept;
    void rangerFiltre (int j, __m128 filtre) noexcept;

    template<int nbCle>
    void passerAnneaux (int longueur) noexcept;

    Etendue detecter (int longueur) noexcept;
    Etendue fenetreParEchantillon (int longueur) noexcept;
    Etendue fenetreParTranche (int longueur) noexcept;

    void deciderEtLisser (int longueur, Etendue etendue) noexcept;

    template<bool glisse>
    void sortir (float* canal, std::vector<float>& ligne, int voie, int debut, int longueur) noexcept;
    PORTE_AVX void sortirAvx (float* canal, std::vector<float>& ligne, int voie, int debut, int longueur) noexcept;

    void copierRelevesIci (const Releves& r, int debut, int longueur) noexcept;
    void copierReleves (const Releves& r, int debut, int longueur) noexcept;
    PORTE_AVX void copierRelevesAvx (const Releves& r, int debut, int longueur) noexcept;

    // One slice through the passes; compiled for every x86-64 machine and for AVX.
    template<bool avx, int nbCle, int nbSorties, bool glissement>
    void tranche (float* const* canaux, const float* const* cles, int debut, int longueur) noexcept;
    template<int nbCle, int nbSorties, bool glissement>
    void trancheSse2 (float* const* canaux, const float* const* cles, int debut, int longueur) noexcept;
    template<int nbCle, int nbSorties, bool glissement>
    PORTE_AVX void trancheAvx (float* const* canaux, const float* const* cles, int debut, int longueur) noexcept;
};
