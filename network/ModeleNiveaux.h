#pragma once

#include "network/FichePiste.h"

#include <array>
#include <cstddef>
#include <vector>

namespace brivane::reseau
{
/** 10^(db / 10). */
double dbVersPuissance (double db) noexcept;

/** 10 × log10 of a power taken as at least 1e-20, so never below -200 dB; NaN stays NaN. */
double puissanceVersDb (double puissance) noexcept;

/** A track's unweighted level in dB: its loudness + 0.691, less the weighted power sum of its
    band levels when it has them; -200 when the loudness is not finite. */
double niveauNonPondere (const MesurePiste& mesure) noexcept;

/** The peak in dB of a sum of signals given by their peaks and levels in dB, over the indices
    both lists have, leaving out values that are not finite and levels below -150: the power sum
    plus the power-weighted crest + 2 held within 6..24, and at least the highest peak + 1.
    -200 when nothing is left. */
double combinerCretes (const std::vector<double>& cretes, const std::vector<double>& niveaux) noexcept;

/** Estimates the loudness and the peak of a mix when a common gain offset x (dB) is given to
    the chosen tracks, within each track's gain limits and an optional peak ceiling.

    The inputs are public and only read: the model reads the first `nombrePistes` tracks, at
    most as many as the track list and every per-track list hold. Any thread, while nobody
    writes the inputs. Its tests refer to it, so it is neither copied nor moved. */
class ModeleNiveaux
{
public:
    /** True when `limite` > creteMix (x); false when the estimate is not a number. */
    class TestCrete
    {
    public:
        explicit TestCrete (const ModeleNiveaux& proprietaire) noexcept
            : modele (proprietaire)
        {
        }
        bool operator() (double x) const;

        double limite = 0.0; // dB

    private:
        const ModeleNiveaux& modele;
    };

    /** True when `limite` > sonieMix (x) + `marge`; false when the loudness is not a number. */
    class TestSonie
    {
    public:
        explicit TestSonie (const ModeleNiveaux& proprietaire) noexcept
            : modele (proprietaire)
        {
        }
        bool operator() (double x) const noexcept;

        double limite = 0.0; // dB
        double marge = 0.0;  // dB

    private:
        const ModeleNiveaux& modele;
    };

    ModeleNiveaux() = default;
    ModeleNiveaux (const ModeleNiveaux&) = delete;
    ModeleNiveaux& operator= (const ModeleNiveaux&) = delete;

    /** Room in dB below the ceiling for this track: 1000 (no limit) when the ceiling is off, the
        track is exempt from it, its peak is not finite or the index is not one of the tracks. */
    double margeCrete (int piste) const noexcept;

    /** The track's gain in dB for the common offset x: x + its offset, no more than its room
        below the ceiling, then within its limits (the upper one first). NaN for an index that is
        not one of the tracks. */
    double gainPiste (int piste, double x) const noexcept;

    /** The mix loudness in dB: chosen tracks at their gain + `sonieChoisies`, the others (buses
        excepted) at their own loudness when it is measured, then + `decalageGlobal`. */
    double sonieMix (double x) const noexcept;

    /** The estimated mix peak in dB over the valid tracks with a finite peak, buses left out;
        chosen tracks moved by their gain, with `niveauxChoisis` as their level. */
    double creteMix (double x) const;

    std::vector<FichePiste> pistes;
    int nombrePistes = 0;
    std::vector<bool> choisies;         // per track
    std::vector<double> decalages;      // dB per track, added to x
    std::vector<double> sonieChoisies;  // dB per track, a chosen track's loudness before its gain
    std::vector<double> niveauxChoisis; // dB per track, a chosen track's level before its gain
    bool plafondActif = false;
    double plafond = 0.0;        // dB
    double decalageGlobal = 0.0; // dB, added to the mix loudness

    std::array<TestCrete, 2> sousLimiteCrete { TestCrete (*this), TestCrete (*this) };
    TestSonie sousLimiteSonie { *this };

private:
    /** How many tracks the model reads: `nombrePistes` within 0 and the shortest list. */
    std::size_t nombreLu() const noexcept;
    bool estPiste (int piste) const noexcept;
};
} // namespace brivane::reseau
