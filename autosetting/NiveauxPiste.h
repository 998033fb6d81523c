#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <utility>
#include <vector>

// Levels of a capture as the analysis measures them: doubles in dBFS per 10 ms frame, with -200
// standing for no level.

/** The 10 ms frame length in samples: max (1, lround (rate × 0.01)). */
int longueurTrame (double frequence) noexcept;

/** The key's peak level per frame, as the gate's detector hears it through these key filters. */
std::vector<double> niveauxTrames (const juce::AudioBuffer<float>& capture, double frequence, double hpf, double lpf);

/** The level at which the running weight first reaches q of the total, over the pairs sorted by
    level; -200 for none. */
double quantilePondere (std::vector<std::pair<double, double>> niveauxEtPoids, double q);

/** Frames (from index 3 on) at -70 dB or more, loudest of the 5 frames either side (the first of
    a plateau), and `montee` dB above the quietest of the 3 frames before. Ascending. */
std::vector<int> trouverPics (const std::vector<double>& niveaux, double montee);

/** Whether loud peaks mostly die away by 12 dB within 100 ms, as drum hits do. */
bool estBatterieAuSon (const std::vector<double>& niveaux);

/** A level in French: to 0.5 dB, decimal comma, the minus sign U+2212, then " dB". */
juce::String texteDb (double db);
