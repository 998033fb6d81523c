#pragma once

#include <juce_core/juce_core.h>

// Numbers as the window shows them: decimal comma, minus sign U+2212.
namespace brivane::theme
{
/** With decimales ≥ 1, fixed-point with that many decimals; with 0, at most six significant
    digits and no trailing zeros. */
juce::String formaterNombre (double x, int decimales);

/** One decimal, halves away from zero, "+" or "−" in front, no sign at zero. */
juce::String formaterSigne (double x);

juce::String formaterDb (double x);
juce::String formaterRatio (double x);
juce::String formaterTemps (double x);
juce::String formaterFrequence (double x);
} // namespace brivane::theme
