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

/** The longest payload either side reads. The longest message is the member's "bonjour",
    about 2.6 KB at most: its 15 parameter objects take about 1.6 KB, a track name at most 768
    bytes (a host gives at most 128 UTF-16 units, each written in 6 bytes at worst), the rest
    a few hundred. A "mesures" carrying a finished measurement takes under 1 KB, the leader's
    messages under 200 bytes. 64 KiB leaves some 25 times the longest, and caps what one frame
    can cost the parser on the message thread (its memory, its keys, its numbers). */
inline constexpr juce::uint32 longueurMaxMessage = 64 * 1024;

/** What a payload may ask of the JSON parser. The messages nest at most 4 deep and no object
    or array of theirs holds more than 15 members (the parameter list, the proposed settings);
    the parser's recursion and its linear search per key stay small within these. */
inline constexpr int profondeurMaxMessage = 64;
inline constexpr int membresMaxMessage = 256;

/** Keys in one payload: the "bonjour" has 98. Each key new to the process goes into JUCE's one
    pool of identifiers, a sorted array that grows by a linear insertion and is emptied every
    30 s at best: frames of many fresh keys would make every later frame slower. */
inline constexpr int clesMaxMessage = 256;

/** Keys read between two clean-ups of that pool: a few hundred frames of ordinary messages. */
inline constexpr int clesEntreMenages = 16384;

/** A payload read back: void for text that is not JSON, or longer, deeper or wider than any
    message is, or holding a number the parser cannot read safely. */
juce::var lireMessage (const juce::MemoryBlock& charge);

/** A new JSON object with these members in this order; a name given twice keeps its first
    place and takes the later value. */
juce::var creerObjet (const std::vector<std::pair<const char*, juce::var>>& membres);
} // namespace brivane::reseau
