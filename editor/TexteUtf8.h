#pragma once

#include <juce_core/juce_core.h>

// The module's UTF-8 literals as text and its one minus sign. Apart from Dessin.h, which draws, so
// that the auto-setting takes them without the editor's graphics.
namespace brivane::theme
{
/** The minus sign U+2212 of the numbers shown to the user, in UTF-8. */
inline constexpr const char* moins = "\xe2\x88\x92";

/** A UTF-8 literal as text; empty for a null pointer. */
juce::String texteUtf8 (const char* texte);
} // namespace brivane::theme
