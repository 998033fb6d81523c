#include "autosetting/ClassementPiste.h"

#include <gtest/gtest.h>

TEST (ClassementPiste, TrackNames)
{
    using C = CategoriePiste;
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
    EXPECT_TRUE (contientUnDe ("bass", { "" }));
    EXPECT_TRUE (commenceParUnDe ("bass", { "" }));
    EXPECT_FALSE (commenceParUnDe ("b", { "bd" }));
    EXPECT_FALSE (contientUnDe ("ki", { "kick" }));
    EXPECT_FALSE (rimEnDebutDeMot ("ri"));
    EXPECT_TRUE (rimEnDebutDeMot ("trim rim"));     // the second one stands at a word start
    EXPECT_TRUE (rimEnDebutDeMot ("x\xc3\xa9rim")); // after a byte that is no ASCII letter
    EXPECT_FALSE (rimEnDebutDeMot ("primrim"));
}
