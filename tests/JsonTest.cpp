// The payload text and frame contents the leader reads, byte for byte.
#include "network/Json.h"
#include "network/Messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace brivane::reseau;

namespace
{
juce::String utf8 (const char* t) { return juce::String::fromUTF8 (t); }
} // namespace

TEST (Json, Numbers)
{
    const std::pair<juce::var, const char*> cas[] = {
        { 0.0, "0.0" },
        { -0.0, "-0.0" },
        { -32.0, "-32.0" },
        { 801, "801" },
        { (double) 0.6f, "0.600000023841858" },
        { 0.1, "0.1" },
        { 100.0 / 3.0, "33.333333333333336" },
        { 1.0e-6, "1.0e-6" },
        { 1.5e-6, "1.5e-6" },
        { 1.0e-5, "1.0e-5" },
        { 2.0e6, "2.0e6" },
        { 1234567.0, "1.234567e6" },
        { 1.0e21, "1.0e21" },
        { -150.0, "-150.0" },
        { 999999.5, "999999.5" },
        { std::numeric_limits<double>::infinity(), "null" },
        { std::numeric_limits<double>::quiet_NaN(), "null" },
        { (juce::int64) 2147483647 * 3, "6442450941" },
        { true, "true" },
        { false, "false" },
        { juce::var(), "null" },
    };
    for (const auto& [valeur, texte] : cas)
        EXPECT_EQ (ecrireJson (valeur), texte) << texte;
}

TEST (Json, TextsAndStructure)
{
    EXPECT_EQ (ecrireJson (utf8 ("a\"b\\c\b\t\n\f\r\x01\x1f d\u00e9j\u00e0 \u2212")),
               utf8 ("\"a\\\"b\\\\c\\b\\t\\n\\f\\r\\u0001\\u001f d\u00e9j\u00e0 \u2212\""));
    EXPECT_EQ (ecrireJson (juce::var (juce::Array<juce::var>())), "[]");
    EXPECT_EQ (ecrireJson (creerObjet ({})), "{}");

    juce::Array<juce::var> liste { 1, 2.5, "x" };
    const auto message = creerObjet ({ { "type", "mesures" },
                                       { "liste", liste },
                                       { "vide", creerObjet ({}) },
                                       { "type", "autre" } }); // a repeated name keeps its first place
    EXPECT_EQ (ecrireJson (message), "{\"type\": \"autre\", \"liste\": [1, 2.5, \"x\"], \"vide\": {}}");
}

TEST (Json, PayloadBytesAreUtf8)
{
    const auto piste = utf8 ("Ch\u0153ur \u00e9t\u00e9");
    const auto charge = ecrireMessage (creerObjet ({ { "type", "piste" }, { "piste", piste } }));
    const auto attendu = std::string ("{\"type\": \"piste\", \"piste\": \"Ch\xc5\x93ur \xc3\xa9t\xc3\xa9\"}");
    EXPECT_EQ (std::string (static_cast<const char*> (charge.getData()), charge.getSize()), attendu);
    EXPECT_EQ (charge.getSize(), attendu.size()); // bytes, not characters
    EXPECT_EQ (lireMessage (charge)["piste"].toString(), piste);
}

TEST (Json, PayloadsThatAreNoMessage)
{
    const auto lire = [] (const std::string& texte) {
        return lireMessage (juce::MemoryBlock (texte.data(), texte.size()));
    };
    EXPECT_TRUE (lire ("pas du json").isVoid());
    EXPECT_TRUE (lire ("").isVoid());
    EXPECT_TRUE (lire ("[1, 2]").isArray());
    EXPECT_FALSE (lire ("{\"n\": 1}").hasProperty ("type"));

    // Deep nesting is refused before parsing; strings do not count.
    EXPECT_TRUE (lire (std::string (100000, '[')).isVoid());
    EXPECT_TRUE (lire (std::string (65, '[') + std::string (65, ']')).isVoid());
    EXPECT_TRUE (lire (std::string (64, '[') + std::string (64, ']')).isArray());
    EXPECT_EQ (lire ("{\"type\": \"x\", \"t\": \"" + std::string (200, '[') + "\"}")["type"].toString(), "x");
}

TEST (Json, NestingCannotHideFromTheCheck)
{
    // Each would make the parser recurse 100,000 times if the check read the text otherwise
    // than the parser does.
    const auto lire = [] (const std::string& texte) {
        return lireMessage (juce::MemoryBlock (texte.data(), texte.size()));
    };
    const std::string profond (100000, '[');
    std::string moinsCroche;
    for (int i = 0; i < 100000; ++i)
        moinsCroche += "[-],";
    const std::string hostiles[] = {
        "['\"', " + profond,                // a single-quoted string holding a double quote
        "{\"k'\": '\"', \"x\": " + profond, // the same after a key that holds a single quote
        "['\\'\"', " + profond,             // an escaped single quote, then a double one
        "[\"\\\"'\", " + profond,           // an escaped double quote, then a single one
        "[-\", " + profond,                 // the parser reads the quote after a minus as a digit
        "[- \n'," + profond,
        moinsCroche, // ... and the bracket after one
    };
    for (const auto& texte : hostiles)
        EXPECT_TRUE (lire (texte).isVoid()) << texte.substr (0, 16);

    // Bytes that are not UTF-8: a lead byte whose continuation bytes are missing would make the
    // check and the parser read characters apart.
    std::string sansSuite ("[");
    for (int i = 0; i < 100000; ++i)
        sansSuite += "-\xF0,[[";
    for (const auto& texte : { sansSuite, std::string ("[-\xF0"), std::string ("[\"\xF2\x80\x80\"") })
        EXPECT_TRUE (lire (texte).isVoid()) << texte.substr (0, 16);

    // The same quotes in ordinary messages still read.
    EXPECT_EQ (lire ("{\"type\": \"regler\", \"parametre\": \"l'eau\", \"brut\": -32}")["parametre"].toString(),
               "l'eau");
    EXPECT_EQ (lire ("['\"[', \"\\\"]\", -1, - 2]").size(), 4);
    EXPECT_TRUE (lire (std::string (64, '[') + "-1" + std::string (64, ']')).isArray());
}
