#include "Porte.h"

#include "PorteAnneaux.h"
#include "PorteDetecteur.h"
#include "PorteFiltresCle.h"
#include "PorteGain.h"
#include "PorteSortie.h"
#include "PreparationPorte.h"
#include "Voies.h"

#include <algorithm>

void Porte::preparer (double f)
{
    avecAvx = __builtin_cpu_supports ("avx");
    preparationPorte::preparer (*this, f);
}

void Porte::glisser() noexcept { preparationPorte::glisser (*this); }

void Porte::traiter (float* const* canaux, int nbCanaux, int nbEchantillons, const Reglages& reglages,
                     const float* const* canauxCle, int nbCanauxCle, const Releves* releves) noexcept
{
    preparationPorte::Appel appel;
    if (! preparationPorte::commencerAppel (*this, appel, canaux, nbCanaux, nbEchantillons, reglages, canauxCle,
                                            nbCanauxCle))
        return;
    const auto* const cles = appel.cles;

    using Passe = void (Porte::*) (float* const*, const float* const*, int, int) noexcept;
    static constexpr Passe sse2[8] {
        &Porte::trancheSse2<1, 1, false>, &Porte::trancheSse2<1, 1, true>,  &Porte::trancheSse2<1, 2, false>,
        &Porte::trancheSse2<1, 2, true>,  &Porte::trancheSse2<2, 1, false>, &Porte::trancheSse2<2, 1, true>,
        &Porte::trancheSse2<2, 2, false>, &Porte::trancheSse2<2, 2, true>,
    };
    static constexpr Passe avx[8] {
        &Porte::trancheAvx<1, 1, false>, &Porte::trancheAvx<1, 1, true>,  &Porte::trancheAvx<1, 2, false>,
        &Porte::trancheAvx<1, 2, true>,  &Porte::trancheAvx<2, 1, false>, &Porte::trancheAvx<2, 1, true>,
        &Porte::trancheAvx<2, 2, false>, &Porte::trancheAvx<2, 2, true>,
    };
    const Passe* const tranches = avecAvx ? avx : sse2;
    // The tables run through the key channels (1, 2), then the output channels (1, 2), then the
    // glide (off, on): the call's shape picks a pair of entries, and each slice the one of its
    // glide, which may end within the call.
    const int forme = (appel.nbCle - 1) * 4 + (appel.nbSorties - 1) * 2;

    for (int debut = 0; debut < nbEchantillons; debut += tailleTranche)
    {
        const int longueur = std::min (tailleTranche, nbEchantillons - debut);
        (this->*tranches[forme + (enGlissement ? 1 : 0)]) (canaux, cles, debut, longueur);

        if (releves != nullptr)
        {
            if (avecAvx)
                copierRelevesAvx (*releves, debut, longueur);
            else
                copierReleves (*releves, debut, longueur);
        }
    }

    ouvert.store (etatOuvert, std::memory_order_relaxed);
}

// One slice through the passes, in the order they run. Compiled twice: for every x86-64
// machine, and with AVX where the machine has it, where a slice without a glide also runs the
// four key filter sections at once and the output four samples at a time. Both give the same bits.
template<bool avx, int nbCle, int nbSorties, bool glissement>
inline __attribute__ ((always_inline)) void Porte::tranche (float* const* canaux, const float* const* cles, int debut,
                                                            int longueur) noexcept
{
    constexpr bool cascade = avx && ! glissement;
    if constexpr (cascade)
        cheminCleCascade<nbCle> (cles, debut, longueur);
    else
        cheminCle<nbCle, glissement> (cles, debut, longueur);
    passerAnneaux<nbCle> (longueur);
    deciderEtLisser (longueur, detecter (longueur));

    const auto posAvant = posRetard;
    for (int i = 0; i < nbSorties; ++i)
    {
        posRetard = posAvant;
        if constexpr (cascade)
            sortirAvx (canaux[i], retards[i], i, debut, longueur);
        else
            sortir<glissement> (canaux[i], retards[i], i, debut, longueur);
    }
}

template<int nbCle, int nbSorties, bool glissement>
void Porte::trancheSse2 (float* const* canaux, const float* const* cles, int debut, int longueur) noexcept
{
    tranche<false, nbCle, nbSorties, glissement> (canaux, cles, debut, longueur);
}

template<int nbCle, int nbSorties, bool glissement>
PORTE_AVX void Porte::trancheAvx (float* const* canaux, const float* const* cles, int debut, int longueur) noexcept
{
    tranche<true, nbCle, nbSorties, glissement> (canaux, cles, debut, longueur);
}
