// The base port: its reading from the variable's text, and once per process (run with
// BRIVANE_PORT_ESSAI=50000x).
#include "network/Messages.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST (PortDeBase, ReadOncePerProcess)
{
    EXPECT_EQ (brivane::reseau::portDeBase(), 50000);
    setenv ("BRIVANE_PORT_ESSAI", "51000", 1);
    EXPECT_EQ (brivane::reseau::portDeBase(), 50000);
}

TEST (PortDeBase, FromTheVariablesText)
{
    const std::pair<const char*, int> cas[] = {
        { nullptr, 47860 }, { "", 47860 },       { "abc", 47860 },     { "1024", 47860 },   { "-5", 47860 },
        { "1025", 1025 },   { "50000x", 50000 }, { "  50001", 50001 }, { "+50002", 50002 }, { "0x7000", 47860 },
    };
    for (const auto& [texte, base] : cas)
        EXPECT_EQ (brivane::reseau::lirePortDeBase (texte), base) << (texte != nullptr ? texte : "(unset)");
}
