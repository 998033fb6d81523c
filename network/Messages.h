#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace brivane::reseau
{
/** The frames' magic number: on the wire the bytes "VIRB". */
inline constexpr juce::uint32 magie = 0x42524956;

/** The network's address and its ports: the base and the five above it. */
inline constexpr const char* adresse = "127.0.0.1";
inline constexpr int nombrePorts = 6;

/** The base port, read once per process: BRIVANE_PORT_ESSAI when it holds a number above 1024,
    else 47860. Any thread. */
int portDeBase();

/** The base port a value of BRIVANE_PORT_ESSAI gives (null: not set), read as strtol reads. */
int lirePortDeBase (const char* valeur) noexcept;

/** The payload of a message: the UTF-8 bytes of its one-line JSON text. */
juce::MemoryBlock ecrireMessage (const juce::var& message);

/** A payload read back: void for text that is not JSON, or nested deeper than any message is. */
juce::var lireMessage (const juce::MemoryBlock& charge);

/** A new JSON object with these members in this order; a name given twice keeps its first
    place and takes the later value. */
juce::var creerObjet (const std::vector<std::pair<const char*, juce::var>>& membres);
} // namespace brivane::reseau
