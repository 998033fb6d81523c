#pragma once

#include <emmintrin.h>

#include <cstring>

/** Two doubles processed side by side (SSE2, present on every x86-64 machine): the engine's two
    key channels. Each lane gives exactly what the same scalar operation would give. */
struct Paire
{
    __m128d v;

    static Paire de (double a, double b) noexcept { return { _mm_set_pd (b, a) }; }
    static Paire partout (double x) noexcept { return { _mm_set1_pd (x) }; }

    /** Two floats widened to double. */
    static Paire deFloats (__m128 deux) noexcept { return { _mm_cvtps_pd (deux) }; }
    static Paire deFloats (const float* a, const float* b) noexcept { return deFloats (floats (a, b)); }
    static Paire deFloat (const float* a) noexcept { return deFloats (_mm_load_ss (a)); }

    /** *a and *b in the first two floats of a register. */
    static __m128 floats (const float* a, const float* b) noexcept
    {
        return _mm_unpacklo_ps (_mm_load_ss (a), _mm_load_ss (b));
    }

    double premier() const noexcept { return _mm_cvtsd_f64 (v); }
    double second() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    /** Both lanes narrowed to float; lane 0 in the first float. */
    __m128 enFloats() const noexcept { return _mm_cvtpd_ps (v); }

    /** Stores the first float at a and the second at b. */
    static void ranger (__m128 deux, float* a, float* b) noexcept
    {
        _mm_store_ss (a, deux);
        _mm_store_ss (b, _mm_shuffle_ps (deux, deux, 1));
    }

    friend Paire operator+ (Paire a, Paire b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend Paire operator- (Paire a, Paire b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend Paire operator* (Paire a, Paire b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }

    friend Paire abs (Paire a) noexcept { return { _mm_andnot_pd (_mm_set1_pd (-0.0), a.v) }; }
    friend Paire min (Paire a, Paire b) noexcept { return { _mm_min_pd (a.v, b.v) }; }

    /** Lane masks: all bits set where the comparison holds (false for NaN). */
    friend Paire inferieur (Paire a, Paire b) noexcept { return { _mm_cmplt_pd (a.v, b.v) }; }
    /** All bits set where a < b does not hold (true for NaN). */
    friend Paire pasInferieur (Paire a, Paire b) noexcept { return { _mm_cmpnlt_pd (a.v, b.v) }; }
    friend Paire superieurOuEgal (Paire a, Paire b) noexcept { return { _mm_cmpge_pd (a.v, b.v) }; }

    /** a where the mask is set, 0 elsewhere. */
    friend Paire garder (Paire a, Paire masque) noexcept { return { _mm_and_pd (a.v, masque.v) }; }
    friend Paire et (Paire a, Paire b) noexcept { return { _mm_and_pd (a.v, b.v) }; }
    /** a where the mask is set, b elsewhere. */
    friend Paire choisir (Paire masque, Paire a, Paire b) noexcept
    {
        return { _mm_or_pd (_mm_and_pd (masque.v, a.v), _mm_andnot_pd (masque.v, b.v)) };
    }
    /** True when the mask is set in both lanes. */
    friend bool partoutVrai (Paire masque) noexcept { return _mm_movemask_pd (masque.v) == 3; }

    /** Two consecutive floats loaded or stored at once (memcpy: they need not be 8-byte aligned). */
    static __m128 deuxFloats (const float* p) noexcept
    {
        double d;
        std::memcpy (&d, p, sizeof d);
        return _mm_castpd_ps (_mm_set_sd (d));
    }
    static void rangerDeuxFloats (float* p, __m128 deux) noexcept
    {
        const double d = _mm_cvtsd_f64 (_mm_castps_pd (deux));
        std::memcpy (p, &d, sizeof d);
    }
    static Paire charger (const double* p) noexcept { return { _mm_loadu_pd (p) }; }
};
