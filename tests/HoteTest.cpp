// dormella-host run as a user runs it, on the freshly built module.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "support/EtatBinaire.h"
#include "support/FichiersWav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
// Exit code and the captured stdout and stderr of one run of the host.
struct Resultat
{
    int code;
    std::string sortie, erreurs;
};

class Hote : public ::testing::Test
{
protected:
    void SetUp() override { dossier.createDirectory(); }
    void TearDown() override { dossier.deleteRecursively(); }

    juce::String chemin (const char* nom) const { return dossier.getChildFile (nom).getFullPathName(); }

    // Runs the host through the shell with both streams sent to files in the folder, then reads
    // the files back; a process that did not exit normally, such as one ended by a signal, reports
    // code -1.
    Resultat lancer (const juce::String& arguments) const
    {
        const auto sortie = dossier.getChildFile ("stdout.txt"), erreurs = dossier.getChildFile ("stderr.txt");
        const auto commande = juce::String (DORMELLA_HOTE) + " " + arguments + " > " + sortie.getFullPathName().quoted()
                              + " 2> " + erreurs.getFullPathName().quoted();
        const int etat = std::system (commande.toRawUTF8());
        return { WIFEXITED (etat) ? WEXITSTATUS (etat) : -1, sortie.loadFileAsString().toStdString(),
                 erreurs.loadFileAsString().toStdString() };
    }

    // Quoted because the path is pasted into a shell command line.
    static juce::String module() { return juce::String (DORMELLA_MODULE).quoted(); }

    /** The base port of this process, which the host and the plug-in it loads inherit. */
    static int portDeBase() { return std::atoi (std::getenv ("BRIVANE_PORT_ESSAI")); }

    /** Writes a float WAV of `canaux` channels: a tone at `niveau` (linear), `secondes` long. */
    juce::String ecrire (const char* nom, int canaux, double taux, double secondes, float niveau,
                         double frequence = 440.0) const
    {
        // The phase comes from the sample index over the rate, so every channel carries the same
        // tone, starting at zero.
        juce::AudioBuffer<float> b (canaux, (int) (secondes * taux));
        for (int c = 0; c < canaux; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i,
                             niveau * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequence * i / taux));
        return ecrire (nom, b, taux);
    }

    juce::String ecrire (const char* nom, const juce::AudioBuffer<float>& b, double taux) const
    {
        const auto fichier = dossier.getChildFile (nom);
        essais::ecrireWav (fichier, b, taux);
        return fichier.getFullPathName();
    }

    /** Bursts that open and close the gate: a tone at -10 dBFS and at -60 dBFS in turn, every
        `periode` samples. */
    static juce::AudioBuffer<float> salves (int canaux, int n, int periode, double frequence)
    {
        // 0.316 is about -10 dBFS and 0.001 about -60 dBFS. i / periode picks the half, so with
        // periode 4800 the level switches every 0.1 s; the phase always assumes 48000 Hz, and
        // adding c makes the channels differ.
        juce::AudioBuffer<float> b (canaux, n);
        for (int c = 0; c < canaux; ++c)
            for (int i = 0; i < n; ++i)
                b.setSample (
                    c, i,
                    ((i / periode) % 2 == 0 ? 0.316f : 0.001f)
                        * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequence * i / 48000.0 + c));
        return b;
    }

    /** Whether the plug-in's VST3 wrapper or its bus mapping asserted (sanitizer builds check
        assertions). JUCE's hosting side asserts on its own in every run of the host. */
    static bool wrapperAsserte (const std::string& erreurs)
    {
        // Only these two sources count, since other assertion lines on stderr come from the
        // hosting side and are expected.
        return erreurs.find ("Assertion failure in juce_VST3_Wrapper.cpp") != std::string::npos
               || erreurs.find ("Assertion failure in juce_VST3Common.h") != std::string::npos;
    }

    /** The component's own state inside a host state file (the plug-in's state, then the
        wrapper's private data), and the same host state with another component state. */
    static juce::MemoryBlock composantDe (const juce::MemoryBlock& hote)
    {
        // Comes back empty when the host state is not readable XML or has no IComponent element,
        // so callers must check what they get.
        juce::MemoryBlock composant;
        if (auto xml = essais::xmlDeBinaire (hote))
            if (auto* c = xml->getChildByName ("IComponent"))
                composant.fromBase64Encoding (c->getAllSubText());
        return composant;
    }

    static juce::MemoryBlock avecComposant (const juce::MemoryBlock& hote, const juce::MemoryBlock& composant)
    {
        auto xml = essais::xmlDeBinaire (hote);
        // Expects the state to parse and to have an IComponent element; its base64 text is
        // replaced, and the whole document goes back on one line into the binary form.
        auto* c = xml->getChildByName ("IComponent");
        c->deleteAllTextElements();
        c->addTextElement (composant.toBase64Encoding());
        return essais::binaireDeXml (xml->toString (juce::XmlElement::TextFormat().singleLine()));
    }

    static std::unique_ptr<juce::AudioFormatReader> lire (const juce::String& chemin)
    {
        // The stream is given over with deletion on failure, so a file that is not WAV gives
        // nullptr.
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (
            wav.createReaderFor (new juce::FileInputStream (juce::File (chemin)), true));
    }

    /** The peak of a file from `debut` to `fin` seconds (to the end when fin is 0). */
    static float crete (const juce::String& chemin, double debut, double fin = 0.0)
    {
        auto r = lire (chemin);
        juce::AudioBuffer<float> b ((int) r->numChannels, (int) r->lengthInSamples);
        r->read (&b, 0, b.getNumSamples(), 0, true, true);
        // Seconds become sample indices at the file's own rate: 0.1 to 0.4 s at 48000 Hz reads
        // 14400 samples from index 4800.
        const int de = (int) (debut * r->sampleRate);
        const int a = fin > 0.0 ? (int) (fin * r->sampleRate) : b.getNumSamples();
        float c = 0.0f;
        for (int i = 0; i < b.getNumChannels(); ++i)
            c = std::max (c, b.getMagnitude (i, de, a - de));
        return c;
    }

    /** The leader stand-in on a port, its member messages going to chef.txt. */
    FILE* lancerChef (const juce::String& port) const
    {
        auto* chef = popen (
            (juce::String (DORMELLA_CHEF) + " --port " + port + " > " + chemin ("chef.txt").quoted() + " 2> /dev/null")
                .toRawUTF8(),
            "w");
        juce::Thread::sleep (300);
        return chef;
    }

    juce::String journal() const { return dossier.getChildFile ("chef.txt").loadFileAsString(); }

    bool attendreTexte (const char* texte, int ms) const
    {
        const auto fin = juce::Time::getMillisecondCounterHiRes() + ms;
        // Polls the log every 50 ms until the text shows up or time runs out, then checks once
        // more so text arriving during the last wait still counts.
        while (! journal().contains (texte) && juce::Time::getMillisecondCounterHiRes() < fin)
            juce::Thread::sleep (50);
        return journal().contains (texte);
    }

    /** The number of the member that carries this track name. The host may have made a first
        instance just to read the module's description, which joined and left. */
    juce::String numeroDe (const char* piste) const
    {
        juce::String numero;
        // The last matching line wins, so the instance made only to read the description gives way
        // to the later one; the number is the line's first space-separated word.
        for (const auto& l : juce::StringArray::fromLines (journal()))
            if (l.contains (piste))
                numero = l.upToFirstOccurrenceOf (" ", false, false);
        return numero;
    }

    static void commander (FILE* chef, const juce::String& ligne)
    {
        std::fputs ((ligne + "\n").toRawUTF8(), chef);
        std::fflush (chef);
    }

    // A random 64-bit suffix keeps test processes running at the same time from sharing a folder.
    juce::File dossier { juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("dormella-hote-"
                                            + juce::String (juce::Random::getSystemRandom().nextInt64())) };
    // Keeps JUCE's message system set up for the whole life of the fixture.
    juce::ScopedJuceInitialiser_GUI juce;
};
} // namespace

TEST_F (Hote, InfoDescribesTheModule)
{
    // Asks for the module description as JSON on stdout.
    const auto r = lancer ("info " + module() + " --json");
    ASSERT_EQ (r.code, 0) << r.erreurs;
    const auto info = juce::JSON::parse (juce::String (r.sortie));

    EXPECT_EQ (info["vendor"].toString(), "Brivane");
    // Two classes are expected; only the first one's details are checked.
    ASSERT_EQ (info["classes"].size(), 2);
    EXPECT_EQ (info["classes"][0]["name"].toString(), "Dormella");
    EXPECT_EQ (info["classes"][0]["subCategories"].toString(), "Fx|Dynamics");
    EXPECT_EQ (info["classes"][0]["version"].toString(), "1.0.0");

    struct Bus
    {
        const char* direction;
        int index;
        const char* nom;
        bool actif;
    };
    // The sidechain input is declared but off by default; all three buses default to stereo.
    const Bus bus[] = { { "input", 0, "Entree", true },
                        { "input", 1, "Sidechain", false },
                        { "output", 0, "Sortie", true } };
    ASSERT_EQ (info["buses"].size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const auto& b = info["buses"][i];
        EXPECT_EQ (b["direction"].toString(), bus[i].direction);
        EXPECT_EQ ((int) b["index"], bus[i].index);
        EXPECT_EQ (b["name"].toString(), bus[i].nom);
        EXPECT_EQ (b["defaultLayout"].toString(), "Stereo");
        EXPECT_EQ ((bool) b["enabledByDefault"], bus[i].actif);
    }
    // Every main and sidechain layout pairing the host tried must have been accepted.
    for (const auto& d : *info["layouts"].getArray())
        EXPECT_TRUE ((bool) d["accepted"]) << d["main"].toString() << " / " << d["sidechain"].toString();

    // The latency the host sees: 5 ms.
    EXPECT_EQ ((int) info["latency"]["44100"], 221);
    // At 44100 Hz, 5 ms is 220.5 samples, reported as 221; at 48000 Hz it is exactly 240.
    EXPECT_EQ ((int) info["latency"]["48000"], 240);

    struct Parametre
    {
        const char* nom;
        const char* defaut;
        const char* label;
        bool aPas;
    };
    // Defaults are compared as displayed text, so the strings carry the plug-in's own formatting,
    // such as "1:inf" for the ratio and "Off" for the low-pass filter.
    const Parametre attendus[] = {
        { "Threshold", "-40.0", "dB", false }, { "Range", "-40.0", "dB", false },   { "Ratio", "1:inf", "", false },
        { "Attack", "1.0", "ms", false },      { "Hold", "30", "ms", false },       { "Release", "150", "ms", false },
        { "Hysteresis", "4.0", "dB", false },  { "Lookahead", "2.0", "ms", false }, { "Detection", "Peak", "", true },
        { "SC HPF", "20", "Hz", false },       { "SC LPF", "Off", "Hz", false },    { "Key Listen", "Off", "", true },
        { "SC Ext", "Off", "", true },         { "Mix", "100", "%", false },        { "Output", "0.0", "dB", false },
        { "Bypass", "Off", "", true },
    };
    const auto& parametres = *info["parameters"].getArray();
    ASSERT_EQ (parametres.size(), 16);
    for (int i = 0; i < 16; ++i)
    {
        SCOPED_TRACE (attendus[i].nom);
        EXPECT_EQ (parametres[i]["name"].toString(), attendus[i].nom);
        EXPECT_EQ (parametres[i]["default"].toString(), attendus[i].defaut);
        // The displayed text at the default must match the default string as well.
        EXPECT_EQ (parametres[i]["text"].toString(), attendus[i].defaut);
        EXPECT_EQ (parametres[i]["label"].toString(), attendus[i].label);
        // On/off and choice parameters report two steps.
        if (attendus[i].aPas)
            EXPECT_EQ ((int) parametres[i]["steps"], 2);
        else
            EXPECT_EQ ((int) parametres[i]["steps"], 0x7fffffff); // float parameters report no step count
    }
}

TEST_F (Hote, ProcessKeepsLengthAndChannels)
{
    for (const int canaux : { 1, 2 })
    {
        // 1.5 s at 44100 Hz is 66150 samples, which 300-sample blocks do not divide, so each run
        // ends on a short block of 150.
        const auto entree = ecrire ("entree.wav", canaux, 44100.0, 1.5, 0.5f);
        const auto r =
            lancer ("process " + module() + " --in " + entree.quoted() + " --out " + chemin ("sortie.wav").quoted()
                    + " --block 300 --set Threshold=-35 --set Ratio=1:4 --track Voix");
        ASSERT_EQ (r.code, 0) << r.erreurs;
        // Stdout reports the latency and a speed as a multiple of real time.
        EXPECT_NE (r.sortie.find ("latency: 221 samples"), std::string::npos) << r.sortie;
        EXPECT_NE (r.sortie.find ("x real time"), std::string::npos);

        const auto sortie = lire (chemin ("sortie.wav"));
        ASSERT_NE (sortie, nullptr);
        EXPECT_EQ ((int) sortie->numChannels, canaux);
        // The output has exactly as many samples as the input, and the channel count follows the
        // input.
        EXPECT_EQ (sortie->lengthInSamples, (juce::int64) (1.5 * 44100.0));
        EXPECT_EQ (sortie->bitsPerSample, 32u);
        EXPECT_TRUE (sortie->usesFloatingPointData);
    }
}

TEST_F (Hote, SavedStateComesBack)
{
    const auto entree = ecrire ("entree.wav", 2, 48000.0, 0.2, 0.1f);
    // The first run sets four parameters, including the filter off and RMS detection, and saves
    // the host state.
    const auto premier =
        lancer ("process " + module() + " --in " + entree.quoted() + " --out " + chemin ("a.wav").quoted()
                + " --set Threshold=-35 --set Ratio=1:4 --set \"SC LPF=OFF\" --set Detection=RMS" + " --state-out "
                + chemin ("etat.bin").quoted());
    ASSERT_EQ (premier.code, 0) << premier.erreurs;
    // The second run sets nothing: it loads that state and saves it again, so any value found
    // below went through both a load and a save.
    const auto second =
        lancer ("process " + module() + " --in " + entree.quoted() + " --out " + chemin ("b.wav").quoted()
                + " --state-in " + chemin ("etat.bin").quoted() + " --state-out " + chemin ("encore.bin").quoted());
    ASSERT_EQ (second.code, 0) << second.erreurs;

    // The host keeps the plug-in's own state (the parameter tree as XML in the binary wrapper)
    // inside its own record, as a DAW does.
    juce::MemoryBlock etat;
    ASSERT_TRUE (juce::File (chemin ("encore.bin")).loadFileAsData (etat));
    const auto composant = composantDe (etat);
    const auto xml = essais::xmlDeBinaire (composant);
    ASSERT_NE (xml, nullptr);
    ASSERT_TRUE (xml->hasTagName ("DORMELLA"));
    for (const auto* id : { "seuil", "ratio", "lpf", "detection" })
        ASSERT_NE (xml->getChildByAttribute ("id", id), nullptr) << id;
    const auto valeur = [&] (const char* id) {
        return xml->getChildByAttribute ("id", id)->getDoubleAttribute ("value");
    };
    EXPECT_NEAR (valeur ("seuil"), -35.0, 1.0e-4);
    EXPECT_NEAR (valeur ("ratio"), 4.0, 1.0e-4);
    // SC LPF set to "OFF" is stored as 20000, and RMS detection as choice index 1.
    EXPECT_NEAR (valeur ("lpf"), 20000.0, 1.0e-4);
    EXPECT_EQ (valeur ("detection"), 1.0);
}

TEST_F (Hote, DamagedProjectsOpenWithoutCrashingTheHost)
{
    const auto entree = ecrire ("entree.wav", 2, 48000.0, 0.1, 0.1f);
    const auto premier =
        lancer ("process " + module() + " --in " + entree.quoted() + " --out " + chemin ("a.wav").quoted()
                + " --set Threshold=-35 --state-out " + chemin ("etat.bin").quoted());
    ASSERT_EQ (premier.code, 0) << premier.erreurs;
    juce::MemoryBlock hote;
    ASSERT_TRUE (juce::File (chemin ("etat.bin")).loadFileAsData (hote));
    const auto composant = composantDe (hote);
    const auto* octets = static_cast<const char*> (composant.getData());
    // The component starts with a 4-byte tag and then a little-endian count of the plug-in's XML
    // text bytes, followed by that text and a zero; with 200 bytes of text, the wrapper's data
    // starts at 8 + 200 + 1 = 209.
    const auto partPlugin = 8 + juce::ByteOrder::littleEndianInt (octets + 4) + 1; // "VC2!", count, text, zero
    ASSERT_LT (partPlugin, composant.getSize());
    const juce::MemoryBlock queue (octets + partPlugin, composant.getSize() - partPlugin); // the wrapper's data

    // The plug-in's part written anew, the wrapper's data kept.
    const auto avecXml = [&] (const juce::String& texte) {
        auto b = essais::binaireDeXml (texte);
        b.append (queue.getData(), queue.getSize());
        return b;
    };
    auto longueurAbimee = composant;
    const juce::uint64 longueur = 0x7fff0000;
    // Size minus 15 minus 8 points at the 8 bytes ahead of the 15-character marker at the
    // component's end; 0x7fff0000 claims far more bytes than exist.
    longueurAbimee.copyFrom (&longueur, (int) composant.getSize() - 15 - 8, 8); // before "JUCEPrivateData"

    struct Cas
    {
        const char* nom;
        juce::MemoryBlock composant;
        double seuil;
    };
    // A damaged private-data length leaves the plug-in's part intact, so -35 survives. The other
    // two fall back to the -40 default, even the nested file whose seuil reads -20, so that part
    // is set aside as a whole.
    const Cas cas[] = {
        { "a private-data length past the end", longueurAbimee, -35.0 },
        { "30,000 nested elements",
          avecXml ("<DORMELLA><PARAM id=\"seuil\" value=\"-20\"/>" + juce::String::repeatedString ("<a>", 30000)
                   + juce::String::repeatedString ("</a>", 30000) + "</DORMELLA>"),
          -40.0 },
        { "a stored value that is no number", avecXml ("<DORMELLA><PARAM id=\"seuil\" value=\"abc\"/></DORMELLA>"),
          -40.0 },
    };
    for (const auto& c : cas)
    {
        // Each damaged component goes back into the first run's host state, so it is the only
        // thing that differs.
        const auto abime = avecComposant (hote, c.composant);
        ASSERT_TRUE (juce::File (chemin ("abime.bin")).replaceWithData (abime.getData(), abime.getSize()));
        const auto r =
            lancer ("process " + module() + " --in " + entree.quoted() + " --out " + chemin ("b.wav").quoted()
                    + " --state-in " + chemin ("abime.bin").quoted() + " --state-out " + chemin ("relu.bin").quoted());
        // A clean exit is required: a damaged state must neither crash the host nor fail the run.
        ASSERT_EQ (r.code, 0) << c.nom << "\n" << r.erreurs;
        juce::MemoryBlock relu;
        ASSERT_TRUE (juce::File (chemin ("relu.bin")).loadFileAsData (relu));
        const auto xml = essais::xmlDeBinaire (composantDe (relu));
        ASSERT_NE (xml, nullptr) << c.nom;
        // The value is read back from a fresh save, so it is what the plug-in actually kept.
        EXPECT_NEAR (xml->getChildByAttribute ("id", "seuil")->getDoubleAttribute ("value"), c.seuil, 1.0e-4) << c.nom;
    }
}

TEST_F (Hote, BlocksLongerThanAnnouncedGiveTheOutputOfARunPreparedForThem)
{
    // 1.3 s: no block size below divides it, so every run ends on a short block.
    const auto entree = ecrire ("salves.wav", salves (2, 62400, 4800, 440.0), 48000.0);
    // A mono key with another period and tone, so the key and the track would open the gate at
    // different times.
    const auto cle = ecrire ("cle.wav", salves (1, 62400, 7000, 1000.0), 48000.0);

    struct Cas
    {
        int annonce, bloc;
        bool avecCle;
    };
    const Cas cas[] = {
        { 512, 1024, false }, // twice the announced size: scratch channels overlap
        { 512, 4096, false }, // past the scratch buffer's end
        { 300, 1000, true },  // a last piece shorter than the others, keyed by the sidechain
        { 1, 64, false },     // pieces of one sample
        { 64, 8192, true },
    };
    for (const auto& c : cas)
    {
        const auto nom = std::to_string (c.bloc) + " samples announced as " + std::to_string (c.annonce);
        // Options shared by both runs, Hold=0 included, so the two outputs differ only by what the
        // plug-in was prepared for.
        const auto communs = "process " + module() + " --in " + entree.quoted() + " --block " + juce::String (c.bloc)
                             + (c.avecCle ? " --sidechain " + cle.quoted() + " --set \"SC Ext=On\"" : juce::String())
                             + " --set Hold=0 --out ";
        // The reference run is prepared for the very block size it then gets.
        const auto attendu = lancer (communs + chemin ("attendu.wav").quoted());
        ASSERT_EQ (attendu.code, 0) << nom << "\n" << attendu.erreurs;
        // --announce makes the host prepare the plug-in for fewer samples than each block then
        // holds.
        const auto r = lancer (communs + chemin ("long.wav").quoted() + " --announce " + juce::String (c.annonce));
        ASSERT_EQ (r.code, 0) << nom << "\n" << r.erreurs;
        EXPECT_FALSE (wrapperAsserte (r.erreurs)) << nom << "\n" << r.erreurs;
        // The two outputs must match sample for sample.
        EXPECT_EQ (essais::echantillonsDifferents (chemin ("attendu.wav"), chemin ("long.wav")), 0) << nom;
    }
}

TEST_F (Hote, MissingBusArraysAreSilenceInAndNothingOut)
{
    // Block 3 of 512, within a burst the gate lets through, comes with a null input or output
    // bus array: the engine's delay line holds sound when it comes.
    auto materiau = salves (2, 24000, 3000, 440.0);
    // The level switches every 3000 samples, so block 3, samples 1536 to 2047, falls in the first
    // loud burst.
    const auto entree = ecrire ("salves.wav", materiau, 48000.0);
    // A copy with that block silenced: what the plug-in should hear when the input bus array is
    // missing.
    materiau.clear (3 * 512, 512);
    const auto blocMuet = ecrire ("bloc-muet.wav", materiau, 48000.0);

    const auto traiter = [&] (const juce::String& in, const char* out, const char* option) {
        // Blocks of 512 fix the numbering that --null-input and --null-output refer to.
        const auto r = lancer ("process " + module() + " --in " + in.quoted() + " --out " + chemin (out).quoted()
                               + " --block 512 " + option);
        EXPECT_EQ (r.code, 0) << option << "\n" << r.erreurs;
        EXPECT_FALSE (wrapperAsserte (r.erreurs)) << option << "\n" << r.erreurs;
    };
    traiter (entree, "normal.wav", "");
    traiter (blocMuet, "muet.wav", "");
    traiter (entree, "sans-entree.wav", "--null-input 3");
    traiter (entree, "sans-sortie.wav", "--null-output 3");

    // No input: the plug-in heard silence, and the rest of the track goes on from there.
    EXPECT_EQ (essais::echantillonsDifferents (chemin ("muet.wav"), chemin ("sans-entree.wav")), 0);

    // No output: the host has silence for that block, and the plug-in still took the block's
    // input in (the blocks after it equal the normal run's, its delay line included).
    const auto normal = essais::lireWav (chemin ("normal.wav")),
               sansSortie = essais::lireWav (chemin ("sans-sortie.wav"));
    ASSERT_EQ (normal.getNumSamples(), sansSortie.getNumSamples());
    ASSERT_EQ (sansSortie.getNumChannels(), 2);
    for (int c = 0; c < 2; ++c)
    {
        // The normal run is loud in that block, so the zeros checked next are not just a quiet
        // passage.
        EXPECT_GT (normal.getMagnitude (c, 3 * 512, 512), 0.1f) << c;
        EXPECT_EQ (sansSortie.getMagnitude (c, 3 * 512, 512), 0.0f) << c;
        int differentes = 0;
        for (int i = 0; i < normal.getNumSamples(); ++i)
            if (i < 3 * 512 || i >= 4 * 512)
                differentes += normal.getSample (c, i) != sansSortie.getSample (c, i) ? 1 : 0;
        EXPECT_EQ (differentes, 0) << c;
    }
}

TEST_F (Hote, SidechainKeysTheGateWithScExtOn)
{
    // A quiet track the gate closes on, keyed by a loud sidechain a third as long (padded).
    const auto entree = ecrire ("calme.wav", 2, 48000.0, 1.5, 0.003f);
    // The key is about -6 dBFS and lasts 0.5 s of the track's 1.5 s.
    const auto cle = ecrire ("cle.wav", 1, 48000.0, 0.5, 0.5f, 1000.0);
    const auto avec = lancer ("process " + module() + " --in " + entree.quoted() + " --out "
                              + chemin ("avec.wav").quoted() + " --sidechain " + cle.quoted() + " --set \"SC Ext=On\"");
    const auto sans = lancer ("process " + module() + " --in " + entree.quoted() + " --out "
                              + chemin ("sans.wav").quoted() + " --sidechain " + cle.quoted());
    ASSERT_EQ (avec.code, 0) << avec.erreurs;
    ASSERT_EQ (sans.code, 0) << sans.erreurs;

    EXPECT_GT (crete (chemin ("avec.wav"), 0.1, 0.4), 0.0025f); // open while the key sounds
    // Closed here means taken down by the -40 dB range, to about 0.00003, far under 0.0005.
    EXPECT_LT (crete (chemin ("avec.wav"), 1.0), 0.0005f);      // closed again after it
    // Without SC Ext, the sidechain file is loaded but the track keys itself.
    EXPECT_LT (crete (chemin ("sans.wav"), 0.1, 0.4), 0.0005f); // keyed by itself: closed
}

TEST_F (Hote, BypassGivesTheDryTrackDelayed)
{
    // 0.001 is -60 dBFS, under the default threshold.
    const auto entree = ecrire ("entree.wav", 1, 48000.0, 0.5, 0.001f);
    const auto r = lancer ("process " + module() + " --in " + entree.quoted() + " --out "
                           + chemin ("sortie.wav").quoted() + " --bypass");
    ASSERT_EQ (r.code, 0) << r.erreurs;
    // The peak is read from 0.25 s on, well past the 5 ms delay.
    EXPECT_NEAR (crete (chemin ("sortie.wav"), 0.25), 0.001f, 1.0e-5f); // the gate would have taken it down 40 dB
}

TEST_F (Hote, ErrorsSayWhatIsWrongAndWriteNothing)
{
    const auto entree = ecrire ("entree.wav", 2, 48000.0, 0.2, 0.1f);
    // A key at 44100 Hz against a 48000 Hz track; the error must name the rate.
    const auto autreTaux = ecrire ("cle.wav", 1, 44100.0, 0.2, 0.1f);
    // An empty folder with a bundle's name, and a text file with a WAV name.
    dossier.getChildFile ("vide.vst3").createDirectory();
    dossier.getChildFile ("texte.wav").replaceWithText ("pas du son");
    const auto sortie = chemin ("sortie.wav").quoted();

    struct Cas
    {
        juce::String arguments;
        const char* message;
    };
    // The cases cover modules that cannot be read, unreadable audio, each kind of bad --set, a
    // missing --out and bad numbers for the block options.
    const Cas cas[] = {
        { "info " + chemin ("vide.vst3").quoted(), "not a VST3 bundle" },
        { "info /nowhere/Dormella.vst3", "not a VST3 bundle" },
        { "process " + module() + " --in " + chemin ("absent.wav").quoted() + " --out " + sortie,
          "no such audio file" },
        { "process " + module() + " --in " + chemin ("texte.wav").quoted() + " --out " + sortie,
          "not a readable audio file" },
        { "process " + module() + " --in " + entree.quoted() + " --out " + sortie + " --sidechain "
              + autreTaux.quoted(),
          "44100 Hz" },
        { "process " + module() + " --in " + entree.quoted() + " --out " + sortie + " --set Seuil=-30",
          "unknown parameter: Seuil" },
        { "process " + module() + " --in " + entree.quoted() + " --out " + sortie + " --set Threshold=loud",
          "is not a value of Threshold" },
        { "process " + module() + " --in " + entree.quoted() + " --out " + sortie + " --set Threshold=nan",
          "is not a value of Threshold" },
        { "process " + module() + " --in " + entree.quoted() + " --out " + sortie + " --set Detection=Fast",
          "is not a value of Detection" },
        { "process " + module() + " --in " + entree.quoted(), "needs --in IN.wav and --out OUT.wav" },
        { "process " + module() + " --in " + entree.quoted() + " --out " + sortie + " --block 0", "--block" },
        { "process " + module() + " --in " + entree.quoted() + " --out " + sortie + " --announce 0", "--announce" },
        { "process " + module() + " --in " + entree.quoted() + " --out " + sortie + " --null-input first",
          "--null-input needs a non-negative number" },
    };

    for (const auto& c : cas)
    {
        const auto r = lancer (c.arguments);
        EXPECT_NE (r.code, 0) << c.arguments;
        EXPECT_NE (r.erreurs.find (c.message), std::string::npos) << c.arguments << "\n" << r.erreurs;
        // Exactly one line of error text per failure.
        EXPECT_EQ (std::count (r.erreurs.begin(), r.erreurs.end(), '\n'), 1) << r.erreurs;
        // No case may leave an output file; since every case shares the name, a leftover would
        // also fail the cases after it.
        EXPECT_FALSE (juce::File (chemin ("sortie.wav")).exists()) << c.arguments;
    }
}

TEST_F (Hote, LoadsAModuleItDidNotBuild)
{
    // A module from the system plug-in folder, tested only when installed.
    const juce::File zam ("/usr/lib/vst3/ZamComp.vst3");
    if (! zam.isDirectory())
        GTEST_SKIP() << "zam-plugins is not installed";

    const auto r = lancer ("info " + zam.getFullPathName().quoted() + " --json");
    ASSERT_EQ (r.code, 0) << r.erreurs;
    const auto info = juce::JSON::parse (juce::String (r.sortie));
    // The vendor must come from the module that was read, not from the plug-in built here.
    EXPECT_FALSE (info["vendor"].toString().contains ("Brivane"));
    EXPECT_GE (info["classes"].size(), 1);
    EXPECT_GT (info["parameters"].size(), 0);
}

TEST_F (Hote, DemoTakesTheNoiseDown)
{
    const auto r = lancer ("demo " + module() + " --out " + chemin ("demo").quoted());
    ASSERT_EQ (r.code, 0) << r.erreurs;
    EXPECT_TRUE (dossier.getChildFile ("demo/demo-in.wav").existsAsFile());
    EXPECT_TRUE (dossier.getChildFile ("demo/demo-out.wav").existsAsFile());

    // Takes the figure after "out: " on stdout, which must be above 30.
    const auto ligne = r.sortie.substr (r.sortie.find ("out: ") + 5);
    EXPECT_GT (std::atof (ligne.c_str()), 30.0) << r.sortie;
}

TEST_F (Hote, EndToEndWithTheLeaderStandIn)
{
    // The leader stand-in on this test's base port, the host playing a voice-like file in real time.
    const auto port = juce::String (portDeBase());
    // Started before the host, so the host's plug-in has something to join.
    FILE* chef = lancerChef (port);
    ASSERT_NE (chef, nullptr);

    const auto entree = ecrire ("voix.wav", 2, 48000.0, 4.0, 0.25f, 180.0);
    // The variable sends the plug-in to this port. The trailing & returns at once, so a 0 from
    // system only means the shell started the command.
    const auto commande = "BRIVANE_PORT_ESSAI=" + port + " " + juce::String (DORMELLA_HOTE) + " process " + module()
                          + " --in " + entree.quoted() + " --out " + chemin ("sortie.wav").quoted()
                          + " --track \"Lead Vox\" --realtime --hold 1 --state-out " + chemin ("etat.bin").quoted()
                          + " > /dev/null 2> " + chemin ("hote.txt").quoted() + " &";
    ASSERT_EQ (std::system (commande.toRawUTF8()), 0);

    ASSERT_TRUE (attendreTexte ("{\"type\": \"bonjour\"", 8000)) << journal();
    ASSERT_TRUE (attendreTexte ("Lead Vox", 8000)) << journal(); // in the bonjour or as "piste"

    // Takes the member number from the log and sets that member's seuil, raw, to -32.
    commander (chef, "regler " + numeroDe ("Lead Vox") + " seuil brut -32");
    ASSERT_TRUE (attendreTexte ("\"type\": \"mesures\"", 5000)) << journal();

    // Wait for the host to finish (4 s of material and 1 s of hold).
    const auto fin = juce::Time::getMillisecondCounterHiRes() + 15000;
    // The output file appears once the host finishes; it is polled every 100 ms for up to 15 s.
    while (! juce::File (chemin ("sortie.wav")).existsAsFile() && juce::Time::getMillisecondCounterHiRes() < fin)
        juce::Thread::sleep (100);
    ASSERT_TRUE (juce::File (chemin ("sortie.wav")).existsAsFile())
        << juce::File (chemin ("hote.txt")).loadFileAsString();
    juce::Thread::sleep (300);
    commander (chef, "quitter");
    pclose (chef);

    // One "piste" at most; mesures about every 300 ms while the file played.
    const auto lignes = juce::StringArray::fromLines (journal());
    int pistes = 0, mesures = 0;
    for (const auto& l : lignes)
    {
        pistes += l.contains ("\"type\": \"piste\"") ? 1 : 0;
        mesures += l.contains ("\"type\": \"mesures\"") ? 1 : 0;
    }
    EXPECT_LE (pistes, 1);
    // At one per 300 ms, 4 s of playing alone gives about 13; the bounds leave room for timing.
    EXPECT_GE (mesures, 8);
    EXPECT_LE (mesures, 20);

    // The leader's "regler" reached the parameter the host saved.
    juce::MemoryBlock etat;
    ASSERT_TRUE (juce::File (chemin ("etat.bin")).loadFileAsData (etat));
    const auto hote = essais::xmlDeBinaire (etat);
    ASSERT_NE (hote, nullptr);
    juce::MemoryBlock composant;
    // Decoded here rather than through composantDe, so a failed decode fails the test at this
    // point.
    ASSERT_TRUE (composant.fromBase64Encoding (hote->getChildByName ("IComponent")->getAllSubText()));
    const auto xml = essais::xmlDeBinaire (composant);
    ASSERT_NE (xml, nullptr);
    EXPECT_NEAR (xml->getChildByAttribute ("id", "seuil")->getDoubleAttribute ("value"), -32.0, 1.0e-4);
}

TEST_F (Hote, TheLeadersMeasurementThroughTheHost)
{
    // A voice-like file the analysis accepts: syllables at -12 dBFS over noise at -50 dBFS.
    juce::AudioBuffer<float> voix (2, 8 * 48000);
    juce::Random alea (7);
    for (int i = 0; i < voix.getNumSamples(); ++i)
    {
        // 14400 samples is 0.3 s at 48000 Hz, so silence and speech alternate every 0.3 s.
        const bool parle = (i / 14400) % 2 == 1;
        const auto v =
            (parle ? 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 180.0 * i / 48000.0) : 0.0f)
            + 0.00316f * (2.0f * alea.nextFloat() - 1.0f);
        voix.setSample (0, i, v);
        voix.setSample (1, i, v);
    }
    const auto fichier = dossier.getChildFile ("voix8.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (
            wav.createWriterFor (new juce::FileOutputStream (fichier), 48000.0, 2, 32, {}, 0));
        w->writeFromAudioSampleBuffer (voix, 0, voix.getNumSamples());
    }

    const auto port = juce::String (portDeBase() + 1);
    FILE* chef = lancerChef (port);
    ASSERT_NE (chef, nullptr);
    const auto commande = "BRIVANE_PORT_ESSAI=" + port + " " + juce::String (DORMELLA_HOTE) + " process " + module()
                          + " --in " + fichier.getFullPathName().quoted() + " --out " + chemin ("sortie.wav").quoted()
                          + " --track \"Audio 1\" --realtime --hold 2 > /dev/null 2>&1 &";
    ASSERT_EQ (std::system (commande.toRawUTF8()), 0);

    ASSERT_TRUE (attendreTexte ("Audio 1", 8000)) << journal();
    // Asked once the host plays (its measurements arrive); before that the plug-in is not prepared.
    ASSERT_TRUE (attendreTexte ("\"type\": \"mesures\"", 8000)) << journal();
    // Asks that member for a listening numbered 12, of type voix.
    commander (chef, "ecoute " + numeroDe ("Audio 1") + " 12 voix");

    // Six seconds of listening, then the analysis: the status ends "fini" with a "resultat".
    const bool fini = attendreTexte ("\"fini\": true, \"resultat\": {\"instrument\": \"Voix\"", 15000);
    commander (chef, "quitter");
    pclose (chef);
    EXPECT_TRUE (fini) << journal().getLastCharacters (2000);
    // Earlier, the status must have shown listening 12 in its listening phase, not yet finished.
    EXPECT_TRUE (journal().contains ("\"ecouteChef\": {\"n\": 12, \"fini\": false, \"phase\": \"ecoute\""));

    // Let the host finish its file before the folder goes.
    const auto fin = juce::Time::getMillisecondCounterHiRes() + 15000;
    // TearDown deletes the folder, so the test waits here until the host has written its file.
    while (! juce::File (chemin ("sortie.wav")).existsAsFile() && juce::Time::getMillisecondCounterHiRes() < fin)
        juce::Thread::sleep (100);
}
