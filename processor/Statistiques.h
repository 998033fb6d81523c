#pragma once

#include <atomic>

/** Adds x to a by a compare-exchange loop; returns the new value. */
double ajouterAtomique (std::atomic<double>& a, double x) noexcept;

/** Raises a to x when x is greater, by a compare-exchange loop. */
void maxAtomique (std::atomic<float>& a, float x) noexcept;

/** A linear level in dB for the measurement messages: -150 when not above 0 (NaN included),
    never below -150. */
double niveauDb (float niveau) noexcept;
