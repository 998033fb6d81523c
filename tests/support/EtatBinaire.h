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
} // namespace essais
