/*
 * Tests the processor's fixed identity, its single program, which bus layouts it accepts, and how
 * it saves and restores state. getStateInformation writes the parameter tree as XML inside JUCE's
 * binary wrapper, and setStateInformation reads it back. Truncated, malformed, oversized, deeply
 * nested or non-XML input leaves every parameter as it was, and an unreadable value gives that
 * parameter its default. The helpers take a state snapshot, wrap XML text as state, read every
 * parameter in `idsParametres` order so two vectors compare position by position, and move every
 * parameter off its default so a restore visibly changes something.
 */
#include "processor/GateProcessor.h"
#include "processor/Parametres.h"
#include "support/CompteurAllocations.h"
#include "support/EtatBinaire.h"
#include "support/ParametresEssai.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
using essais::regler;
using essais::valeur;

using Canaux = juce::AudioChannelSet;

juce::MemoryBlock etatDe (GateProcessor& p)
{
    juce::MemoryBlock bloc;
    p.getStateInformation (bloc);
    return bloc;
}

// The text is parsed and then written out again by copyXmlToBinary, so the state holds JUCE's own
// rendering of the XML rather than the bytes as written.
juce::MemoryBlock etatXml (const juce::String& xml)
{
    juce::MemoryBlock bloc;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), bloc);
    return bloc;
}

std::vector<float> toutesLesValeurs (GateProcessor& p)
{
    std::vector<float> v;
    for (auto* id : idsParametres)
        v.push_back (valeur (p, id));
    return v;
}

// A processor whose every parameter is away from its default.
void reglerTout (GateProcessor& p)
{
    // Fifteen settings, matching the 15 PARAM children the saved tree holds.
    regler (p, "seuil", -32.0f);
    regler (p, "plage", -55.5f);
    regler (p, "ratio", 2.5f);
    regler (p, "attaque", 3.2f);
    regler (p, "maintien", 75.0f);
    regler (p, "relache", 420.0f);
    regler (p, "hysteresis", 6.5f);
    regler (p, "anticipation", 4.0f);
    regler (p, "detection", 1.0f);
    regler (p, "hpf", 150.0f);
    regler (p, "lpf", 8000.0f);
    regler (p, "ecoute", 1.0f);
    regler (p, "externe", 1.0f);
    regler (p, "mix", 60.0f);
    regler (p, "sortie", -3.0f);
}
} // namespace

TEST (GateProcessor, Identity)
{
    GateProcessor p;
    EXPECT_EQ (p.getName(), "Dormella");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getBypassParameter(), nullptr);
}

// Setting any program leaves program 0 current, and every index, including -1 and out-of-range
// ones, gives an empty name.
TEST (GateProcessor, OneProgramWithAnEmptyName)
{
    GateProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    for (int i : { 0, 1, -1, 7 })
        EXPECT_EQ (p.getProgramName (i), "") << i;
}

TEST (GateProcessor, BusesAndTheirDefaults)
{
    GateProcessor p;
    ASSERT_EQ (p.getBusCount (true), 2);
    ASSERT_EQ (p.getBusCount (false), 1);

    struct Attendu
    {
        bool entree;
        int index;
        const char* nom;
        bool actif;
    };
    // All three buses default to stereo. Only the sidechain is disabled until the host enables it.
    for (const auto& b : { Attendu { true, 0, "Entree", true }, Attendu { false, 0, "Sortie", true },
                           Attendu { true, 1, "Sidechain", false } })
    {
        auto* bus = p.getBus (b.entree, b.index);
        EXPECT_EQ (bus->getName(), b.nom);
        EXPECT_EQ (bus->getDefaultLayout(), Canaux::stereo()) << b.nom;
        EXPECT_EQ (bus->isEnabledByDefault(), b.actif) << b.nom;
    }
}

TEST (GateProcessor, LayoutAcceptance)
{
    GateProcessor p;
    const auto aucun = Canaux::disabled();
    struct Cas
    {
        Canaux entree, sortie, cle;
        bool accepte;
    };
    // The main input and output must match and be mono or stereo; a single discrete channel is
    // refused even though it is one channel. The sidechain may be disabled, mono or stereo,
    // whatever the main width.
    const Cas cas[] = {
        { Canaux::mono(), Canaux::mono(), aucun, true },
        { Canaux::stereo(), Canaux::stereo(), aucun, true },
        { Canaux::stereo(), Canaux::mono(), aucun, false },
        { Canaux::mono(), Canaux::stereo(), aucun, false },
        { aucun, aucun, aucun, false },
        { Canaux::create5point1(), Canaux::create5point1(), aucun, false },
        { Canaux::discreteChannels (1), Canaux::discreteChannels (1), aucun, false },
        { Canaux::stereo(), Canaux::stereo(), Canaux::mono(), true },
        { Canaux::stereo(), Canaux::stereo(), Canaux::stereo(), true },
        { Canaux::mono(), Canaux::mono(), Canaux::stereo(), true },
        { Canaux::stereo(), Canaux::stereo(), Canaux::discreteChannels (3), false },
        { Canaux::stereo(), Canaux::stereo(), Canaux::discreteChannels (1), false },
    };

    for (const auto& c : cas)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.entree);
        layout.inputBuses.add (c.cle);
        layout.outputBuses.add (c.sortie);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepte)
            << c.entree.getDescription() << " / " << c.sortie.getDescription() << " / " << c.cle.getDescription();
    }
}

TEST (GateProcessorEtat, SavedStateIsTheParameterTreeInTheBinaryXmlWrapper)
{
    GateProcessor p;
    const auto bloc = etatDe (p);
    ASSERT_GT (bloc.getSize(), 8u);

    const auto* octets = static_cast<const uint8_t*> (bloc.getData());
    // The wrapper is a 4-byte tag, a little-endian 32-bit text length, the XML text and a
    // terminating zero byte, so the size is 8 + length + 1.
    EXPECT_EQ (juce::String::fromUTF8 (reinterpret_cast<const char*> (octets), 4), "VC2!");
    const auto longueur = juce::ByteOrder::littleEndianInt (octets + 4);
    EXPECT_EQ (bloc.getSize(), 8u + longueur + 1u);
    EXPECT_EQ (octets[bloc.getSize() - 1], 0);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (bloc.getData(), (int) bloc.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("DORMELLA"));
    // One PARAM child per parameter, each with exactly two attributes (`id` and `value`), and no
    // attributes on the root.
    EXPECT_EQ (xml->getNumChildElements(), 15);
    EXPECT_EQ (xml->getNumAttributes(), 0);
    for (auto* enfant : xml->getChildIterator())
    {
        EXPECT_TRUE (enfant->hasTagName ("PARAM"));
        EXPECT_EQ (enfant->getNumAttributes(), 2);
    }
    EXPECT_EQ (xml->getChildByAttribute ("id", "seuil")->getDoubleAttribute ("value"), -40.0);
}

TEST (GateProcessorEtat, RoundTripGivesEveryParameterItsSavedValue)
{
    GateProcessor source;
    reglerTout (source);
    const auto attendu = toutesLesValeurs (source);
    const auto bloc = etatDe (source);

    GateProcessor cible;
    // The target must start out different, or a restore that did nothing would still pass.
    ASSERT_NE (toutesLesValeurs (cible), attendu);
    cible.setStateInformation (bloc.getData(), (int) bloc.getSize());
    const auto lues = toutesLesValeurs (cible);

    for (size_t i = 0; i < attendu.size(); ++i)
        EXPECT_FLOAT_EQ (lues[i], attendu[i]) << idsParametres[i];
}

TEST (GateProcessorEtat, BadStatesChangeNothing)
{
    GateProcessor modele;
    reglerTout (modele);
    auto bon = etatDe (modele);

    // Rewrites the first 8 bytes of a good state: the tag and then the count, each little-endian,
    // byte by byte.
    auto avecEntete = [&] (uint32_t magie, int32_t compte) {
        juce::MemoryBlock b (bon);
        auto* o = static_cast<uint8_t*> (b.getData());
        for (int i = 0; i < 4; ++i)
        {
            o[i] = (uint8_t) (magie >> (8 * i));
            o[4 + i] = (uint8_t) ((uint32_t) compte >> (8 * i));
        }
        return b;
    };

    struct Cas
    {
        const char* nom;
        juce::MemoryBlock bloc;
    };
    // "wrong magic" keeps the right count, size - 9 (8 header bytes and the terminator), so only
    // the tag is wrong. "not xml" declares 9 bytes and writes 10 bytes of plain text.
    const Cas cas[] = {
        { "8 bytes", juce::MemoryBlock (bon.getData(), 8) },
        { "4 bytes", juce::MemoryBlock (bon.getData(), 4) },
        { "empty", juce::MemoryBlock() },
        { "wrong magic", avecEntete (0x21324357, (int32_t) bon.getSize() - 9) },
        { "zero count", avecEntete (0x21324356, 0) },
        { "negative count", avecEntete (0x21324356, -5) },
        { "not xml",
          [] {
              juce::MemoryBlock b;
              juce::MemoryOutputStream o (b, false);
              o.writeInt (0x21324356);
              o.writeInt (9);
              o.write ("pas du xml", 10);
              return b;
          }() },
        { "another root", etatXml ("<AUTRE><PARAM id=\"seuil\" value=\"-10\"/></AUTRE>") },
    };

    for (const auto& c : cas)
    {
        GateProcessor p;
        const auto avant = toutesLesValeurs (p);
        p.setStateInformation (c.bloc.getData(), (int) c.bloc.getSize());
        EXPECT_EQ (toutesLesValeurs (p), avant) << c.nom;
    }
}

TEST (GateProcessorEtat, LowerCaseRootIsRestored)
{
    GateProcessor p;
    // A lower-case root name is accepted when reading.
    const auto bloc =
        etatXml ("<dormella><PARAM id=\"seuil\" value=\"-12.5\"/><PARAM id=\"mix\" value=\"40\"/></dormella>");
    p.setStateInformation (bloc.getData(), (int) bloc.getSize());
    EXPECT_FLOAT_EQ (valeur (p, "seuil"), -12.5f);
    EXPECT_FLOAT_EQ (valeur (p, "mix"), 40.0f);
}

TEST (GateProcessorEtat, LowerCaseRootIsSavedAgainUnderTheProcessorsRoot)
{
    GateProcessor p;
    const auto bloc = etatXml ("<dormella><PARAM id=\"seuil\" value=\"-12.5\"/></dormella>");
    p.setStateInformation (bloc.getData(), (int) bloc.getSize());
    const auto sauve = etatDe (p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (sauve.getData(), (int) sauve.getSize());
    ASSERT_NE (xml, nullptr);
    // The restored tree is renamed to the processor's upper-case root, both in the saved XML and
    // in the live state.
    EXPECT_EQ (xml->getTagName(), "DORMELLA");
    EXPECT_EQ (p.apvts.state.getType().toString(), "DORMELLA");
}

TEST (GateProcessorEtat, TextCutInsideAUtf8SequenceIsRefused)
{
    // Each text as its bytes stand, in JUCE's wrapper with its terminating zero: a lead byte
    // that the end cuts short, inside a value and inside an element. Read as UTF-8 regardless,
    // the reader steps over the zeros (the AddressSanitizer build sees it read past the text).
    const char* const textes[] = {
        "<DORMELLA><PARAM id=\"seuil\" value=\"-12\"/><n t=\"\xF1",
        "<DORMELLA><PARAM id=\"seuil\" value=\"-12\"/>\xE1",
    };
    for (const auto* texte : textes)
    {
        juce::MemoryBlock b;
        juce::MemoryOutputStream o (b, false);
        o.writeInt (0x21324356);
        // The count includes the terminating zero written on the next line. The whole state is
        // refused: even the valid PARAM before the cut leaves the threshold at its default of -40.
        o.writeInt ((int) std::strlen (texte) + 1);
        o.write (texte, std::strlen (texte) + 1);
        o.flush();
        GateProcessor p;
        p.setStateInformation (b.getData(), (int) b.getSize());
        EXPECT_FLOAT_EQ (valeur (p, "seuil"), -40.0f) << texte;
    }
}

TEST (GateProcessorEtat, StoredValuesThatAreNoFiniteNumberGiveTheDefault)
{
    // A value is read only as a plain finite decimal, optionally signed. Spaces, hex, units, lone
    // signs or points and overflow give the default -40 rather than the -32 set beforehand. "-500"
    // is clamped to the range's bottom, -80.
    const std::pair<const char*, float> cas[] = {
        { "nan", -40.0f }, { "inf", -40.0f },     { "-inf", -40.0f }, { "1e999", -40.0f }, { "abc", -40.0f },
        { "", -40.0f },    { "0x10", -40.0f },    { " -12", -40.0f }, { "-12 ", -40.0f },  { "-12dB", -40.0f },
        { "-", -40.0f },   { ".", -40.0f },       { "1e", -40.0f },   { "--3", -40.0f },   { "-12.5", -12.5f },
        { "+0", 0.0f },    { "-1.25e1", -12.5f }, { "-.5", -0.5f },   { "-500", -80.0f },
    };
    for (const auto& [texte, attendu] : cas)
    {
        GateProcessor p;
        reglerTout (p);
        const auto bloc = etatXml (juce::String ("<DORMELLA><PARAM id=\"seuil\" value=\"") + texte
                                   + "\"/><PARAM id=\"sortie\" value=\"5\"/></DORMELLA>");
        p.setStateInformation (bloc.getData(), (int) bloc.getSize());
        EXPECT_FLOAT_EQ (valeur (p, "seuil"), attendu) << '"' << texte << '"';
        // A bad value spoils only its own parameter; the other entries in the same state are still
        // applied.
        EXPECT_FLOAT_EQ (valeur (p, "sortie"), 5.0f) << texte; // the other values are restored

        // Saved again from a fresh instance, which held the default already, the value is there.
        GateProcessor frais;
        // The fresh instance already holds the default, yet the saved state must still carry a
        // `value` attribute for the threshold.
        frais.setStateInformation (bloc.getData(), (int) bloc.getSize());
        const auto sauve = etatDe (frais);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (sauve.getData(), (int) sauve.getSize());
        ASSERT_NE (xml, nullptr);
        const auto* seuil = xml->getChildByAttribute ("id", "seuil");
        ASSERT_TRUE (seuil->hasAttribute ("value")) << texte;
        EXPECT_FLOAT_EQ ((float) seuil->getDoubleAttribute ("value"), attendu) << texte;
    }
}

TEST (GateProcessorEtat, OversizedDeepOrIrregularXmlIsRefusedWhole)
{
    const juce::String debut (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DORMELLA><PARAM id=\"seuil\" value=\"-12\"/>");
    const auto imbrique = [] (int niveaux) {
        return juce::String::repeatedString ("<a>", niveaux) + juce::String::repeatedString ("</a>", niveaux);
    };
    // Subtracting 1 leaves room for the terminator, so the wrapped text with its zero byte is
    // exactly `octets` long: 64 × 1024 is read, one byte more is refused.
    const auto tailleTotale = [&] (int octets) // a state whose XML text is exactly this long
    {
        const juce::String fin ("</DORMELLA>");
        const auto reste = octets - 1 - (int) (debut.getNumBytesAsUTF8() + fin.getNumBytesAsUTF8());
        return debut + juce::String::repeatedString (" ", reste) + fin;
    };
    juce::String attributs ("<DORMELLA");
    for (int i = 0; attributs.length() < 70000; ++i)
        attributs << " x" << i << "=\"\"";

    struct Cas
    {
        const char* nom;
        juce::String xml;
        bool lu;
    };
    // Nesting deeper than 31 levels inside the root, DTDs, comments, CDATA and unknown references
    // refuse the whole state. Numeric and predefined references are read.
    const Cas cas[] = {
        { "31 levels inside the root", debut + imbrique (31) + "</DORMELLA>", true },
        { "32 levels inside the root", debut + imbrique (32) + "</DORMELLA>", false },
        { "30,000 levels", debut + imbrique (30000) + "</DORMELLA>", false },
        { "attributes that hide their closing tags",
          debut + juce::String::repeatedString ("<a x=\"/>\" y='</a>'>", 40) + "</DORMELLA>", false },
        { "64 KiB", tailleTotale (64 * 1024), true },
        { "64 KiB and one byte", tailleTotale (64 * 1024 + 1), false },
        { "40,000 unknown attributes", attributs + "><PARAM id=\"seuil\" value=\"-12\"/></DORMELLA>", false },
        { "references",
          debut
              + "<PARAM id=\"&#x6d;ix\" value=\"&#52;0\"/><n t=\"&amp;&lt;&gt;&quot;&apos;\">a &amp; b</n></DORMELLA>",
          true },
        { "an entity of a DTD",
          "<!DOCTYPE DORMELLA [<!ENTITY e \"<a><a><a>\">]>\n<DORMELLA>&e;<PARAM id=\"seuil\" "
          "value=\"-12\"/></DORMELLA>",
          false },
        { "a comment", debut + "<!-- </a> --></DORMELLA>", false },
        { "CDATA", debut + "<![CDATA[x]]></DORMELLA>", false },
        { "an unknown reference", debut + "<PARAM id=\"mix\" value=\"&e;\"/></DORMELLA>", false },
    };
    for (const auto& c : cas)
    {
        GateProcessor p;
        const auto bloc = essais::binaireDeXml (c.xml); // as it stands: etatXml would write it anew
        p.setStateInformation (bloc.getData(), (int) bloc.getSize());
        EXPECT_FLOAT_EQ (valeur (p, "seuil"), c.lu ? -12.0f : -40.0f) << c.nom;
        if (c.lu)
        {
            juce::MemoryBlock sauve;
            p.getStateInformation (sauve);
            // An accepted state that carried padding or unknown elements is saved back under 2048
            // bytes, so that material is not carried into the saved state.
            EXPECT_LT (sauve.getSize(), 2048u) << c.nom;
        }
    }
}

TEST (GateProcessorEtat, RandomAndTruncatedBytesNeverCrashNorChangeAnything)
{
    GateProcessor modele;
    reglerTout (modele);
    const auto bon = etatDe (modele);

    GateProcessor p;
    const auto avant = toutesLesValeurs (p);
    std::mt19937 aleatoire (1234);

    // Every prefix length in steps of 7 bytes, short of the full state, is fed to the same
    // processor.
    for (size_t longueur = 0; longueur + 1 < bon.getSize(); longueur += 7)
        p.setStateInformation (bon.getData(), (int) longueur);

    for (int essai = 0; essai < 2000; ++essai)
    {
        juce::MemoryBlock b (bon);
        auto* o = static_cast<uint8_t*> (b.getData());
        // Each later byte is replaced with probability 1 in 8. Even trials keep the 8-byte header
        // so the damage reaches the XML itself.
        const auto debut = essai % 2 == 0 ? 8u : 0u; // half keep the header, half not
        for (auto i = debut; i < b.getSize(); ++i)
            if (aleatoire() % 8 == 0)
                o[i] = (uint8_t) aleatoire();
        // Every parameter must stay finite whatever was parsed.
        p.setStateInformation (b.getData(), (int) b.getSize());
        for (auto* id : idsParametres)
            ASSERT_TRUE (std::isfinite (valeur (p, id))) << id;
        // An empty state between trials must itself be harmless.
        p.setStateInformation (nullptr, 0);
    }

    GateProcessor frais;
    for (int essai = 0; essai < 200; ++essai)
    {
        // At least 8 random bytes, so every blob has a full header to misread; a fresh processor
        // fed 200 of them must end with its defaults.
        std::vector<uint8_t> bruit (8 + aleatoire() % 200);
        for (auto& o : bruit)
            o = (uint8_t) aleatoire();
        frais.setStateInformation (bruit.data(), (int) bruit.size());
    }
    EXPECT_EQ (toutesLesValeurs (frais), avant);
}
