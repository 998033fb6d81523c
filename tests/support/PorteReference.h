#pragma once

#include "processor/EtatPorte.h"
#include "processor/Porte.h"
#include "processor/Reglages.h"

/** The gate engine's passes transcribed literally, one sample and one channel at a time, with
    no regard for speed, on the engine's own state, setup and rules. Tests check that the
    optimised Porte gives exactly its samples. Same interface and state as Porte. */
class PorteReference : public EtatPorte
{
public:
    using Releves = Porte::Releves;

    PorteReference() = default;

    /** Prepares for a sample rate in Hz (48000 when not positive and finite) and clears all
        running state. Allocates: call it outside the audio callback. */
    void preparer (double frequence);

    /** Processes nbEchantillons samples of the first min (nbCanaux, 2) channels in place.
        canauxCle holds nbCanauxCle sidechain channels or is null; releves may be null.
        Does nothing before preparer, without samples or with a missing channel pointer.
        No allocation, no lock. */
    void traiter (float* const* canaux, int nbCanaux, int nbEchantillons, const Reglages& reglages,
                  const float* const* canauxCle, int nbCanauxCle, const Releves* releves) noexcept;

private:
    template<int nbCle, int nbSorties>
    void boucle (float* const* sorties, const float* const* cles, int nbEchantillons, const Releves& releves) noexcept;
};
