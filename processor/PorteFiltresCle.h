#pragma once

// Pass 1, the key filters: the key samples of the slice through the input guard and the
// four filter sections (high-pass A and B, low-pass A and B) of each key channel.
// Reads the key channels; writes tampon.cleFiltree (the ring form, per key channel) and, in the
// AVX form, uses tampon.cleParEchantillon for the samples in flight.
// Part of Porte.cpp, which alone includes it: the passes are inlined into each slice.

#include "Paire.h"
#include "Porte.h"
#include "ReglesPorte.h"
#include "Voies.h"

#include <algorithm>

namespace
{
// A section's coefficients and states, for both key channels side by side.
struct CoefsSection
{
    Paire a1, a2, a3;
};

struct EtatSection
{
    Paire s1, s2;
};

// One section of the trapezoidal state-variable filter, for both key channels at once.
// Returns the low-pass output and leaves the band-pass one in bp; the first section of the
// cascade starts the summary of the states for the bounds test, the others add to it.
template<bool premiere>
inline Paire section (const CoefsSection& c, EtatSection& etat, Paire x, Paire& bp,
                      reglesPorte::ResumeEtats<Paire>& resume) noexcept
{
    const auto pas = reglesPorte::section (x, etat.s1, etat.s2, c.a1, c.a2, c.a3);
    etat.s1 = pas.s1;
    etat.s2 = pas.s2;
    bp = pas.bp;

    const auto ici = reglesPorte::resumerEtats (pas.s1, pas.s2);
    if constexpr (premiere)
        resume = ici;
    else
        resume = reglesPorte::joindre (resume, ici);
    return pas.lp;
}

// Only needed in the rare samples where some state left the bounds.
inline void borner (EtatSection& etat) noexcept { reglesPorte::bornerEtats (etat.s1, etat.s2); }
} // namespace

inline void Porte::rangerFiltre (int j, __m128 filtre) noexcept
{
    _mm_store_ss (tampon.cleFiltree[0] + j, filtre);
    _mm_store_ss (tampon.cleFiltree[1] + j, _mm_shuffle_ps (filtre, filtre, 1));
}

// The key through the four filter sections, one sample after the other; while gliding, the
// glided values move at every sample and go to tampon.mix, tampon.ecoute and tampon.gainSortie.
template<int nbCle, bool glissement>
inline __attribute__ ((always_inline)) void Porte::cheminCle (const float* const* cles, int debut,
                                                              int longueur) noexcept
{
    // With one key channel both lanes carry channel 0, so the second lane never strays.
    constexpr int second = nbCle > 1 ? 1 : 0;
    const auto charger = [this] (int s) {
        return EtatSection { Paire::de (etats[s][0][0], etats[s][second][0]),
                             Paire::de (etats[s][0][1], etats[s][second][1]) };
    };
    auto hpA = charger (0), hpB = charger (1), lpA = charger (2), lpB = charger (3);

    CoefsSection coefs[4];
    Paire kA, kB;
    const auto lireCoefs = [&] {
        for (int s = 0; s < 4; ++s)
            coefs[s] = { Paire::partout (sections[s].a1), Paire::partout (sections[s].a2),
                         Paire::partout (sections[s].a3) };
        kA = Paire::partout (sections[0].amortissement);
        kB = Paire::partout (sections[1].amortissement);
    };
    lireCoefs();

    const float* const cle0 = cles[0] + debut;
    const float* const cle1 = cles[second] + debut;

    for (int j = 0; j < longueur; ++j)
    {
        if constexpr (glissement)
        {
            if (enGlissement)
            {
                glisser();
                lireCoefs();
            }
            tampon.mix[j] = courants.mix;
            tampon.ecoute[j] = courants.ecoute;
            tampon.gainSortie[j] = gainSortie;
        }

        auto x = reglesPorte::garderEntree (Paire::deFloats (cle0 + j, cle1 + j));

        Paire bp;
        reglesPorte::ResumeEtats<Paire> resume; // of the four sections' new states
        auto lp = section<true> (coefs[0], hpA, x, bp, resume);
        x = reglesPorte::passeHaut (x, kA, bp, lp);
        lp = section<false> (coefs[1], hpB, x, bp, resume);
        x = reglesPorte::passeHaut (x, kB, bp, lp);
        x = section<false> (coefs[2], lpA, x, bp, resume);
        x = section<false> (coefs[3], lpB, x, bp, resume);

        // The output of this sample is already made; the rules only act on the states kept.
        if (! reglesPorte::etatsDansBornes (resume))
        {
            borner (hpA);
            borner (hpB);
            borner (lpA);
            borner (lpB);
        }

        rangerFiltre (j, reglesPorte::versAnneau (x));
    }

    // With one key channel, the second channel's filter states stay as they were.
    const auto ranger = [this] (int s, const EtatSection& e) {
        etats[s][0][0] = e.s1.premier();
        etats[s][0][1] = e.s2.premier();
        if constexpr (nbCle > 1)
        {
            etats[s][1][0] = e.s1.second();
            etats[s][1][1] = e.s2.second();
        }
    };
    ranger (0, hpA);
    ranger (1, hpB);
    ranger (2, lpA);
    ranger (3, lpB);
}

namespace
{
// The four sections of the key path in flight at once: each step takes a new key sample into
// high-pass A while high-pass B, low-pass A and low-pass B take the three samples before it.
// Every lane does the operations of the one-section code in the same order, so the numbers
// are the same. At step t, with k0 and k1 the two key channels:
//
//                lane 0      lane 1      lane 2      lane 3
//   high pair    HP A k0     HP A k1     HP B k0     HP B k1     sample t, t - 1
//   low pair     LP A k0     LP A k1     LP B k0     LP B k1     sample t - 2, t - 3
//
// Each section takes what the one before it gave at step t - 1 (HP A takes the key sample);
// LP B's lanes give the filtered key of sample t - 3.
struct Cascade
{
    Quatuor hs1, hs2, ls1, ls2;
    Quatuor ha1, ha2, ha3, hk, la1, la2, la3;
    Quatuor sortieH, sortieL; // the last step's outputs

    // One step. At the edges of a slice only the lanes set in actifsH and actifsL have a
    // sample: the others keep their states. Returns low-pass B's output pair.
    template<bool bord>
    PORTE_AVX __attribute__ ((always_inline)) __m128d pas (__m128d entree, __m256d actifsH, __m256d actifsL) noexcept
    {
        namespace regles = reglesPorte::avx;
        const Quatuor xh { _mm256_insertf128_pd (_mm256_castpd128_pd256 (entree), _mm256_castpd256_pd128 (sortieH.v),
                                                 1) };
        const Quatuor xl { _mm256_permute2f128_pd (sortieH.v, sortieL.v, 0x21) };

        auto h = regles::section (xh, hs1, hs2, ha1, ha2, ha3);
        auto l = regles::section (xl, ls1, ls2, la1, la2, la3);
        sortieH = regles::passeHaut (xh, hk, h.bp, h.lp);
        sortieL = l.lp;

        if constexpr (bord)
        {
            h.s1.v = _mm256_blendv_pd (hs1.v, h.s1.v, actifsH);
            h.s2.v = _mm256_blendv_pd (hs2.v, h.s2.v, actifsH);
            l.s1.v = _mm256_blendv_pd (ls1.v, l.s1.v, actifsL);
            l.s2.v = _mm256_blendv_pd (ls2.v, l.s2.v, actifsL);
        }

        // The exact rules run only when some state left the bounds. They change nothing on
        // states that already obeyed them, such as those of lanes without a sample.
        if (! regles::etatsDansBornes (
                regles::joindre (regles::resumerEtats (h.s1, h.s2), regles::resumerEtats (l.s1, l.s2))))
        {
            regles::bornerEtats (h.s1, h.s2);
            regles::bornerEtats (l.s1, l.s2);
        }
        hs1 = h.s1;
        hs2 = h.s2;
        ls1 = l.s1;
        ls2 = l.s2;
        return _mm256_extractf128_pd (sortieL.v, 1);
    }
};

// All bits set in the lanes of the sections (first and second of the pair) that have a sample
// at step t of a slice of `longueur` samples.
PORTE_AVX __attribute__ ((always_inline)) inline __m256d actifs (int t, int premiere, int longueur) noexcept
{
    const auto dans = [longueur] (int j) { return j >= 0 && j < longueur ? -1LL : 0LL; };
    const auto a = dans (t - premiere), b = dans (t - premiere - 1);
    return _mm256_castsi256_pd (_mm256_setr_epi64x (a, a, b, b));
}
} // namespace

// The same without a glide, where the machine has AVX: the four sections in flight at once.
// Called once per slice rather than forced inline: the one slice sequence that both paths
// share is compiled without AVX before it is inlined into the AVX slice.
template<int nbCle>
PORTE_AVX inline void Porte::cheminCleCascade (const float* const* cles, int debut, int longueur) noexcept
{
    constexpr int second = nbCle > 1 ? 1 : 0;
    // Lane values in memory first: lambdas do not take the AVX target.
    alignas (32) double v[11][4];
    const auto quatre = [&v] (int i, double a, double b, double c, double d) {
        v[i][0] = a;
        v[i][1] = b;
        v[i][2] = c;
        v[i][3] = d;
    };
    for (int k = 0; k < 2; ++k)
        for (int a = 0; a < 4; a += 2)
            quatre (a + k, etats[a][0][k], etats[a][second][k], etats[a + 1][0][k], etats[a + 1][second][k]);
    const auto coefs = [&] (int i, int a, double Section::*c) {
        quatre (i, sections[a].*c, sections[a].*c, sections[a + 1].*c, sections[a + 1].*c);
    };
    coefs (4, 0, &Section::a1);
    coefs (5, 0, &Section::a2);
    coefs (6, 0, &Section::a3);
    coefs (7, 0, &Section::amortissement);
    coefs (8, 2, &Section::a1);
    coefs (9, 2, &Section::a2);
    coefs (10, 2, &Section::a3);
    Cascade c;
    c.hs1.v = _mm256_load_pd (v[0]);
    c.ls1.v = _mm256_load_pd (v[2]);
    c.hs2.v = _mm256_load_pd (v[1]);
    c.ls2.v = _mm256_load_pd (v[3]);
    c.ha1.v = _mm256_load_pd (v[4]);
    c.ha2.v = _mm256_load_pd (v[5]);
    c.ha3.v = _mm256_load_pd (v[6]);
    c.hk.v = _mm256_load_pd (v[7]);
    c.la1.v = _mm256_load_pd (v[8]);
    c.la2.v = _mm256_load_pd (v[9]);
    c.la3.v = _mm256_load_pd (v[10]);
    c.sortieH.v = c.sortieL.v = _mm256_setzero_pd();

    // The key samples first, widened and kept or zeroed by the input guard, two samples at a time.
    const float* const cle0 = cles[0] + debut;
    const float* const cle1 = cles[second] + debut;
    int j = 0;
    for (; j + 4 <= longueur; j += 4)
    {
        const auto a = _mm_loadu_ps (cle0 + j), b = _mm_loadu_ps (cle1 + j);
        for (int moitie = 0; moitie < 2; ++moitie)
        {
            const Quatuor x { _mm256_cvtps_pd (moitie == 0 ? _mm_unpacklo_ps (a, b) : _mm_unpackhi_ps (a, b)) };
            _mm256_store_pd (tampon.cleParEchantillon[j + 2 * moitie], reglesPorte::avx::garderEntree (x).v);
        }
    }
    for (; j < longueur; ++j)
    {
        _mm_store_pd (tampon.cleParEchantillon[j], reglesPorte::garderEntree (Paire::deFloats (cle0 + j, cle1 + j)).v);
    }
    const auto entree = [this] (int t) { return _mm_load_pd (tampon.cleParEchantillon[t]); };

    // Three steps fill the cascade and three more empty it.
    int t = 0;
    for (; t < std::min (3, longueur); ++t)
        c.pas<true> (entree (t), actifs (t, 0, longueur), actifs (t, 2, longueur));
    for (; t < longueur; ++t)
        _mm_store_pd (tampon.cleParEchantillon[t - 3], c.pas<false> (entree (t), c.sortieH.v, c.sortieH.v));
    for (; t < longueur + 3; ++t)
    {
        const auto x = c.pas<true> (t < longueur ? entree (t) : _mm_setzero_pd(), actifs (t, 0, longueur),
                                    actifs (t, 2, longueur));
        if (t >= 3)
            _mm_store_pd (tampon.cleParEchantillon[t - 3], x);
    }

    // The filtered key, in the place of the key samples already taken, goes to the rings'
    // form (flushed and narrowed), one array per key channel.
    j = 0;
    for (; j + 4 <= longueur; j += 4)
    {
        __m128 f[2];
        for (int moitie = 0; moitie < 2; ++moitie)
        {
            f[moitie] =
                reglesPorte::avx::versAnneau (Quatuor { _mm256_load_pd (tampon.cleParEchantillon[j + 2 * moitie]) });
        }
        _mm_storeu_ps (tampon.cleFiltree[0] + j, _mm_shuffle_ps (f[0], f[1], _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (tampon.cleFiltree[1] + j, _mm_shuffle_ps (f[0], f[1], _MM_SHUFFLE (3, 1, 3, 1)));
    }
    for (; j < longueur; ++j)
        rangerFiltre (j, reglesPorte::versAnneau (Paire { _mm_load_pd (tampon.cleParEchantillon[j]) }));

    // With one key channel, the second channel's filter states stay as they were.
    _mm256_store_pd (v[0], c.hs1.v);
    _mm256_store_pd (v[1], c.hs2.v);
    _mm256_store_pd (v[2], c.ls1.v);
    _mm256_store_pd (v[3], c.ls2.v);
    for (int k = 0; k < 2; ++k)
        for (int a = 0; a < 4; a += 2)
            for (int canal = 0; canal < nbCle; ++canal)
            {
                etats[a][canal][k] = v[a + k][canal];
                etats[a + 1][canal][k] = v[a + k][2 + canal];
            }
}
