#pragma once

// Pass 4, the decision and the gain: the state machine with hold and hysteresis, and the
// two gain stages, sample by sample, from the detector's level.
// Reads tampon.niveau; writes tampon.gain (the applied gain) and tampon.ouvert.
// Part of Porte.cpp, which alone includes it: the passes are inlined into each slice.

#include "Porte.h"
#include "ReglesPorte.h"

#include <algorithm>
#include <limits>

// The state machine and the two gain stages over the slice, given its lowest and highest levels.
inline __attribute__ ((always_inline)) void Porte::deciderEtLisser (int longueur, Etendue etendue) noexcept
{
    const auto ouverture = seuilOuverture, fermeture = seuilFermeture, sol = plancher, pente = exposant;
    const auto franche = porteFranche;
    const auto cAttaque = coefAttaque, cRelache = coefRelache;
    const auto maintienPlein = echantillonsMaintien;

    auto g1 = gain1, g2 = gain2;
    auto ouvertMachine = etatOuvert;
    auto maintienRestant = compteMaintien;
    const auto [plusBas, plusHaut] = etendue;

    // The target both stages have settled on, if they have: then they would not move.
    auto cibleAtteinte = (g1 == g2) ? g1 : std::numeric_limits<double>::quiet_NaN();

    // The two gain stages toward this sample's target.
    const auto lisser = [&] (double cible) {
        if (cible == cibleAtteinte)
            return;
        reglesPorte::avancerGains (g1, g2, cible, cAttaque, cRelache);
        cibleAtteinte = (g1 == cible && g2 == g1) ? cible : std::numeric_limits<double>::quiet_NaN();
    };

    // A slice where the state machine cannot move: open with every level at or above the open
    // threshold (each reloads the hold), or closed as a hard gate with every level below it.
    // The target is the same at every sample, and once both stages have settled on it the
    // gain stays.
    gainUnite = false;
    if ((ouvertMachine && plusBas >= ouverture) || (! ouvertMachine && franche && plusHaut < ouverture))
    {
        const auto cible = ouvertMachine ? 1.0 : sol;
        if (ouvertMachine)
            maintienRestant = maintienPlein;
        const auto c1 = cible > g1 ? cAttaque : cRelache;
        // Both stages on the target means they stay: a step of 0 keeps each where it is.
        int j = 0;
        for (; j < longueur && (g1 != cible || g2 != cible); ++j)
        {
            // Toward a fixed target the first stage never passes it by more than a rounding,
            // which the snap takes back: its coefficient stays that of the first sample.
            reglesPorte::avancerGains (g1, g2, cible, c1, cAttaque, cRelache);
            tampon.gain[j] = g2;
        }
        std::fill (tampon.gain + j, tampon.gain + longueur, g2);
        std::fill_n (tampon.ouvert, longueur, ouvertMachine ? 1.0f : 0.0f);
        gainUnite = ouvertMachine && j == 0;
    }
    else
    {
        for (int j = 0; j < longueur; ++j)
        {
            const auto niveau = tampon.niveau[j];
            reglesPorte::decider (ouvertMachine, maintienRestant, niveau, ouverture, fermeture, maintienPlein);
            lisser (reglesPorte::cibleGain (ouvertMachine, niveau, ouverture, pente, sol, franche));

            tampon.gain[j] = g2;
            tampon.ouvert[j] = ouvertMachine ? 1.0f : 0.0f;
        }
    }

    gain1 = g1;
    gain2 = g2;
    etatOuvert = ouvertMachine;
    compteMaintien = maintienRestant;
}
