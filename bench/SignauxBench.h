#pragma once

#include <cstddef>
#include <vector>

/** Deterministic test material for the benchmarks. */
namespace signaux
{
/** Noise in [-amplitude, amplitude] from a fixed seed. */
inline std::vector<float> bruit (int n, float amplitude, unsigned graine)
{
    std::vector<float> s (static_cast<std::size_t> (n));
    auto etat = graine;
    for (auto& v : s)
    {
        etat = etat * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float> (etat >> 8) / 8388608.0f - 1.0f);
    }
    return s;
}
} // namespace signaux
