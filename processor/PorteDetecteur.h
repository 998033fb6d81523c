#pragma once

// Pass 3, the detector: the Peak window and the RMS mean square over the slice.
// Reads tampon.crete and tampon.carreMoyen; writes tampon.niveau (the level S the gate uses)
// and, for the window longer than a slice, tampon.creteJusquIci and tampon.nouvellesEntrees.
// Part of Porte.cpp, which alone includes it: the passes are inlined into each slice.

#include "Porte.h"
#include "ReglesPorte.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// The Peak level of each sample into tampon.niveau: the largest input over the last W, kept in
// a monotonic queue where an equal older level gives way. One sample at a time, for windows
// no longer than a slice. Returns the slice's lowest and highest levels. Both window functions
// are inlined into each slice, so that the AVX slice compiles them for AVX too.
inline __attribute__ ((always_inline)) Porte::Etendue Porte::fenetreParEchantillon (int longueur) noexcept
{
    const auto largeur = fenetre, capacite = capaciteFile;
    double* const valeurs = valeursFile.data();
    std::int64_t* const indices = indicesFile.data();
    auto tete = teteFile, taille = tailleFile;
    auto numero = compteur;
    Etendue etendue;

    for (int j = 0; j < longueur; ++j)
    {
        const auto crete = tampon.crete[j];
        auto dernier = tete + taille - 1;
        if (dernier >= capacite)
            dernier -= capacite;
        while (taille > 0 && crete >= valeurs[dernier])
        {
            --taille;
            dernier = dernier == 0 ? capacite - 1 : dernier - 1;
        }
        const auto place = dernier + 1 == capacite ? 0 : dernier + 1;
        valeurs[place] = crete;
        indices[place] = numero;
        ++taille;
        while (indices[tete] <= numero - largeur)
        {
            tete = tete + 1 == capacite ? 0 : tete + 1;
            --taille;
        }
        ++numero;
        const auto niveau = valeurs[tete];
        tampon.niveau[j] = niveau;
        etendue.bas = std::min (etendue.bas, niveau);
        etendue.haut = std::max (etendue.haut, niveau);
    }

    teteFile = tete;
    tailleFile = taille;
    compteur = numero;
    return etendue;
}

// The same for a window longer than the slice, without walking the queue at every sample.
// The queue holds, oldest first, the inputs greater than every later one in the window: the
// largest input of the window before the slice is the first entry still inside it, and the
// rest of the window is the slice so far. Then the queue becomes what the per-sample walk
// leaves: the oldest entries age out while no input of the slice has reached them, those
// greater than every input of the slice stay, the others give way to the slice's own inputs
// greater than every later one. The entries keep their slots, as in the walk.
inline __attribute__ ((always_inline)) Porte::Etendue Porte::fenetreParTranche (int longueur) noexcept
{
    const auto largeur = fenetre, capacite = capaciteFile;
    double* const valeurs = valeursFile.data();
    std::int64_t* const indices = indicesFile.data();
    const auto premier = compteur;
    const auto suivant = [capacite] (int s) { return s + 1 == capacite ? 0 : s + 1; };

    double* const jusquIci = tampon.creteJusquIci; // the slice's largest input up to each sample
    double courant = 0.0;                          // inputs are magnitudes: 0 is below or equal to all
#pragma GCC unroll 8
    for (int j = 0; j < longueur; ++j)
    {
        courant = std::max (courant, tampon.crete[j]);
        jusquIci[j] = courant;
    }

    // Each entry stands for the window before the slice until the sample it ages out at. Over
    // the samples of one entry the levels never fall: the lowest is the first, the highest the last.
    auto entree = teteFile;
    auto reste = tailleFile;
    Etendue etendue;
    for (int j = 0; j < longueur;)
    {
        while (reste > 0 && indices[entree] + largeur <= premier + j)
        {
            entree = suivant (entree);
            --reste;
        }
        const auto avant = reste > 0 ? valeurs[entree] : 0.0;
        const auto fin = reste > 0
                             ? static_cast<int> (std::min<std::int64_t> (longueur, indices[entree] + largeur - premier))
                             : longueur;
        if (j < fin)
        {
            etendue.bas = std::min (etendue.bas, std::max (avant, jusquIci[j]));
            etendue.haut = std::max (etendue.haut, std::max (avant, jusquIci[fin - 1]));
        }
        // max_pd (x, avant) is std::max (avant, x), lane by lane.
        const auto avant2 = _mm_set1_pd (avant);
        for (; j + 2 <= fin; j += 2)
            _mm_storeu_pd (tampon.niveau + j, _mm_max_pd (_mm_loadu_pd (jusquIci + j), avant2));
        if (j < fin)
        {
            tampon.niveau[j] = std::max (avant, jusquIci[j]);
            ++j;
        }
    }

    const auto dernier = premier + longueur - 1;
    while (tailleFile > 0)
    {
        const auto sortie = indices[teteFile] + largeur; // the sample at which the entry would age out
        if (sortie > dernier || jusquIci[sortie - premier] >= valeurs[teteFile])
            break;
        teteFile = suivant (teteFile);
        --tailleFile;
    }

    int gardes = 0;
    for (int s = teteFile; gardes < tailleFile && valeurs[s] > courant; s = suivant (s))
        ++gardes;
    tailleFile = gardes;

    int nouvelles = 0;
    double plusTard = -1.0;
#pragma GCC unroll 8
    for (int j = longueur - 1; j >= 0; --j)
        if (tampon.crete[j] > plusTard)
        {
            tampon.nouvellesEntrees[nouvelles++] = j;
            plusTard = tampon.crete[j];
        }
    auto place = teteFile + tailleFile;
    if (place >= capacite)
        place -= capacite;
    for (int e = nouvelles - 1; e >= 0; --e)
    {
        const auto j = tampon.nouvellesEntrees[e];
        valeurs[place] = tampon.crete[j];
        indices[place] = premier + j;
        place = suivant (place);
    }
    tailleFile += nouvelles;
    compteur = premier + longueur;
    return etendue;
}

namespace
{
// The smallest of n values, none of them NaN, two lanes at a time.
inline __attribute__ ((always_inline)) double plusPetit (const double* v, int n) noexcept
{
    auto m = _mm_set1_pd (std::numeric_limits<double>::infinity());
    int j = 0;
    for (; j + 2 <= n; j += 2)
        m = _mm_min_pd (m, _mm_loadu_pd (v + j));
    auto resultat = std::min (_mm_cvtsd_f64 (m), _mm_cvtsd_f64 (_mm_unpackhi_pd (m, m)));
    for (; j < n; ++j)
        resultat = std::min (resultat, v[j]);
    return resultat;
}
} // namespace

// The slice's detector levels, Peak or RMS, into tampon.niveau; returns their lowest and highest.
inline __attribute__ ((always_inline)) Porte::Etendue Porte::detecter (int longueur) noexcept
{
    const auto cRms = coefRms;
    auto m = moyenneCarree;
    auto etendue = fenetre > tailleTranche ? fenetreParTranche (longueur) : fenetreParEchantillon (longueur);

    // The mean square runs in both modes, so that RMS detection starts from it.
    using reglesPorte::avancerMoyenne, reglesPorte::plancherMoyenne;
    if (modeRms)
    {
        etendue = Etendue {};
#pragma GCC unroll 8
        for (int j = 0; j < longueur; ++j)
        {
            m = plancherMoyenne (avancerMoyenne (m, tampon.carreMoyen[j], cRms));
            const auto niveau = std::sqrt (m);
            tampon.niveau[j] = niveau;
            etendue.bas = std::min (etendue.bas, niveau);
            etendue.haut = std::max (etendue.haut, niveau);
        }
    }
    else if (m >= reglesPorte::moyenneMin && cRms <= 0.5
             && plusPetit (tampon.carreMoyen, longueur) >= reglesPorte::moyenneMin)
    {
        // Each step takes m part of the way toward the sample's square, and with a coefficient
        // of at most 1/2 rounding cannot take it past: m stays at or above the smaller of its
        // start and the slice's smallest square, never under the floor. Without the floor's test
        // one step waits on the last for a subtraction, a product and a subtraction only.
#pragma GCC unroll 8
        for (int j = 0; j < longueur; ++j)
            m = avancerMoyenne (m, tampon.carreMoyen[j], cRms);
    }
    else
    {
#pragma GCC unroll 8
        for (int j = 0; j < longueur; ++j)
            m = plancherMoyenne (avancerMoyenne (m, tampon.carreMoyen[j], cRms));
    }

    moyenneCarree = m;
    return etendue;
}
