#pragma once

#include "Paire.h"

#include <immintrin.h>

/** Compiles a function for machines with AVX; it runs only where the CPU has it. */
#define PORTE_AVX __attribute__ ((target ("avx")))

/** Four floats processed side by side (SSE): the input guard and the key magnitudes on four
    samples at once. */
struct QuatreFloats
{
    __m128 v;

    static QuatreFloats partout (double x) noexcept { return { _mm_set1_ps (static_cast<float> (x)) }; }

    friend QuatreFloats abs (QuatreFloats a) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }
    friend QuatreFloats max (QuatreFloats a, QuatreFloats b) noexcept { return { _mm_max_ps (a.v, b.v) }; }
    friend QuatreFloats superieurOuEgal (QuatreFloats a, QuatreFloats b) noexcept
    {
        return { _mm_cmpge_ps (a.v, b.v) };
    }
    friend QuatreFloats inferieur (QuatreFloats a, QuatreFloats b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }
    friend QuatreFloats et (QuatreFloats a, QuatreFloats b) noexcept { return { _mm_and_ps (a.v, b.v) }; }
    friend QuatreFloats garder (QuatreFloats a, QuatreFloats masque) noexcept { return { _mm_and_ps (a.v, masque.v) }; }
};

/** Four doubles processed side by side (AVX), with the operations of Paire. Only functions
    compiled with PORTE_AVX may use it. */
struct Quatuor
{
    __m256d v;

    PORTE_AVX static Quatuor partout (double x) noexcept { return { _mm256_set1_pd (x) }; }

    PORTE_AVX friend Quatuor operator+ (Quatuor a, Quatuor b) noexcept { return { _mm256_add_pd (a.v, b.v) }; }
    PORTE_AVX friend Quatuor operator- (Quatuor a, Quatuor b) noexcept { return { _mm256_sub_pd (a.v, b.v) }; }
    PORTE_AVX friend Quatuor operator* (Quatuor a, Quatuor b) noexcept { return { _mm256_mul_pd (a.v, b.v) }; }

    PORTE_AVX friend Quatuor abs (Quatuor a) noexcept { return { _mm256_andnot_pd (_mm256_set1_pd (-0.0), a.v) }; }
    PORTE_AVX friend Quatuor min (Quatuor a, Quatuor b) noexcept { return { _mm256_min_pd (a.v, b.v) }; }

    /** Lane masks, as Paire's. */
    PORTE_AVX friend Quatuor inferieur (Quatuor a, Quatuor b) noexcept
    {
        return { _mm256_cmp_pd (a.v, b.v, _CMP_LT_OQ) };
    }
    PORTE_AVX friend Quatuor pasInferieur (Quatuor a, Quatuor b) noexcept
    {
        return { _mm256_cmp_pd (a.v, b.v, _CMP_NLT_UQ) };
    }
    PORTE_AVX friend Quatuor superieurOuEgal (Quatuor a, Quatuor b) noexcept
    {
        return { _mm256_cmp_pd (a.v, b.v, _CMP_GE_OQ) };
    }

    PORTE_AVX friend Quatuor garder (Quatuor a, Quatuor masque) noexcept { return { _mm256_and_pd (a.v, masque.v) }; }
    PORTE_AVX friend Quatuor et (Quatuor a, Quatuor b) noexcept { return { _mm256_and_pd (a.v, b.v) }; }
    PORTE_AVX friend bool partoutVrai (Quatuor masque) noexcept { return _mm256_movemask_pd (masque.v) == 0xf; }

    /** The four lanes narrowed to float, lane 0 first. */
    PORTE_AVX __m128 enFloats() const noexcept { return _mm256_cvtpd_ps (v); }
};
