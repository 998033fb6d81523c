#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace brivane::reseau
{
/** The one-line JSON text of a value, as the leader reads it: ", " and ": " separators, members
    in insertion order, every character from 0x20 up as plain UTF-8 (only the quote, the
    backslash and control characters escaped), real numbers with at most 15 decimals and no
    trailing zeros (a whole value keeps one decimal, -32.0; 1e6 and up or 1e-5 and down in
    exponent form, 2.0e6, 1.0e-6), null for a real number that is not finite. */
juce::String ecrireJson (const juce::var& valeur);

/** The same text as its UTF-8 bytes. */
std::string ecrireJsonUtf8 (const juce::var& valeur);

/** How deeply juce::JSON::parse would nest arrays and objects reading this text, by its own
    lexical rules (strings in either quote, escapes, the character it takes after a minus sign);
    stops once past `limite`. */
int profondeurJson (const juce::String& texte, int limite);
} // namespace brivane::reseau
