#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** What the plug-in accepts of a saved state before JUCE's parsers see it. The plug-in's own
    state is under 2 KiB and three levels deep; a damaged or hostile project must not crash the
    host nor leave it saving a bloated tree for ever. */
namespace etatSauve
{
inline constexpr int tailleMaxXml = 64 * 1024;
inline constexpr int profondeurMaxXml = 32;

/** The XML of a saved state in JUCE's binary wrapper ("VC2!", a byte count, the text), read as
    juce::AudioProcessor::getXmlFromBinary reads it; none when the bytes hold no state, when the
    text is longer than tailleMaxXml bytes, nests deeper than profondeurMaxXml elements or is not
    of the plain form that states are written in (a header, elements, quoted attributes, text and
    the standard character references: no DTD, whose entities could expand into elements, no
    comments, CDATA or processing instructions). */
std::unique_ptr<juce::XmlElement> lire (const void* octets, int taille);

/** Whether a text reads wholly as a finite decimal number ("-40.0", "1e-3"; not "", "abc",
    "0x10", "nan", "1e999", nor with spaces). */
bool estNombreFini (const juce::String& texte);

/** Gives every "value" of the tree's children that is not a finite number its parameter's
    default, where JUCE would take what it reads of it ("abc" as 0, "nan" as it is). */
void remplacerValeursIllisibles (juce::ValueTree& etat, juce::AudioProcessorValueTreeState& arbre);
} // namespace etatSauve
