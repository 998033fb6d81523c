#pragma once

// Pass 2, the key rings: the slice's filtered key into the rings, and what the detector
// and the output read back from them.
// Reads tampon.cleFiltree; writes tampon.crete and tampon.carreMoyen (the detector's inputs,
// D samples back), tampon.cleRetardee and tampon.niveauCle (L samples back).
// Part of Porte.cpp, which alone includes it: the passes are inlined into each slice.

#include "Paire.h"
#include "Porte.h"
#include "ReglesPorte.h"
#include "Voies.h"

#include <algorithm>

// The detector reads D samples back (recul) and the output L samples back (the oldest value).
// It goes in runs where no index wraps, each read done on the side of the run's writes where it finds what the
// per-sample order gives.
template<int nbCle>
inline __attribute__ ((always_inline)) void Porte::passerAnneaux (int longueur) noexcept
{
    const auto taille = latence.load (std::memory_order_relaxed) + 1;
    const auto recul = retardDetecteur;
    float* const anneau0 = anneauxCle[0].data();
    float* const anneau1 = anneauxCle[nbCle > 1 ? 1 : 0].data();
    auto ecriture = posCle;
    auto lecture = (posCle - recul + taille) % taille;

    for (int j = 0; j < longueur;)
    {
        const auto plusAncien = ecriture + 1 == taille ? 0 : ecriture + 1;
        // The value a sample writes is read by the detector D samples later and rewritten
        // `taille` samples later: a run no longer than D reads all its detector values before
        // its writes, one no longer than taille - D after them.
        const int suite = std::min ({ longueur - j, taille - std::max (ecriture, plusAncien), taille - lecture,
                                      std::max (recul, taille - recul) });
        const bool detecteurAvant = recul >= suite;

        // Four samples at a time; a maximum of magnitudes is taken in single precision, which
        // widening to double leaves the same.
        const auto detecteur = [&] {
            int i = 0;
            for (; i + 4 <= suite; i += 4)
            {
                const QuatreFloats a { _mm_loadu_ps (anneau0 + lecture + i) },
                    b { _mm_loadu_ps (anneau1 + lecture + i) };
                const auto crete = reglesPorte::creteCle<nbCle> (a, b).v;
                _mm_storeu_pd (tampon.crete + j + i, _mm_cvtps_pd (crete));
                _mm_storeu_pd (tampon.crete + j + i + 2, _mm_cvtps_pd (_mm_movehl_ps (crete, crete)));
                for (int moitie = 0; moitie < 2; ++moitie)
                {
                    const auto da = Paire::deFloats (moitie == 0 ? a.v : _mm_movehl_ps (a.v, a.v));
                    const auto db = Paire::deFloats (moitie == 0 ? b.v : _mm_movehl_ps (b.v, b.v));
                    _mm_storeu_pd (tampon.carreMoyen + j + i + 2 * moitie, reglesPorte::carreMoyen<nbCle> (da, db).v);
                }
            }
            for (; i < suite; ++i)
            {
                const auto a = static_cast<double> (anneau0[lecture + i]),
                           b = static_cast<double> (anneau1[lecture + i]);
                tampon.crete[j + i] = reglesPorte::creteCle<nbCle> (a, b);
                tampon.carreMoyen[j + i] = reglesPorte::carreMoyen<nbCle> (a, b);
            }
        };

        if (detecteurAvant)
            detecteur();
        // The key L samples back is the oldest in the ring: it goes before this run's writes.
        int i = 0;
        for (; i + 4 <= suite; i += 4)
        {
            const auto a = _mm_loadu_ps (anneau0 + plusAncien + i), b = _mm_loadu_ps (anneau1 + plusAncien + i);
            _mm_storeu_ps (tampon.cleRetardee[j + i], _mm_unpacklo_ps (a, b));
            _mm_storeu_ps (tampon.cleRetardee[j + i + 2], _mm_unpackhi_ps (a, b));
            _mm_storeu_ps (tampon.niveauCle + j + i,
                           reglesPorte::creteCle<nbCle> (QuatreFloats { a }, QuatreFloats { b }).v);
        }
        for (; i < suite; ++i)
        {
            const auto a = anneau0[plusAncien + i], b = anneau1[plusAncien + i];
            tampon.cleRetardee[j + i][0] = a;
            tampon.cleRetardee[j + i][1] = b;
            tampon.niveauCle[j + i] = reglesPorte::creteCle<nbCle> (a, b);
        }
        std::copy_n (tampon.cleFiltree[0] + j, suite, anneau0 + ecriture);
        if constexpr (nbCle > 1)
            std::copy_n (tampon.cleFiltree[1] + j, suite, anneau1 + ecriture);
        if (! detecteurAvant)
            detecteur();

        j += suite;
        ecriture = ecriture + suite == taille ? 0 : ecriture + suite;
        lecture = lecture + suite == taille ? 0 : lecture + suite;
    }
    posCle = ecriture;
}
