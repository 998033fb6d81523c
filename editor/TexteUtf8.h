#pragma once

#include <juce_core/juce_core.h>

// The module's UTF-8 literals as text and its one minus sign, on juce_core alone: the
// auto-setting takes them without the editor's drawing code.
namespace brivane::theme
{
/** The minus sign U+2212 of the numbers shown to the user, in UTF-8. */
inline constexpr const char* moins = "\xe2\x88\x92";

/** A UTF-8 literal as text; empty for a null pointer. */
inline juce::String texteUtf8 (const char* texte)
{
    return texte == nullptr ? juce::String() : juce::String (juce::CharPointer_UTF8 (texte));
}

/** Minus infinity as the screen shows it, for no level at all. */
inline juce::String moinsInfini() { return texteUtf8 (moins) + texteUtf8 ("\xe2\x88\x9e"); }
} // namespace brivane::theme
