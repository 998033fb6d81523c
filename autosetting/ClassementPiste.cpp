/*
 * Classifies a track name by lowering its ASCII capitals and running a fixed sequence of substring
 * and prefix tests; the first test that holds decides the category, and bus names are tested
 * before everything else. Because the order settles overlaps, "Bass Drum" ends as batterie, having
 * no kick word but holding "drum", and "Sub Bass" ends as sub.
 */
#include "ClassementPiste.h"

namespace
{
bool lettreAscii (char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
} // namespace

std::string enMinuscules (std::string nom)
{
    for (auto& c : nom)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    return nom;
}

bool contientUnDe (const std::string& nom, std::initializer_list<const char*> mots)
{
    for (const auto* mot : mots)
        if (nom.find (mot) != std::string::npos)
            return true;
    return false;
}

bool commenceParUnDe (const std::string& nom, std::initializer_list<const char*> mots)
{
    for (const auto* mot : mots)
        if (nom.rfind (mot, 0) == 0)
            return true;
    return false;
}

bool rimEnDebutDeMot (const std::string& nom)
{
    if (nom.size() < 3)
        return false;
    for (auto i = nom.find ("rim"); i != std::string::npos; i = nom.find ("rim", i + 1))
        if (i == 0 || ! lettreAscii (nom[i - 1]))
            return true;
    return false;
}

bool estBus (const std::string& nom)
{
    const auto n = enMinuscules (nom);
    // Any "/" anywhere marks a bus, as does a name starting with "out " or "grp".
    return contientUnDe (n, { "st out", "stereo out", "master", "/", "bus", "aux", "somme", "sum", "stack", "group" })
           || commenceParUnDe (n, { "out ", "out1", "output", "grp", "fx bus" });
}

CategoriePiste classerPiste (const std::string& nom)
{
    using C = CategoriePiste;
    const auto n = enMinuscules (nom);

    if (estBus (nom))
        return C::bus;
    // Kick words are tested before snare words, so "Kick Snare" is classed as a kick.
    if (contientUnDe (n, { "kick", "kck", "kic" }) || commenceParUnDe (n, { "bd" }))
        return C::kick;
    if (contientUnDe (n, { "snare", "snr", "clap", "clp", "snap" }) || rimEnDebutDeMot (n)
        || commenceParUnDe (n, { "sn" }))
        return C::caisse;
    if (contientUnDe (n, { "kit", "drum", "drm", "batterie", "loop", "break" }))
        return C::batterie;
    if (contientUnDe (
            n, { "hh", "h-h", "hat", "cym", "ride", "crash", "shak", "shk", "tamb", "perc", "conga", "bongo", "toms" }))
        return C::charley;
    if (contientUnDe (n, { "sub", "808" }))
        return C::sub;
    if (contientUnDe (n, { "bass", "bss" }))
        return C::basse;
    if (contientUnDe (n, { "choir", "choeur", "ch\xc5\x93ur", "bvox", "bgv", "back", "adlib", "ad lib", "harmo" }))
        return C::choeurs;
    if (contientUnDe (n, { "vox", "voc", "voix", "vocal", "chant", "rap" }))
        return C::voix;
    if (contientUnDe (n, { "fx", "riser", "sweep", "impact", "noise", "uplift", "downlift", "whoosh", "atmo", "amb" }))
        return C::effets;
    if (contientUnDe (n, { "pad", "string", "str", "violin", "viol", "cello", "chord", "piano", "pno", "keys", "organ",
                           "orgue", "harp", "glsp", "glock", "bell", "orch", "rhodes" }))
        return C::accords;
    if (contientUnDe (n, { "lead", "trmpt", "trump", "trp", "sax", "flute", "flsolo", "solo", "gtr", "guit", "pluck",
                           "brass", "brs", "horn", "tbn", "trombone", "melo", "arp" }))
        return C::lead;
    return C::autre;
}
