// The payload text and frame contents the leader reads, byte for byte.
#include "network/Json.h"
#include "network/Messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace brivane::reseau;

namespace
{
// Builds a juce::String from UTF-8 bytes, so that the accented and symbol literals in these tests
// keep their characters.
juce::String utf8 (const char* t) { return juce::String::fromUTF8 (t); }
} // namespace

// Each pair gives a value and the exact text ecrireJson must produce. Reals always carry a point
// or an exponent ("0.0", "-32.0"), so they stay apart from the integer 801. Infinity and NaN
// become "null". The product 3 × 2147483647 = 6442450941 shows that 64-bit integers are not cut to
// 32 bits. The cases also fix where exponent form starts: 999999.5 stays plain, while 1.0e6 and
// 1234567.0 switch to it.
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
        { 1.0e6, "1.0e6" },
        { -1.0e6, "-1.0e6" },
        { 1.0000001e-5, "0.000010000001" },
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
    // Streaming the expected text makes a failure name its case.
    for (const auto& [valeur, texte] : cas)
        EXPECT_EQ (ecrireJson (valeur), texte) << texte;
}

TEST (Json, TextsAndStructure)
{
    EXPECT_EQ (ecrireJson (utf8 ("a\"b\\c\b\t\n\f\r\x01\x1f d\u00e9j\u00e0 \u2212")),
               utf8 ("\"a\\\"b\\\\c\\b\\t\\n\\f\\r\\u0001\\u001f d\u00e9j\u00e0 \u2212\""));
    // Empty containers print with no inner space: "[]" and "{}".
    EXPECT_EQ (ecrireJson (juce::var (juce::Array<juce::var>())), "[]");
    EXPECT_EQ (ecrireJson (creerObjet ({})), "{}");

    juce::Array<juce::var> liste { 1, 2.5, "x" };
    const auto message = creerObjet ({ { "type", "mesures" },
                                       { "liste", liste },
                                       { "vide", creerObjet ({}) },
                                       { "type", "autre" } }); // a repeated name keeps its first place
    // Members are separated by ", " and names by ": ". The repeated "type" holds its later value
    // "autre".
    EXPECT_EQ (ecrireJson (message), "{\"type\": \"autre\", \"liste\": [1, 2.5, \"x\"], \"vide\": {}}");
}

// ecrireMessage turns the object into a MemoryBlock holding the JSON text as UTF-8.
TEST (Json, PayloadBytesAreUtf8)
{
    const auto piste = utf8 ("Ch\u0153ur \u00e9t\u00e9");
    const auto charge = ecrireMessage (creerObjet ({ { "type", "piste" }, { "piste", piste } }));
    // The expected text spells each non-ASCII character as its UTF-8 byte sequence.
    const auto attendu = std::string ("{\"type\": \"piste\", \"piste\": \"Ch\xc5\x93ur \xc3\xa9t\xc3\xa9\"}");
    EXPECT_EQ (std::string (static_cast<const char*> (charge.getData()), charge.getSize()), attendu);
    // Each non-ASCII character here takes two bytes, so the block is longer than the string's
    // character count.
    EXPECT_EQ (charge.getSize(), attendu.size()); // bytes, not characters
    // Reading the bytes back gives the same string, so the encoding survives a round trip.
    EXPECT_EQ (lireMessage (charge)["piste"].toString(), piste);
}

TEST (Json, PayloadsThatAreNoMessage)
{
    // Wraps the raw bytes of a std::string for lireMessage, with no terminator added.
    const auto lire = [] (const std::string& texte) {
        return lireMessage (juce::MemoryBlock (texte.data(), texte.size()));
    };
    // Text that is not JSON, and an empty block, come back as a void var rather than throwing.
    EXPECT_TRUE (lire ("pas du json").isVoid());
    EXPECT_TRUE (lire ("").isVoid());
    // lireMessage does not require an object: an array still comes back. An object without "type"
    // is returned too.
    EXPECT_TRUE (lire ("[1, 2]").isArray());
    EXPECT_FALSE (lire ("{\"n\": 1}").hasProperty ("type"));

    // Deep nesting is refused before parsing; strings do not count.
    EXPECT_TRUE (lire (std::string (100000, '[')).isVoid());
    // The depth limit is 64: 65 nested brackets are refused, while 64 still parse.
    EXPECT_TRUE (lire (std::string (65, '[') + std::string (65, ']')).isVoid());
    EXPECT_TRUE (lire (std::string (64, '[') + std::string (64, ']')).isArray());
    // The 200 brackets sit inside a string value, so they add no depth and the message reads.
    EXPECT_EQ (lire ("{\"type\": \"x\", \"t\": \"" + std::string (200, '[') + "\"}")["type"].toString(), "x");
}

TEST (Json, NestingCannotHideFromTheCheck)
{
    // Each would make the parser recurse 100,000 times if the check read the text otherwise
    // than the parser does.
    const auto lire = [] (const std::string& texte) {
        return lireMessage (juce::MemoryBlock (texte.data(), texte.size()));
    };
    // 100,000 unclosed brackets; each hostile text ends with this so that any miscount reaches it.
    const std::string profond (100000, '[');
    std::string moinsCroche;
    // Repeats "[-]," 100,000 times, giving a minus with no digit before each closing bracket.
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
    // Each must come back void. The message prints only the first 16 characters so a failure stays
    // readable.
    for (const auto& texte : hostiles)
        EXPECT_TRUE (lire (texte).isVoid()) << texte.substr (0, 16);

    // Bytes that are not UTF-8: a lead byte whose continuation bytes are missing would make the
    // check and the parser read characters apart.
    std::string sansSuite ("[");
    // Repeats a minus, a lone lead byte, a comma and two brackets, 100,000 times.
    for (int i = 0; i < 100000; ++i)
        sansSuite += "-\xF0,[[";
    // The long text, a lead byte at the very end, and a string whose multi-byte character is cut
    // short before the closing quote.
    for (const auto& texte : { sansSuite, std::string ("[-\xF0"), std::string ("[\"\xF2\x80\x80\"") })
        EXPECT_TRUE (lire (texte).isVoid()) << texte.substr (0, 16);

    // The same quotes in ordinary messages still read.
    EXPECT_EQ (lire ("{\"type\": \"regler\", \"parametre\": \"l'eau\", \"brut\": -32}")["parametre"].toString(),
               "l'eau");
    // Single and double quotes, escaped quotes and brackets inside strings still count as four
    // elements. The "- 2" element shows that a minus separated from its digit by a space is
    // accepted here.
    EXPECT_EQ (lire ("['\"[', \"\\\"]\", -1, - 2]").size(), 4);
    // A negative number at the deepest allowed level, 64, does not push the depth over the limit.
    EXPECT_TRUE (lire (std::string (64, '[') + "-1" + std::string (64, ']')).isArray());
}

namespace
{
// Reads a std::string's bytes as a message, for the tests below.
juce::var lireTexte (const std::string& texte) { return lireMessage (juce::MemoryBlock (texte.data(), texte.size())); }

// The brut text is inserted unquoted, so any numeric literal can be tried in a "regler" message.
std::string regler (const std::string& brut)
{
    return "{\"type\": \"regler\", \"parametre\": \"seuil\", \"brut\": " + brut + "}";
}

/** An object of `n` members ("type" then distinct keys). */
std::string objet (int n)
{
    // "type" counts as the first member, so objet (1) is {"type": "x"} and objet (3) adds "k1" and
    // "k2".
    std::string t = "{\"type\": \"x\"";
    for (int i = 1; i < n; ++i)
        t += ", \"k" + std::to_string (i) + "\": 0";
    return t + "}";
}

/** An array of `n` elements. */
std::string tableau (int n)
{
    // tableau (3) is "[0, 0, 0]"; tableau (0) is "[]".
    std::string t = "[";
    for (int i = 0; i < n; ++i)
        t += i == 0 ? "0" : ", 0";
    return t + "]";
}
} // namespace

TEST (Json, PayloadsBeyondTheLimitsAreRefusedBeforeParsing)
{
    // Trailing spaces pad the message to exactly longueurMaxMessage bytes. JSON ignores them, so
    // only the length decides.
    auto pleine = regler ("-30");
    pleine.resize (longueurMaxMessage, ' ');
    auto tropLongue = pleine + " ";
    // One outer array holding twenty arrays, each at the member limit.
    std::string vingtTableaux = "[" + tableau (membresMaxMessage);
    for (int i = 1; i < 20; ++i)
        vingtTableaux += ", " + tableau (membresMaxMessage);
    vingtTableaux += "]";

    struct Cas
    {
        // Labels the case in a failure message.
        const char* nom;
        std::string texte;
        // Whether lireMessage must return something other than void.
        bool lu;
    };
    const Cas cas[] = {
        { "length at the limit", pleine, true },
        { "one byte over", tropLongue, false },
        { "object at the member limit", objet (membresMaxMessage), true },
        { "object one member over", objet (membresMaxMessage + 1), false },
        { "array at the element limit", tableau (membresMaxMessage), true },
        { "array one element over", tableau (membresMaxMessage + 1), false },
        { "twenty arrays at the limit", vingtTableaux, true },
        { "an array over the limit inside a small object", "{\"t\": " + tableau (membresMaxMessage + 1) + "}", false },
        { "92,000 keys", objet (92000), false },
        { "keys at the limit over two objects",
          "[" + objet (clesMaxMessage / 2) + ", " + objet (clesMaxMessage / 2) + "]", true },
        { "one key over", "[" + objet (clesMaxMessage / 2) + ", " + objet (clesMaxMessage / 2 + 1) + "]", false },
        { "a colon inside a string is no key", "[\"" + std::string (1000, ':') + "\"]", true },
        { "a comma inside a string is no member", "[\"" + std::string (1000, ',') + "\"]", true },
        { "18-digit integer", regler ("999999999999999999"), true },
        { "the largest int64", regler ("9223372036854775807"), true },
        { "a negative int64 of 19 digits", regler ("-9223372036854775807"), true },
        { "19 digits one past the largest int64", regler ("9223372036854775808"), false },
        { "19 digits past it in an earlier digit", regler ("9223372036854785807"), false },
        { "19-digit integer", regler ("9999999999999999999"), false },
        { "19 digits past the int64 range before a point", regler ("9223372036854775808.0"), false },
        { "20-digit integer", regler ("12345678901234567890"), false },
        { "20-digit integer part of a real", regler ("12345678901234567890.5"), false },
        { "negative 18 digits", regler ("-999999999999999999"), true },
        { "a long fraction", regler ("0.123456789012345678901234567890"), true },
        { "4-digit exponent", regler ("1.0e0300"), true },
        { "5-digit exponent", regler ("1.0e00300"), false },
        { "11-digit exponent", regler ("1.0e12345678901"), false },
        { "11-digit negative exponent", regler ("1.0E-12345678901"), false },
        { "a minus with no digit", regler ("-"), false },
        { "a minus before a letter", regler ("-x"), false },
        { "a minus at the end", "[-", false },
        { "a closing bracket too many", "[1]]", false },
    };
    // The negation turns "not void" into the expected boolean.
    for (const auto& c : cas)
        EXPECT_EQ (! lireTexte (c.texte).isVoid(), c.lu) << c.nom;

    // Integers come back as exact int64 values, with no trip through double.
    EXPECT_EQ ((juce::int64) lireTexte (regler ("999999999999999999"))["brut"], 999999999999999999LL);
    EXPECT_EQ ((juce::int64) lireTexte (regler ("-999999999999999999"))["brut"], -999999999999999999LL);
    EXPECT_EQ ((juce::int64) lireTexte (regler ("9223372036854775807"))["brut"], 9223372036854775807LL);
    // A fraction longer than a double can hold rounds to the nearest double, not to a refusal.
    EXPECT_DOUBLE_EQ ((double) lireTexte (regler ("0.123456789012345678901234567890"))["brut"], 0.12345678901234568);
    EXPECT_DOUBLE_EQ ((double) lireTexte (regler ("1.0e0300"))["brut"], 1.0e300);
}

// Checks that every form the writer produces reads back and rewrites to the same text, and that
// JUCE's own writer produces text lireMessage accepts.
TEST (Json, EveryMessageFormStillReads)
{
    // Real numbers in every form the writer makes, then as JUCE's own writer makes them.
    const double reels[] = { 0.0,    -0.0,  -32.0,  (double) 0.6f, 0.1,    100.0 / 3.0, 1.0e-6,    1.5e-6,
                             1.0e-5, 2.0e6, 1.0e21, 1234567.0,     -150.0, 999999.5,    -1.0e-300, 1.0e300 };
    for (const auto r : reels)
    {
        const auto message = creerObjet ({ { "type", "regler" }, { "parametre", "seuil" }, { "brut", r } });
        // Write, read and write again. Equal texts show that the value and its real-or-integer
        // kind both survive.
        const auto lu = lireMessage (ecrireMessage (message));
        EXPECT_EQ (ecrireJson (lu), ecrireJson (message)) << r;
        const auto parJuce = juce::JSON::toString (message, true).toStdString();
        // JUCE's writer is used with its all-on-one-line option, and the number it writes reads
        // back as the same double.
        EXPECT_DOUBLE_EQ ((double) lireTexte (parJuce)["brut"], r) << parJuce; // it keeps 16 digits
    }
    // 801, a value needing 64 bits, and the smallest int32 must stay integers through the round
    // trip.
    for (const auto& entier :
         { juce::var (801), juce::var ((juce::int64) 2147483647 * 3), juce::var (-2147483647 - 1) })
        EXPECT_EQ (ecrireJson (lireMessage (ecrireMessage (creerObjet ({ { "brut", entier } })))),
                   ecrireJson (creerObjet ({ { "brut", entier } })));

    // The member's messages, with the widest objects and arrays they hold, and the leader's.
    juce::Array<juce::var> liste, reglagesPaires;
    const char* ids[] = { "seuil",     "plage", "ratio", "attaque", "maintien", "relache", "hysteresis", "anticipation",
                          "detection", "hpf",   "lpf",   "ecoute",  "externe",  "mix",     "sortie" };
    // Pairs each parameter id with a float-widened value, to fill the "reglages" object.
    std::vector<std::pair<const char*, juce::var>> reglages;
    for (const auto* id : ids)
    {
        // Each of the 15 entries carries a float-widened real, a negative real, a UTF-8 text and
        // the largest int32.
        liste.add (creerObjet ({ { "id", id },
                                 { "nom", "Threshold" },
                                 { "valeur", (double) 0.6f },
                                 { "brut", -32.0 },
                                 { "texte", utf8 ("-32.0 dB") },
                                 { "pas", 2147483647 } }));
        reglages.push_back ({ id, (double) -17.5f });
    }
    // A nested result object mixing a boolean, reals, a small exponent value, a sub-object and a
    // UTF-8 text with symbols.
    const auto resultat = creerObjet ({ { "instrument", "Voix" },
                                        { "batterie", false },
                                        { "bruit", -62.25 },
                                        { "utile", -30.0 },
                                        { "seuil", -52.5 },
                                        { "ouvertBruit", 0.0125 },
                                        { "coupeUtile", 1.0e-6 },
                                        { "reglages", creerObjet (reglages) },
                                        { "resume", utf8 ("Voix : fond \u221262 dB \u2192 Threshold") } });
    // One instance of each message form, including a "bonjour" whose "parametres" is void and must
    // round-trip as null.
    const juce::var messages[] = {
        creerObjet ({ { "type", "bonjour" },
                      { "id", juce::Uuid().toString() },
                      { "plugin", "Dormella" },
                      { "role", "plugin" },
                      { "version", "1.0.0" },
                      { "piste", utf8 ("Ch\u0153urs \"l'\u00e9t\u00e9\"\t\x01") },
                      { "logiciel", "Hote" },
                      { "parametres", liste } }),
        creerObjet ({ { "type", "bonjour" }, { "parametres", juce::var() } }),
        creerObjet ({ { "type", "parametres" }, { "parametres", liste } }),
        creerObjet ({ { "type", "mesures" },
                      { "entree", -150.0 },
                      { "reduction", -6.020599913279624 },
                      { "reductionCrete", -80.0 },
                      { "ouvert", 37.5 },
                      { "ecouteChef", creerObjet ({ { "n", 3 }, { "fini", true }, { "resultat", resultat } }) } }),
        creerObjet (
            { { "type", "ecoute-chef" },
              { "ecouteChef",
                creerObjet (
                    { { "n", 3 }, { "fini", false }, { "phase", "ecoute" }, { "progression", (double) 0.25f } }) } }),
        creerObjet ({ { "type", "bienvenue" } }),
        creerObjet ({ { "type", "regler" }, { "parametre", "mix" }, { "valeur", 0.5 } }),
        creerObjet ({ { "type", "ecoute-chef" }, { "n", 7 }, { "instrument", "voix" } }),
    };
    // A failure prints the first 40 characters of the message.
    for (const auto& m : messages)
        EXPECT_EQ (ecrireJson (lireMessage (ecrireMessage (m))), ecrireJson (m)) << ecrireJson (m).substring (0, 40);
}
