/*
 * Lock-free accumulation and running maximum on atomics by compare-exchange retries, plus a
 * linear-to-dB conversion clamped at -150 dB.
 */
#include "Statistiques.h"

#include <algorithm>
#include <cmath>

double ajouterAtomique (std::atomic<double>& a, double x) noexcept
{
    auto ancien = a.load();
    // On failure, compare_exchange_weak reloads the current value into ancien, so the sum is
    // recomputed from fresh data.
    while (! a.compare_exchange_weak (ancien, ancien + x))
        ;
    return ancien + x;
}

void maxAtomique (std::atomic<float>& a, float x) noexcept
{
    auto ancien = a.load();
    while (x > ancien && ! a.compare_exchange_weak (ancien, x))
        ;
}

double niveauDb (float niveau) noexcept
{
    if (! (niveau > 0.0f))
        return -150.0;

    // A level of 1e-10 gives -200 dB and is raised to -150.
    return std::max (static_cast<double> (20.0f * std::log10 (niveau)), -150.0); // single precision
}
