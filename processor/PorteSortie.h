#pragma once

// Pass 5, the output: the delayed input with the gate's gain, the mix, the output gain and
// the key listen, then the slice's per-sample outputs for the caller.
// Reads tampon.gain, tampon.cleRetardee, while gliding tampon.mix, tampon.ecoute and
// tampon.gainSortie, and for the per-sample outputs tampon.niveauCle, tampon.ouvert and
// tampon.niveau; writes the main channels in place and the delay lines.
// Part of Porte.cpp, which alone includes it: the passes are inlined into each slice.

#include "Paire.h"
#include "Porte.h"
#include "ReglesPorte.h"
#include "Voies.h"

#include <algorithm>
#include <vector>

namespace
{
// Four input samples as the engine takes them, tested in single precision.
inline __m128 assainir (__m128 x) noexcept { return reglesPorte::garderEntree (QuatreFloats { x }).v; }
} // namespace

// One channel: the delayed input with the gate, the mix and the output gain, or
// the listened key; two samples at a time where the delay line runs on without wrapping.
// Leaves posRetard after the slice.
template<bool glisse>
inline __attribute__ ((always_inline)) void Porte::sortir (float* canal, std::vector<float>& ligne, int voie, int debut,
                                                           int longueur) noexcept
{
    const auto l = latence.load (std::memory_order_relaxed);
    float* const echantillons = canal + debut;
    float* const retard = ligne.data();
    const auto mixFixe = courants.mix, ecouteFixe = courants.ecoute, gainFixe = gainSortie;

    const auto deux = [&] (int j, float* ligneIci) {
        const auto mix = glisse ? Paire::charger (tampon.mix + j) : Paire::partout (mixFixe);
        const auto ecoute = glisse ? Paire::charger (tampon.ecoute + j) : Paire::partout (ecouteFixe);
        const auto gainS = glisse ? Paire::charger (tampon.gainSortie + j) : Paire::partout (gainFixe);

        const auto entree = assainir (Paire::deuxFloats (echantillons + j));
        const auto retardes = Paire::deFloats (Paire::deuxFloats (ligneIci));
        Paire::rangerDeuxFloats (ligneIci, entree);

        auto sortie = reglesPorte::sortieGatee (retardes, Paire::charger (tampon.gain + j), mix, gainS);
        if (glisse || reglesPorte::ecouteActive (ecouteFixe))
        {
            const auto cle = Paire::deFloats (tampon.cleRetardee[j] + voie, tampon.cleRetardee[j + 1] + voie);
            sortie = reglesPorte::ecouter (sortie, cle, ecoute);
        }
        Paire::rangerDeuxFloats (echantillons + j, sortie.enFloats());
    };

    const auto une = [&] (int j, float* ligneIci) {
        const auto mix = glisse ? tampon.mix[j] : mixFixe;
        const auto ecoute = glisse ? tampon.ecoute[j] : ecouteFixe;
        const auto gainS = glisse ? tampon.gainSortie[j] : gainFixe;

        const auto entree = assainir (_mm_load_ss (echantillons + j));
        const auto retarde = static_cast<double> (*ligneIci);
        _mm_store_ss (ligneIci, entree);

        auto sortie = reglesPorte::sortieGatee (retarde, tampon.gain[j], mix, gainS);
        if (reglesPorte::ecouteActive (ecoute))
            sortie = reglesPorte::ecouter (sortie, static_cast<double> (tampon.cleRetardee[j][voie]), ecoute);
        echantillons[j] = static_cast<float> (sortie);
    };

    auto pos = posRetard;
    for (int j = 0; j < longueur;)
    {
        const int suite = std::min (longueur - j, l - pos);
        const int fin = j + suite;
        for (; j + 1 < fin; j += 2, pos += 2)
            deux (j, retard + pos);
        if (j < fin)
            une (j++, retard + pos++);
        if (pos == l)
            pos = 0;
    }
    posRetard = pos;
}

// The same without a glide where the machine has AVX: four samples at a time, each lane doing
// what the one-sample code does.
PORTE_AVX void Porte::sortirAvx (float* canal, std::vector<float>& ligne, int voie, int debut, int longueur) noexcept
{
    const auto l = latence.load (std::memory_order_relaxed);
    float* const echantillons = canal + debut;
    float* const retard = ligne.data();
    const auto mix = courants.mix, ecoute = courants.ecoute, gainS = gainSortie;
    const auto mix4 = Quatuor::partout (mix), gainS4 = Quatuor::partout (gainS);
    namespace regles = reglesPorte::avx;

    // A gain of exactly 1 everywhere, an output gain of 1 and no listening: whatever the mix,
    // each output is its delayed input, widened and narrowed back.
    const bool direct = gainUnite && gainS == 1.0 && ! regles::ecouteActive (ecoute);

    auto pos = posRetard;
    for (int j = 0; j < longueur;)
    {
        const int fin = j + std::min (longueur - j, l - pos);
        for (; direct && j + 4 <= fin; j += 4, pos += 4)
        {
            const auto entree = assainir (_mm_loadu_ps (echantillons + j));
            _mm_storeu_ps (echantillons + j, _mm_loadu_ps (retard + pos));
            _mm_storeu_ps (retard + pos, entree);
        }
        // Without listening: the gate, the mix and the output gain.
        for (; ! regles::ecouteActive (ecoute) && j + 4 <= fin; j += 4, pos += 4)
        {
            const auto entree = assainir (_mm_loadu_ps (echantillons + j));
            const Quatuor retardes { _mm256_cvtps_pd (_mm_loadu_ps (retard + pos)) };
            _mm_storeu_ps (retard + pos, entree);
            const Quatuor gain { _mm256_loadu_pd (tampon.gain + j) };
            _mm_storeu_ps (echantillons + j, regles::sortieGatee (retardes, gain, mix4, gainS4).enFloats());
        }
        for (; j + 4 <= fin; j += 4, pos += 4)
        {
            const auto entree = assainir (_mm_loadu_ps (echantillons + j));
            const Quatuor retardes { _mm256_cvtps_pd (_mm_loadu_ps (retard + pos)) };
            _mm_storeu_ps (retard + pos, entree);

            const auto a = _mm_loadu_ps (tampon.cleRetardee[j]), b = _mm_loadu_ps (tampon.cleRetardee[j + 2]);
            const Quatuor cle { _mm256_cvtps_pd (voie == 0 ? _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0))
                                                           : _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1))) };
            // The key alone needs no gated output.
            const Quatuor gain { _mm256_loadu_pd (tampon.gain + j) };
            const auto sortie = regles::cleSeule (ecoute)
                                    ? cle
                                    : regles::ecouter (regles::sortieGatee (retardes, gain, mix4, gainS4), cle, ecoute);
            _mm_storeu_ps (echantillons + j, sortie.enFloats());
        }
        for (; j < fin; ++j, ++pos)
        {
            const auto entree = assainir (_mm_load_ss (echantillons + j));
            const auto retarde = static_cast<double> (retard[pos]);
            _mm_store_ss (retard + pos, entree);

            auto sortie = regles::sortieGatee (retarde, tampon.gain[j], mix, gainS);
            if (regles::ecouteActive (ecoute))
                sortie = regles::ecouter (sortie, static_cast<double> (tampon.cleRetardee[j][voie]), ecoute);
            echantillons[j] = static_cast<float> (sortie);
        }
        if (pos == l)
            pos = 0;
    }
    posRetard = pos;
}

// The slice's per-sample outputs, narrowed to float; compiled twice like the slices.
namespace
{
template<typename T>
inline __attribute__ ((always_inline)) void copierReleve (float* vers, const T* depuis, int longueur) noexcept
{
    if (vers != nullptr)
        for (int j = 0; j < longueur; ++j)
            vers[j] = static_cast<float> (depuis[j]);
}
} // namespace

inline __attribute__ ((always_inline)) void Porte::copierRelevesIci (const Releves& r, int debut, int longueur) noexcept
{
    copierReleve (r.gain != nullptr ? r.gain + debut : nullptr, tampon.gain, longueur);
    copierReleve (r.cle != nullptr ? r.cle + debut : nullptr, tampon.niveauCle, longueur);
    copierReleve (r.ouvert != nullptr ? r.ouvert + debut : nullptr, tampon.ouvert, longueur);
    copierReleve (r.detecteur != nullptr ? r.detecteur + debut : nullptr, tampon.niveau, longueur);
}

void Porte::copierReleves (const Releves& r, int debut, int longueur) noexcept
{
    copierRelevesIci (r, debut, longueur);
}

PORTE_AVX void Porte::copierRelevesAvx (const Releves& r, int debut, int longueur) noexcept
{
    copierRelevesIci (r, debut, longueur);
}
