#pragma once

#include "Voies.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

/** The gate engine's rules, each written once. The SSE2 and AVX slices, their one-sample
    remainders and the tests' literal reference all compute with these, on one sample (double
    or float) or on several side by side (Paire, QuatreFloats, Quatuor); resumerEtats and
    joindre, which only the slices' bounds test uses, take lanes only. Not here: the Peak
    window (the largest input over the last W samples), which the engine walks per sample or
    per slice (PorteDetecteur.h) and the reference its own way, and the shortcuts over whole
    slices (a gate that cannot move, a gain of exactly 1, the key alone), which give what these
    rules give there. */
namespace reglesPorte
{
// Input and key samples are kept only with a magnitude in [entreeMin, entreeMax).
constexpr double entreeMin = 1.0e-30;
constexpr double entreeMax = 1.0e6;
// A filter state at etatMax or above resets its section; one below etatMin flushes to 0.
constexpr double etatMax = 1.0e15;
constexpr double etatMin = 1.0e-25;
// Filtered key values and the mean square below these flush to 0: no denormals build up.
constexpr double cleMin = 1.0e-30;
constexpr double moyenneMin = 1.0e-30;
// A gain stage this close to what it follows lands on it.
constexpr double ecartGain = 1.0e-9;
// Toward a target of 0, both stages below this become exactly 0.
constexpr double gainNegligeable = 1.0e-6;

/** The state machine's step on a sample's level: open from the open threshold on; once open,
    the hold reloads while the level stays at or above the close threshold, and the gate closes
    when the hold has run out. */
inline __attribute__ ((always_inline)) void decider (bool& ouvert, std::int64_t& maintien, double niveau,
                                                     double ouverture, double fermeture,
                                                     std::int64_t maintienPlein) noexcept
{
    if (niveau >= ouverture)
    {
        ouvert = true;
        maintien = maintienPlein;
    }
    else if (ouvert)
    {
        if (niveau >= fermeture)
            maintien = maintienPlein;
        else if (maintien > 0)
            --maintien;
        else
            ouvert = false;
    }
}

/** The gain the stages move toward: 1 while open; closed, the floor for a hard gate, otherwise
    (level / open threshold) to the power `pente`, never below the floor. */
inline __attribute__ ((always_inline)) double cibleGain (bool ouvert, double niveau, double ouverture, double pente,
                                                         double sol, bool franche) noexcept
{
    if (ouvert)
        return 1.0;
    if (franche)
        return sol;
    const auto rapport = niveau / ouverture;
    const auto e = rapport > 0.0 ? std::pow (rapport, pente) : 0.0;
    return std::max (e, sol);
}

/** The two gain stages' step toward the target, the first with the coefficient c1: each lands
    on what it follows within ecartGain, and toward 0 both end at exactly 0. */
inline __attribute__ ((always_inline)) void avancerGains (double& g1, double& g2, double cible, double c1,
                                                          double coefAttaque, double coefRelache) noexcept
{
    g1 = g1 + (cible - g1) * c1;
    if (std::fabs (cible - g1) < ecartGain)
        g1 = cible;
    g2 = g2 + (g1 - g2) * (g1 > g2 ? coefAttaque : coefRelache);
    if (std::fabs (g1 - g2) < ecartGain)
        g2 = g1;
    if (cible <= 0.0 && g1 < gainNegligeable && g2 < gainNegligeable)
        g1 = g2 = 0.0;
}

/** The same, each stage's coefficient that of the direction it moves in. */
inline __attribute__ ((always_inline)) void avancerGains (double& g1, double& g2, double cible, double coefAttaque,
                                                          double coefRelache) noexcept
{
    avancerGains (g1, g2, cible, cible > g1 ? coefAttaque : coefRelache, coefAttaque, coefRelache);
}

/** The RMS detector's step toward a sample's square: m - (m - carre) c, which is m + (carre - m) c
    to the bit, reads the square in the subtraction only. */
inline __attribute__ ((always_inline)) double avancerMoyenne (double moyenne, double carre, double coef) noexcept
{
    return moyenne - (moyenne - carre) * coef;
}

inline __attribute__ ((always_inline)) double plancherMoyenne (double moyenne) noexcept
{
    return moyenne < moyenneMin ? 0.0 : moyenne;
}

// The rules on lanes, once for every x86-64 machine and once compiled for AVX (reglesPorte::avx),
// which alone takes Quatuor. Twice, because the SSE2 slices cannot inline a rule built for AVX,
// and a rule built without AVX would take and return Quatuor's 256-bit values under another ABI
// than the AVX functions it serves.
#define PORTE_REGLE inline __attribute__ ((always_inline))
#include "ReglesPorteVoies.h"
#undef PORTE_REGLE

namespace avx
{
#define PORTE_REGLE PORTE_AVX inline __attribute__ ((always_inline))
#include "ReglesPorteVoies.h"
#undef PORTE_REGLE
} // namespace avx
} // namespace reglesPorte
