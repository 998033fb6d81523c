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

/** What a text may ask of juce::JSON::parse. */
struct LimitesJson
{
    int profondeur; // arrays and objects nested in one another
    int membres;    // members of one object, elements of one array
    int cles;       // keys in the whole text
};

/** Whether juce::JSON::parse may be given this text: nesting, container sizes and keys within
    the limits, and no number its reader would overflow (an integer part past the largest int64, an
    exponent of more than 4 digits, a minus sign that no digit follows). One pass, by the
    parser's own lexical rules (strings in either quote, escapes); stops at the first fault.
    `cles`, when given, receives how many keys the parser will take in. */
bool admissibleJson (const juce::String& texte, const LimitesJson& limites, int* cles = nullptr);

} // namespace brivane::reseau
