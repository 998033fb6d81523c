#pragma once

#include "autosetting/ClassementPiste.h"

#include <array>

namespace brivane::reseau
{
/** A track's measurement as the level model reads it; levels in dB, -200 for none. */
struct MesurePiste
{
    static constexpr int nbBandes = 6;

    bool valide = false; // the measurement exists
    double sonie = -200.0;
    double crete = -200.0;
    bool bandesValides = false;                                                             // the band levels exist
    std::array<double, nbBandes> bandes { -200.0, -200.0, -200.0, -200.0, -200.0, -200.0 }; // lowest band first
};

/** One track of a mix as the level model sees it. */
struct FichePiste
{
    // The category codes the model acts on are those of CategoriePiste. A bus carries other
    // tracks' sound: left out of the peak estimate, and of the loudness unless chosen. A kick
    // is not held under the peak ceiling.
    static constexpr int categorieHorsMix = (int) CategoriePiste::bus;
    static constexpr int categorieSansPlafond = (int) CategoriePiste::kick;

    MesurePiste mesure;
    int categorie = (int) CategoriePiste::autre;
    double gainMin = 0.0; // dB; the model never moves a track nobody gave room
    double gainMax = 0.0; // dB
};

static_assert (FichePiste::categorieHorsMix == 12 && FichePiste::categorieSansPlafond == 0,
               "the leader's category codes");
} // namespace brivane::reseau
