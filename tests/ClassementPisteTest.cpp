/*
 * Checks, table by table, how classerPiste sorts a track name into a CategoriePiste, and how the
 * text helpers it is built on behave at their edges. The first table fixes single names, among
 * them names that hold words of two lists, so which list wins is pinned ("Bass Drum" gives
 * batterie, "Kick Sum" gives bus). The second takes every word of every list, alone and then
 * capitalised inside a longer name, so a dropped word or a lost case folding fails a row. The last
 * walks the bytes around the ASCII letter ranges for the rule that "rim" counts only at a word
 * start.
 */
#include "autosetting/ClassementPiste.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST (ClassementPiste, TrackNames)
{
    using C = CategoriePiste;
    // Rows chosen at the edges: "Prime" and "Trim" hold "rim" inside a word and give autre, "Tom
    // 1" gives autre while "Toms" gives charley, "Main Output" gives autre because "output" counts
    // only at the start, and "Trap Beat" gives voix through "rap" found anywhere. The upper-case
    // non-ASCII row gives autre because only ASCII capitals are lowered before matching.
    const std::pair<const char*, C> cas[] = {
        { "Kick In", C::kick },
        { "BD 1", C::kick },
        { "Bass Drum", C::batterie },
        { "Sub Bass", C::sub },
        { "Bass", C::basse },
        { "808", C::sub },
        { "Drum Bus", C::bus },
        { "Kick Sum", C::bus },
        { "FX Return/Send", C::bus },
        { "AUX 1", C::bus },
        { "Master", C::bus },
        { "Group A", C::bus },
        { "Summer Pad", C::bus },
        { "Out 1", C::bus },
        { "Output L", C::bus },
        { "Main Output", C::autre },
        { "Rimshot", C::caisse },
        { "Snare-rim", C::caisse },
        { "Prime", C::autre },
        { "Trim", C::autre },
        { "Side rim", C::caisse },
        { "SN 2", C::caisse },
        { "Snap", C::caisse },
        { "Hi-Hat", C::charley },
        { "Shaker", C::charley },
        { "Toms", C::charley },
        { "Perc", C::charley },
        { "Tom 1", C::autre },
        { "Backing Vocals", C::choeurs },
        { "Lead Vocal", C::voix },
        { "Trap Beat", C::voix },
        { "Ch\xc5\x93ur", C::choeurs },
        { "CH\xc5\x92UR", C::autre },
        { "Strings", C::accords },
        { "Keys", C::accords },
        { "Piano", C::accords },
        { "Guitar", C::lead },
        { "Arp", C::lead },
        { "Ambience", C::effets },
        { "Overheads", C::autre },
        { "", C::autre },
        { "Drum Loop", C::batterie },
        { "Voix lead", C::voix },
        { "Riser FX", C::effets },
        { "st out", C::bus },
    };
    for (const auto& [nom, categorie] : cas)
        EXPECT_EQ (classerPiste (nom), categorie) << "'" << nom << "'";
}

TEST (ClassementPiste, Helpers)
{
    EXPECT_EQ (enMinuscules ("AbZ-\xc5\x92\xc3\x89"), "abz-\xc5\x92\xc3\x89"); // only ASCII capitals change
    // An empty word is found in any text, both anywhere and at the start.
    EXPECT_TRUE (contientUnDe ("bass", { "" }));
    EXPECT_TRUE (commenceParUnDe ("bass", { "" }));
    // A word longer than the text never matches, whether at the start or anywhere.
    EXPECT_FALSE (commenceParUnDe ("b", { "bd" }));
    EXPECT_FALSE (contientUnDe ("ki", { "kick" }));
    // Two letters are too few to hold "rim", so the answer is false.
    EXPECT_FALSE (rimEnDebutDeMot ("ri"));
    EXPECT_TRUE (rimEnDebutDeMot ("trim rim"));     // the second one stands at a word start
    EXPECT_TRUE (rimEnDebutDeMot ("x\xc3\xa9rim")); // after a byte that is no ASCII letter
    // Both "rim" here follow a letter ('p', then 'm'), so neither starts a word.
    EXPECT_FALSE (rimEnDebutDeMot ("primrim"));
}

TEST (ClassementPiste, EveryWordOfTheLists)
{
    // Each word alone gives its list's category, so a word dropped from a list shows. The
    // words searched anywhere are also found in capitals inside a longer name; the others only
    // count at the start.
    using C = CategoriePiste;
    // One list of words for a category: `partout` says whether a word is searched anywhere in the
    // name or only at its start.
    struct Liste
    {
        C categorie;
        bool partout;
        std::vector<const char*> mots;
    };
    // The bus list comes in two parts: "out " with its space and "out1" only count as a name's
    // start, so "Out 1" is a bus while "Main Output" is not.
    const Liste listes[] = {
        { C::bus, true, { "st out", "stereo out", "master", "/", "bus", "aux", "somme", "sum", "stack", "group" } },
        { C::bus, false, { "out ", "out1", "output", "grp", "fx bus" } },
        { C::kick, true, { "kick", "kck", "kic" } },
        { C::kick, false, { "bd" } },
        { C::caisse, true, { "snare", "snr", "clap", "clp", "snap", "rim" } },
        { C::caisse, false, { "sn" } },
        { C::batterie, true, { "kit", "drum", "drm", "batterie", "loop", "break" } },
        { C::charley,
          true,
          { "hh", "h-h", "hat", "cym", "ride", "crash", "shak", "shk", "tamb", "perc", "conga", "bongo", "toms" } },
        { C::sub, true, { "sub", "808" } },
        { C::basse, true, { "bass", "bss" } },
        { C::choeurs, true, { "choir", "choeur", "ch\xc5\x93ur", "bvox", "bgv", "back", "adlib", "ad lib", "harmo" } },
        { C::voix, true, { "vox", "voc", "voix", "vocal", "chant", "rap" } },
        { C::effets,
          true,
          { "fx", "riser", "sweep", "impact", "noise", "uplift", "downlift", "whoosh", "atmo", "amb" } },
        { C::accords,
          true,
          { "pad", "string", "str", "violin", "viol", "cello", "chord", "piano", "pno", "keys", "organ", "orgue",
            "harp", "glsp", "glock", "bell", "orch", "rhodes" } },
        { C::lead,
          true,
          { "lead", "trmpt", "trump", "trp", "sax", "flute", "flsolo", "solo", "gtr", "guit", "pluck", "brass", "brs",
            "horn", "tbn", "trombone", "melo", "arp" } },
    };
    // Raises ASCII letters only, so the match has to fold case to pass the second check.
    const auto enCapitales = [] (std::string t) {
        for (auto& c : t)
            if (c >= 'a' && c <= 'z')
                c = (char) (c - 'a' + 'A');
        return t;
    };
    for (const auto& liste : listes)
        for (const std::string mot : liste.mots)
        {
            EXPECT_EQ (classerPiste (mot), liste.categorie) << "'" << mot << "'";
            if (mot == "fx bus")
                continue; // it holds "bus", found anywhere
            // Wrapped as "Take WORD 2" and capitalised, the word no longer starts the name: a word
            // searched anywhere keeps its category, a start-only one gives autre.
            const auto dedans = enCapitales ("Take " + mot + " 2");
            EXPECT_EQ (classerPiste (dedans), liste.partout ? liste.categorie : C::autre) << "'" << dedans << "'";
        }
}

TEST (ClassementPiste, RimAfterAnyByteThatIsNoAsciiLetter)
{
    // The bytes just around the two letter ranges: only A-Z and a-z keep "rim" from a word start.
    const std::pair<const char*, bool> cas[] = {
        { "rim", true },  { "@rim", true },  { "Arim", false }, { "Zrim", false },    { "[rim", true },
        { "`rim", true }, { "arim", false }, { "zrim", false }, { "{rim", true },     { "9rim", true },
        { " rim", true }, { "rimx", true },  { "rrim", false }, { "xrimrim", false },
    };
    for (const auto& [nom, debut] : cas)
        EXPECT_EQ (rimEnDebutDeMot (nom), debut) << "'" << nom << "'";
    // A capital R at the start still counts, so the rim rule applies after case folding.
    EXPECT_EQ (classerPiste ("Rim"), CategoriePiste::caisse);
}
