#pragma once

#include <initializer_list>
#include <string>

/** The kind of track a name says, by fixed lists of English and French words. */
enum class CategoriePiste
{
    kick = 0,
    caisse,
    charley,
    basse,
    sub,
    voix,
    choeurs,
    lead,
    accords,
    effets,
    batterie,
    autre,
    bus
};

/** The category of a track name (UTF-8 bytes): the first of a fixed order of tests that holds. Pure. */
CategoriePiste classerPiste (const std::string& nom);

/** Whether the name denotes a bus, a master, a group, a sum or an output. */
bool estBus (const std::string& nom);

/** ASCII capitals lowered; every other byte, those of multi-byte characters included, kept. */
std::string enMinuscules (std::string nom);

/** Whether the name holds one of the words anywhere, as plain bytes. */
bool contientUnDe (const std::string& nom, std::initializer_list<const char*> mots);

/** Whether the name begins with one of the words. */
bool commenceParUnDe (const std::string& nom, std::initializer_list<const char*> mots);

/** Whether "rim" stands at the start of the name or right after a byte that is not an ASCII letter. */
bool rimEnDebutDeMot (const std::string& nom);
