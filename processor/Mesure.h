#pragma once

#include "Statistiques.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

/** The block driver's metering: the block peak, the input peaks that wait out the engine's
    delay, the display column in progress and the block's statistics. It writes the display
    rings and the statistics it is given, which stay the processor's. Framework-free; after
    preparer, every call is allocation-free and lock-free. */
class Mesure
{
public:
    static constexpr int tailleHistorique = 2048; // display columns kept
    static constexpr int tailleMorceau = 1024;    // the longest chunk sortir and entrer take

    using Historique = std::array<std::atomic<float>, tailleHistorique>;

    /** One display column: the peaks of the input, the output and the key, the smallest gain
        and the share of its samples with the gate open. */
    struct Colonne
    {
        float entree, sortie, cle, gain, ouvert;
    };

    /** Where the metering goes: the five rings (column c at c & 2047), the columns written
        (stored with release order after the five entries of its column) and the statistics. */
    struct Cibles
    {
        Historique &entree, &sortie, &cle, &gain, &ouvert;
        std::atomic<std::int32_t>& colonnesEcrites;
        std::atomic<double>& dernierSonMs;
        std::atomic<float>& creteEntree;
        std::atomic<float>& reductionCrete;
        std::atomic<double>& sommeReduction;
        std::atomic<double>& sommeOuvert;
        std::atomic<std::int64_t>& colonnesMesurees;
        std::atomic<std::int64_t>& echantillonsMesures;
    };

    /** Fills the rings with their empty values (gain 1, the rest 0); columns of 240 samples, no
        delay. */
    explicit Mesure (const Cibles& cibles);

    /** The ring entry of column c. */
    static constexpr std::size_t entreeDeColonne (std::int32_t c) noexcept
    {
        return (std::size_t) (c & (tailleHistorique - 1));
    }

    /** The count after n columns: n + 1, but past the largest count it goes on at
        tailleHistorique, so the entry runs on without a jump and no reader mistakes recent
        columns for unwritten ones. */
    static constexpr std::int32_t colonneSuivante (std::int32_t n) noexcept
    {
        return n == std::numeric_limits<std::int32_t>::max() ? tailleHistorique : n + 1;
    }

    /** Columns of echantillonsParColonne samples (at least 1), the input delayed by latence
        samples (at least 0); restarts the column in progress and the delay. Allocates. */
    void preparer (int echantillonsParColonne, int latence);

    /** The block's input peak: above 0.001 it stamps the time of sound (horlogeMs, read only
        then); when finite it raises the peak statistic. */
    void noterCrete (float crete, double (*horlogeMs)()) noexcept
    {
        if (crete > 0.001f)
            cibles.dernierSonMs.store (horlogeMs());
        if (std::isfinite (crete))
            maxAtomique (cibles.creteEntree, crete);
    }

    /** The chunk's input (at most tailleMorceau samples, droite null in mono), before the engine
        runs, into the input peaks of the columns it reaches after the delay. */
    void entrer (const float* gauche, const float* droite, int longueur, bool avecAvx) noexcept;

    /** The chunk's output, after the engine filled the three arrays below, into the columns;
        each completed column goes to the rings. */
    void sortir (const float* gauche, const float* droite, int longueur, bool avecAvx) noexcept;

    /** The block's columns and its n samples into the statistics, unless its reduction sum is
        not finite; the next block starts from nothing. */
    void finirBloc (int n) noexcept
    {
        if (std::isfinite (reductionBloc))
        {
            ajouterAtomique (cibles.sommeReduction, reductionBloc);
            ajouterAtomique (cibles.sommeOuvert, ouvertBloc);
            maxAtomique (cibles.reductionCrete, creteReductionBloc);
            cibles.colonnesMesurees.fetch_add (colonnesBloc);
            cibles.echantillonsMesures.fetch_add (n);
        }
        reductionBloc = ouvertBloc = 0.0;
        creteReductionBloc = 0.0f;
        colonnesBloc = 0;
    }

    // Per chunk: the engine's own outputs, filled by it and read by sortir.
    std::array<float, tailleMorceau> tamponGain {}, tamponCle {}, tamponOuvert {};

private:
    void remettreColonne() noexcept;
    void ecrireColonne() noexcept;

    /** The largest input peak of samples [debut, fin): per sample the larger magnitude of the
        channels, as max_ps (|d|, |g|) gives it, a non-finite one counting as 0. */
    float crete (const float* gauche, const float* droite, int debut, int fin, bool avecAvx) const noexcept;

    /** Adds samples [debut, fin) of the chunk to the column in progress; returns their open
        samples. */
    double accumuler (const float* gauche, const float* droite, int debut, int fin, bool avecAvx) noexcept;

    const Cibles cibles;

    int echantillonsParColonne = 240;

    // The metered input lines up with the output: a sample goes to the column its output
    // reaches after the engine's delay. The input peaks of the column in progress and of those
    // the input has already reached, in a ring: the column in progress at colonneSortie, the
    // next input sample at colonneEntree, with echantillonsEntree samples before it there.
    std::vector<float> entreesColonnes;
    int colonneSortie = 0, colonneEntree = 0, echantillonsEntree = 0;

    // The column in progress; it may span several blocks.
    int echantillonsColonne = 0;
    float maxSortieColonne = 0.0f, maxCleColonne = 0.0f, minGainColonne = 1.0f;
    double sommeOuvertColonne = 0.0, sommeGainColonne = 0.0;

    // The block so far, added to the statistics at its end.
    double reductionBloc = 0.0, ouvertBloc = 0.0;
    float creteReductionBloc = 0.0f;
    std::int64_t colonnesBloc = 0;
};
