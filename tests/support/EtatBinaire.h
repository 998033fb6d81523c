#pragma once

#include <juce_core/juce_core.h>

namespace essais
{
/** JUCE's binary wrapper of a saved state ("VC2!", the text's byte count with its terminating
    zero, the UTF-8 text, the zero), around an XML text written as it stands. */
inline juce::MemoryBlock binaireDeXml (const juce::String& texte)
{
    juce::MemoryBlock b;
    juce::MemoryOutputStream o (b, false);
    o.writeInt (0x21324356);
    o.writeInt ((int) texte.getNumBytesAsUTF8() + 1);
    o << texte;
    o.writeByte (0);
    return b;
}

/** The XML of JUCE's binary wrapper: "VC2!", the text's length, the text. */
inline std::unique_ptr<juce::XmlElement> xmlDeBinaire (const juce::MemoryBlock& b)
{
    if (b.getSize() <= 8 || juce::String::fromUTF8 (static_cast<const char*> (b.getData()), 4) != "VC2!")
        return {};
    return juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (b.getData()) + 8, (int) b.getSize() - 8));
}
} // namespace essais
