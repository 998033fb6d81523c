/*
 * Holds the dB helpers and the level model's estimates of mix loudness and peak for one common
 * gain offset x. gainPiste turns x into each chosen track's gain; sonieMix sums track powers for
 * loudness, and creteMix collects peaks and levels for combinerCretes. TestCrete and TestSonie
 * wrap these estimates as yes/no tests on x. Every estimate reads only the first nombreLu()
 * tracks, so lists of unequal length never index past the shortest.
 */
#include "network/ModeleNiveaux.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brivane::reseau
{
namespace
{
// The level given when there is none; it equals what puissanceVersDb gives for its 1e-20 floor.
constexpr double sansNiveau = -200.0;
// Room below the ceiling meaning no limit: far above any offset, so std::min in gainPiste keeps x
// plus the track's offset.
constexpr double sansLimite = 1000.0;

// Weights of the band levels in the unweighted level, lowest band first.
constexpr std::array<double, MesurePiste::nbBandes> poidsBandes { -4.0, -0.5, 0.0, 0.5, 3.5, 4.0 };
} // namespace

// For example, 3 dB gives about 1.995, and -20 dB gives 0.01.
double dbVersPuissance (double db) noexcept { return std::pow (10.0, db / 10.0); }

double puissanceVersDb (double puissance) noexcept
{
    // Compared this way round, a NaN power stays NaN and fails the tests built on it, where
    // the floor would have made it a quiet -200.
    return 10.0 * std::log10 (puissance < 1.0e-20 ? 1.0e-20 : puissance);
}

double niveauNonPondere (const MesurePiste& mesure) noexcept
{
    if (! std::isfinite (mesure.sonie))
        return sansNiveau;

    // With no valid bands the loudness plus the constant is the answer: a loudness of -23 gives
    // -22.309.
    const double niveau = mesure.sonie + 0.691; // the constant of the BS.1770 loudness formula
    if (! mesure.bandesValides)
        return niveau;

    // Each band level is raised by its weight and summed as power, and the level is the loudness
    // less that sum in dB.
    double somme = 0.0;
    for (std::size_t i = 0; i < poidsBandes.size(); ++i)
        somme += dbVersPuissance (mesure.bandes[i] + poidsBandes[i]);
    return niveau - puissanceVersDb (somme);
}

// Worked example: levels -20 and -20 with peaks -10 and -8 give a power of 0.02, about -16.99 dB.
// The weighted crest is 11, plus 2 gives 13, for -3.99. The highest peak plus 1 is -7, so the
// result is -3.99.
double combinerCretes (const std::vector<double>& cretes, const std::vector<double>& niveaux) noexcept
{
    const auto n = std::min (cretes.size(), niveaux.size());
    double puissance = 0.0, ecartsPonderes = 0.0, plusHaute = sansNiveau;

    for (std::size_t i = 0; i < n; ++i)
    {
        const double crete = cretes[i], niveau = niveaux[i];
        // Levels below -150 dB add almost no power, so such tracks and non-finite entries give
        // neither power nor a peak.
        if (! std::isfinite (crete) || ! std::isfinite (niveau) || niveau < -150.0)
            continue;

        const double p = dbVersPuissance (niveau);
        puissance += p;
        // A peak below its own level counts as a crest of 0, so it never lowers the average.
        ecartsPonderes += std::max (crete - niveau, 0.0) * p;
        plusHaute = std::max (plusHaute, crete);
    }

    if (puissance <= 0.0)
        return sansNiveau;

    const double facteurCrete = std::clamp (ecartsPonderes / puissance + 2.0, 6.0, 24.0);
    return std::max (puissanceVersDb (puissance) + facteurCrete, plusHaute + 1.0);
}

bool ModeleNiveaux::TestCrete::operator() (double x) const
{
    return limite > modele.creteMix (x); // false for NaN
}

bool ModeleNiveaux::TestSonie::operator() (double x) const noexcept
{
    return limite > modele.sonieMix (x) + marge; // false for NaN
}

std::size_t ModeleNiveaux::nombreLu() const noexcept
{
    const auto listes =
        std::min ({ pistes.size(), choisies.size(), decalages.size(), sonieChoisies.size(), niveauxChoisis.size() });
    // A zero or negative nombrePistes reads no track at all.
    return nombrePistes <= 0 ? 0 : std::min ((std::size_t) nombrePistes, listes);
}

bool ModeleNiveaux::estPiste (int piste) const noexcept { return piste >= 0 && (std::size_t) piste < nombreLu(); }

double ModeleNiveaux::margeCrete (int piste) const noexcept
{
    if (! estPiste (piste))
        return sansLimite;

    const auto& fiche = pistes[(std::size_t) piste];
    if (plafondActif && fiche.categorie != FichePiste::categorieSansPlafond && std::isfinite (fiche.mesure.crete))
        return plafond - fiche.mesure.crete;
    return sansLimite;
}

double ModeleNiveaux::gainPiste (int piste, double x) const noexcept
{
    if (! estPiste (piste))
        return std::numeric_limits<double>::quiet_NaN();

    const auto& fiche = pistes[(std::size_t) piste];
    // The offset first: std::min then hands on a NaN x instead of the room below the ceiling.
    const double g = std::min (x + decalages[(std::size_t) piste], margeCrete (piste));
    // The upper limit is tested first, so it wins when gainMin is above gainMax. A NaN g fails
    // both tests and is returned as NaN.
    if (g > fiche.gainMax)
        return fiche.gainMax;
    if (fiche.gainMin > g)
        return fiche.gainMin;
    return g;
}

double ModeleNiveaux::sonieMix (double x) const noexcept
{
    const auto n = nombreLu();
    double somme = 0.0;

    for (std::size_t i = 0; i < n; ++i)
    {
        const auto& fiche = pistes[i];
        // A chosen track counts whatever its category or validity. A NaN gain makes the sum, and
        // so the mix loudness, NaN.
        if (choisies[i])
            somme += dbVersPuissance (gainPiste ((int) i, x) + sonieChoisies[i]);
        else if (fiche.categorie != FichePiste::categorieHorsMix && fiche.mesure.valide
                 && std::isfinite (fiche.mesure.sonie))
            somme += dbVersPuissance (fiche.mesure.sonie);
    }

    return puissanceVersDb (somme) + decalageGlobal;
}

double ModeleNiveaux::creteMix (double x) const
{
    const auto n = nombreLu();
    std::vector<double> cretes, niveaux;
    cretes.reserve (n);
    niveaux.reserve (n);

    for (std::size_t i = 0; i < n; ++i)
    {
        const auto& fiche = pistes[i];
        // Unlike sonieMix, buses and unmeasured tracks are left out here even when they are
        // chosen.
        if (fiche.categorie == FichePiste::categorieHorsMix || ! fiche.mesure.valide
            || ! std::isfinite (fiche.mesure.crete))
            continue;

        const bool choisie = choisies[i];
        // An unchosen track moves by 0 dB, so its peak and unweighted level go in as measured.
        const double d = choisie ? gainPiste ((int) i, x) : 0.0;
        cretes.push_back (fiche.mesure.crete + d);
        niveaux.push_back (d + (choisie ? niveauxChoisis[i] : niveauNonPondere (fiche.mesure)));
    }

    return combinerCretes (cretes, niveaux);
}
} // namespace brivane::reseau
