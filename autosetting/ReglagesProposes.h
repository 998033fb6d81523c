#pragma once

#include "AnalysePiste.h"

#include <functional>

/** The ratio for an expander: (|plage| + 3) / max (seuil - bruit, 3) + 1, within 2..4, to 0.1. */
double proposerRatio (double seuil, double bruit, double plage) noexcept;

/** One trial run of candidate settings over the capture: the share of the background's samples
    during which the gate was open, and the share of the useful sound's samples it turned down. */
std::pair<double, double> evaluerReglages (const juce::AudioBuffer<float>& capture, double frequence,
                                           const Reglages& candidat, const std::vector<double>& niveaux, double bruit,
                                           double utile);

/** Drums: half the median time the hits at the useful level take to fall under the closing
    level, to 5 ms, within 40..150 ms (100 ms of decay when no hit qualifies). */
double relacheDesCoups (const std::vector<double>& niveaux, double utile, double fermeture);

/** Sustained sounds: 250 ms at a gap of 25 dB or less to 150 ms at 45 dB or more, to 10 ms. */
double relacheSoutenue (double ecart) noexcept;

/** Voices: the range, -(depth to 0.5 dB), the depth following the gap within the bounds. */
double plageVoix (double ecart, double profondeurMin, double profondeurMax) noexcept;

struct RechercheSeuil
{
    double seuil = 0.0;                         // a multiple of 0.5 dB
    double ouvertBruit = 0.0, coupeUtile = 0.0; // the last measured run
    int essais = 0;
};

/** The threshold search from `depart`: at most 8 trial runs of `essayer` (a threshold to the
    background-open and useful-cut shares); raises by 2 dB while the background opens the gate on
    more than 5 % with room under utile - 6, or else lowers by 2 dB while more than 2 % of the
    useful sound is cut, never under bruit + h + 2. */
RechercheSeuil chercherSeuil (double depart, double bruit, double utile, double h,
                              const std::function<std::pair<double, double> (double)>& essayer);

/** The last step of the analysis: all 15 settings, the threshold tuned by at most 8 trial runs. */
void proposerReglages (Analyse& analyse, const juce::AudioBuffer<float>& capture, double frequence,
                       const std::vector<double>& niveaux, const OptionsAnalyse* options);
