// The 64-bit Windows module and its stand-ins under Wine, beside the Linux ones: the module file
// a Windows host loads, the factory it declares, its audio and saved states against the Linux
// module's, and its network member (Winsock) against the leader stand-ins. Run by
// tests/SousWine.sh, which gives Wine ($WINE), its prefix and a display.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "support/EtatBinaire.h"
#include "support/FichiersWav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace
{
// Exit status and captured output of one command run by lancer; code is -1 when the process did
// not exit normally.
struct Resultat
{
    int code;
    std::string sortie, erreurs;
};

/** Where a Linux program and its Windows build take turns on the same case. */
enum class Systeme
{
    linux,
    windows
};

const char* nomDe (Systeme s) { return s == Systeme::linux ? "Linux" : "Windows"; }

// Each test gets its own randomly named temp directory, created in SetUp and removed with its
// contents in TearDown. Commands, inputs and outputs all live there.
class Windows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp skips the test body, so a missing Wine or Windows host gives
        // one clear failure instead of a string of failed commands.
        ASSERT_NE (std::getenv ("WINE"), nullptr) << "run through tests/SousWine.sh, which sets WINE";
        ASSERT_TRUE (juce::File (DORMELLA_HOTE_WINDOWS).existsAsFile())
            << DORMELLA_HOTE_WINDOWS << " is missing: scripts/windows.sh builds it";
        dossier.createDirectory();
    }
    void TearDown() override { dossier.deleteRecursively(); }

    juce::String chemin (const juce::String& nom) const { return dossier.getChildFile (nom).getFullPathName(); }

    /** A path as a program of that system names it: Wine shows the Linux root as drive Z:. */
    static juce::String pour (Systeme s, const juce::String& cheminLinux)
    {
        // For example, /tmp/d/a.wav becomes Z:\tmp\d\a.wav for Windows. Both forms come back
        // quoted so that spaces survive the shell.
        return (s == Systeme::linux ? cheminLinux : "Z:" + cheminLinux.replaceCharacter ('/', '\\')).quoted();
    }

    static juce::String programme (Systeme s, const char* linux, const char* windows)
    {
        if (s == Systeme::linux)
            return juce::String (linux).quoted();
        // A Windows program runs as an argument to the Wine binary named by $WINE, and each part
        // is quoted on its own.
        return juce::String (std::getenv ("WINE")).quoted() + " " + juce::String (windows).quoted();
    }

    static juce::String hote (Systeme s) { return programme (s, DORMELLA_HOTE, DORMELLA_HOTE_WINDOWS); }
    static juce::String module (Systeme s)
    {
        // The module path goes through pour, so the Windows host receives its Z: form. The Windows
        // host binary itself is given to Wine as a Linux path.
        return pour (s, s == Systeme::linux ? DORMELLA_MODULE : DORMELLA_MODULE_WINDOWS);
    }

    // Runs commande through the shell with stdout and stderr redirected to fixed files in the test
    // directory, then reads both back; each call overwrites the previous capture.
    Resultat lancer (const juce::String& commande) const
    {
        const auto sortie = dossier.getChildFile ("stdout.txt"), erreurs = dossier.getChildFile ("stderr.txt");
        const int etat = std::system (
            (commande + " > " + sortie.getFullPathName().quoted() + " 2> " + erreurs.getFullPathName().quoted())
                .toRawUTF8());
        // WIFEXITED and WEXITSTATUS decode the POSIX wait status that std::system returns; a
        // process ended by a signal reports -1.
        return { WIFEXITED (etat) ? WEXITSTATUS (etat) : -1, sortie.loadFileAsString().toStdString(),
                 erreurs.loadFileAsString().toStdString() };
    }

    /** Runs the host stand-in of that system on its module with these arguments; paths in
        them are named by `pour`. */
    Resultat lancerHote (Systeme s, const juce::String& arguments) const
    {
        // Every occurrence of MODULE in arguments becomes that system's module path, as in "info
        // MODULE --json".
        return lancer (hote (s) + " " + arguments.replace ("MODULE", module (s)));
    }

    // Writes the buffer as a WAV in the test directory and returns its Linux path; callers pass
    // that path through pour for the Windows side.
    juce::String ecrire (const juce::String& nom, const juce::AudioBuffer<float>& b, double taux) const
    {
        essais::ecrireWav (dossier.getChildFile (nom), b, taux);
        return chemin (nom);
    }

    /** Tone bursts at -10 dBFS over a -60 dBFS tone, every `periode` samples, each channel
        its own phase: the gate opens and closes. */
    static juce::AudioBuffer<float> salves (int canaux, int n, int periode, double frequence, double taux)
    {
        // Amplitude alternates every periode samples, with even blocks at 0.316 and odd blocks at
        // 0.001. With periode 4800 at 48000 Hz that is 100 ms loud, then 100 ms quiet. Adding c
        // radians to the phase offsets each channel.
        juce::AudioBuffer<float> b (canaux, n);
        for (int c = 0; c < canaux; ++c)
            for (int i = 0; i < n; ++i)
                b.setSample (c, i,
                             ((i / periode) % 2 == 0 ? 0.316f : 0.001f)
                                 * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequence * i / taux + c));
        return b;
    }

    static juce::MemoryBlock octets (const juce::String& fichier)
    {
        // Whole file contents as raw bytes, so that two outputs can be compared byte for byte.
        juce::MemoryBlock b;
        juce::File (fichier).loadFileAsData (b);
        return b;
    }

    /** The threshold inside a host state file written by --state-out: the component's state,
        in base64 inside the host's XML, holds the plug-in's. NaN when it is not there. */
    static double seuilSauve (const juce::String& fichier)
    {
        // Any missing layer yields NaN: the host XML, its IComponent child, the base64 decoding,
        // the inner XML or the seuil element. A NaN result makes the EXPECT_NEAR that uses it
        // fail.
        const auto hote = essais::xmlDeBinaire (octets (fichier));
        juce::MemoryBlock composant;
        if (hote == nullptr || hote->getChildByName ("IComponent") == nullptr
            || ! composant.fromBase64Encoding (hote->getChildByName ("IComponent")->getAllSubText()))
            return std::nan ("");
        const auto xml = essais::xmlDeBinaire (composant);
        // The inner state is searched for the child whose id attribute is seuil, and that child's
        // value attribute is read as a double.
        auto* seuil = xml != nullptr ? xml->getChildByAttribute ("id", "seuil") : nullptr;
        return seuil != nullptr ? seuil->getDoubleAttribute ("value") : std::nan ("");
    }

    /** The base port of this process, which the programs it starts inherit. */
    static int portDeBase() { return std::atoi (std::getenv ("BRIVANE_PORT_ESSAI")); }

    // A random 64-bit suffix gives each test instance its own directory under the system temp
    // folder.
    juce::File dossier { juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("dormella-windows-"
                                            + juce::String (juce::Random::getSystemRandom().nextInt64())) };
    juce::ScopedJuceInitialiser_GUI juce;
};

/** The module file's exports, imported DLLs and section names, as MinGW's objdump reads them. */
struct Image
{
    // format is the text after "file format" in objdump's header. The sets hold export names,
    // lower-cased DLL names and section names.
    std::string format;
    std::set<std::string> exports, imports, sections;
};

Image lireImage (const juce::String& fichier)
{
    Image image;
    // Runs MinGW's objdump through popen and collects its standard output line by line. If popen
    // fails the text stays empty, and so does everything parsed from it.
    const auto lire = [] (const juce::String& options) {
        juce::String texte;
        if (auto* p = popen (("x86_64-w64-mingw32-objdump " + options).toRawUTF8(), "r"))
        {
            char ligne[4096];
            while (std::fgets (ligne, sizeof (ligne), p) != nullptr)
                texte << ligne;
            pclose (p);
        }
        return texte;
    };
    // In the -p dump, exports are lines starting with "[" after the "[Ordinal/Name Pointer] Table"
    // heading. dansExports stays true only while such lines follow, and the first other line ends
    // the table.
    bool dansExports = false;
    for (auto ligne : juce::StringArray::fromLines (lire ("-p " + fichier.quoted())))
    {
        ligne = ligne.trim();
        if (ligne.contains ("file format"))
            image.format = ligne.fromLastOccurrenceOf ("file format", false, false).trim().toStdString();
        // Lower-casing the DLL names makes the later check against the system list independent of
        // case.
        if (ligne.startsWith ("DLL Name:"))
            image.imports.insert (ligne.fromFirstOccurrenceOf (":", false, false).trim().toLowerCase().toStdString());
        if (ligne.startsWith ("[Ordinal/Name Pointer] Table"))
            dansExports = true;
        else if (dansExports && ligne.startsWith ("["))
            image.exports.insert (ligne.fromFirstOccurrenceOf ("]", false, false).trim().toStdString());
        else if (dansExports)
            dansExports = false;
    }
    // In the -h section table, a row starts with a numeric index followed by the section name.
    // Only rows with at least three tokens whose first token is all digits are kept, which skips
    // the headings.
    for (auto ligne : juce::StringArray::fromLines (lire ("-h " + fichier.quoted())))
    {
        juce::StringArray mots;
        mots.addTokens (ligne.trim(), " \t", "");
        mots.removeEmptyStrings();
        if (mots.size() > 2 && mots[0].containsOnly ("0123456789"))
            image.sections.insert (mots[1].toStdString());
    }
    return image;
}

/** A class ID as the four words of its FUID: the bytes of a host's 16-byte view, which Windows
    lays out in COM order (the first word and the two halves of the second little-endian). */
juce::String motsDuCid (const juce::String& hex, Systeme s)
{
    // Anything other than 16 bytes returns a message instead of words, so the comparison fails and
    // shows the input.
    juce::MemoryBlock b;
    b.loadFromHexString (hex);
    if (b.getSize() != 16)
        return "not 16 bytes: " + hex;
    auto* o = static_cast<juce::uint8*> (b.getData());
    // Reverses bytes 0 to 3 and swaps 4 with 5 and 6 with 7, leaving bytes 8 to 15 as they are.
    // For example, 04030201 0605 0807 becomes 01020304 0506 0708, the same order as the Linux
    // bytes.
    if (s == Systeme::windows)
    {
        std::swap (o[0], o[3]);
        std::swap (o[1], o[2]);
        std::swap (o[4], o[5]);
        std::swap (o[6], o[7]);
    }
    // The 16 bytes become 32 upper-case hex digits with no separators.
    return juce::String::toHexString (o, 16, 0).toUpperCase();
}
} // namespace

TEST_F (Windows, TheModuleIsAPe64DllWithTheThreeEntriesSystemImportsAndNoDebugSections)
{
    // The DLL sits inside the bundle directory. The three expected exports are the entry points a
    // Windows VST3 host looks up.
    const auto dll = juce::File (DORMELLA_MODULE_WINDOWS).getChildFile ("Contents/x86_64-win/Dormella.vst3");
    ASSERT_TRUE (dll.existsAsFile()) << dll.getFullPathName();
    const auto image = lireImage (dll.getFullPathName());

    EXPECT_EQ (image.format, "pei-x86-64");
    EXPECT_EQ (image.exports, (std::set<std::string> { "ExitDll", "GetPluginFactory", "InitDll" }));

    // Windows' own DLLs only: the C and C++ runtimes, threads, zlib, libpng and libjpeg are in.
    const std::set<std::string> systeme { "advapi32.dll", "comdlg32.dll", "dxgi.dll",    "gdi32.dll",    "imm32.dll",
                                          "kernel32.dll", "msvcrt.dll",   "ole32.dll",   "oleaut32.dll", "shell32.dll",
                                          "shlwapi.dll",  "user32.dll",   "version.dll", "wininet.dll",  "winmm.dll",
                                          "ws2_32.dll",   "wsock32.dll" };
    // An empty import set would let the loop below pass without checking anything, which is what
    // happens if objdump cannot be run, so emptiness is checked first.
    EXPECT_FALSE (image.imports.empty());
    for (const auto& dllImportee : image.imports)
        EXPECT_EQ (systeme.count (dllImportee), 1u) << dllImportee << " is not a Windows system DLL";

    EXPECT_TRUE (image.sections.count (".text") == 1 && image.sections.count (".rsrc") == 1);
    // rfind with position 0 looks only at the start of the name, so a result of 0 means the
    // section name begins with .debug.
    for (const auto& section : image.sections)
        EXPECT_NE (section.rfind (".debug", 0), 0u) << section;
}

TEST_F (Windows, InfoGivesTheLinuxModulesDescriptionAndTheVersionResource)
{
    // Indexed by the enum's value: linux at 0 and windows at 1.
    juce::var info[2];
    for (const auto s : { Systeme::linux, Systeme::windows })
    {
        const auto r = lancerHote (s, "info MODULE --json");
        ASSERT_EQ (r.code, 0) << nomDe (s) << ": " << r.erreurs;
        // The output must parse to a JSON object before its fields are read; anything else stops
        // the test with the raw output shown.
        info[(int) s] = juce::JSON::parse (juce::String (r.sortie));
        ASSERT_TRUE (info[(int) s].isObject()) << r.sortie;
    }
    auto& linux = info[0];
    auto& windows = info[1];

    // What Windows shows in the file's properties.
    const std::pair<const char*, const char*> version[] = {
        { "CompanyName", "Brivane" },         { "FileDescription", "Dormella" }, { "ProductName", "Dormella" },
        { "FileVersion", "1.0.0" },           { "ProductVersion", "1.0.0" },     { "FixedFileVersion", "1.0.0.0" },
        { "FixedProductVersion", "1.0.0.0" }, { "Translation", "040904E4" }, // US English, code page 1252
    };
    auto* ressource = windows["versionResource"].getDynamicObject();
    ASSERT_NE (ressource, nullptr) << "the Windows module has no version resource";
    for (const auto& [nom, valeur] : version)
        EXPECT_EQ (ressource->getProperty (nom).toString(), valeur) << nom;
    // Counting the properties rules out extra entries in the resource, beyond checking the listed
    // ones.
    EXPECT_EQ (ressource->getProperties().size(), (int) std::size (version));
    EXPECT_FALSE (linux.hasProperty ("versionResource"));
    // The resource is dropped from the Windows result so that the whole-document comparison below
    // sees only the fields both modules report.
    windows.getDynamicObject()->removeProperty ("versionResource");

    // The same classes, compared as IDs; the factory, buses, layouts, latency and parameters alike.
    ASSERT_EQ (linux["classes"].size(), 2);
    ASSERT_EQ (windows["classes"].size(), 2);
    // Class IDs are compared as words after undoing the Windows byte order, then removed from both
    // objects because their raw hex differs between the systems.
    for (int i = 0; i < 2; ++i)
    {
        const auto l = motsDuCid (linux["classes"][i]["cid"].toString(), Systeme::linux);
        const auto w = motsDuCid (windows["classes"][i]["cid"].toString(), Systeme::windows);
        EXPECT_EQ (l, w) << "class " << i;
        EXPECT_TRUE (l.endsWith ("4272766E44726D6C")) << l; // "Brvn" then "Drml"
        linux["classes"][i].getDynamicObject()->removeProperty ("cid");
        windows["classes"][i].getDynamicObject()->removeProperty ("cid");
    }
    // With versionResource and every cid removed, the rest of the two JSON documents must
    // serialise to the same text.
    EXPECT_EQ (juce::JSON::toString (windows), juce::JSON::toString (linux));
    // At 48000 Hz the expected latency is 240 samples, which is 5 ms.
    EXPECT_EQ ((int) windows["latency"]["48000"], 240);
    EXPECT_EQ (windows["parameters"].size(), 16);
}

TEST_F (Windows, ProcessingGivesTheLinuxModulesOutputByteForByte)
{
    // The key file uses another period and frequency than stereo.wav. mono.wav has one channel at
    // 44100 Hz, which exercises a second rate and layout.
    ecrire ("stereo.wav", salves (2, 48000, 4800, 220.0, 48000.0), 48000.0);
    ecrire ("cle.wav", salves (2, 48000, 3000, 90.0, 48000.0), 48000.0);
    ecrire ("mono.wav", salves (1, 44100, 4410, 330.0, 44100.0), 44100.0);

    struct Cas
    {
        const char* nom;
        const char* entree;
        const char* options;
    };
    const Cas cas[] = {
        { "the defaults", "stereo.wav", "" },
        { "threshold, ratio and range moved", "stereo.wav", "--set Threshold=-30 --set Ratio=1:4 --set Range=-20" },
        { "RMS with other times", "stereo.wav",
          "--set Detection=RMS --set Attack=5 --set Hold=100 --set Release=400 --set Hysteresis=8 --set Lookahead=4" },
        { "mix, output and key filters", "stereo.wav",
          "--set Mix=50 --set Output=-6 --set \"SC HPF=200\" --set \"SC LPF=5000\"" },
        { "an external key with SC Ext on", "stereo.wav", "--sidechain CLE --set \"SC Ext=On\"" },
        { "Key Listen", "stereo.wav", "--set \"Key Listen=On\"" },
        { "bypass", "stereo.wav", "--bypass" },
        { "mono at 44.1 kHz in blocks of 64", "mono.wav", "--block 64" },
        { "blocks of 1000 with the transport stopped", "stereo.wav", "--block 1000 --stopped" },
        { "a block larger than announced", "stereo.wav", "--block 2048 --announce 512" },
    };
    // Each case runs the same input and options through both hosts, then compares the two output
    // files byte for byte.
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        juce::String sorties[2];
        for (const auto s : { Systeme::linux, Systeme::windows })
        {
            // The output name depends only on the system, so each case overwrites the previous
            // case's files.
            sorties[(int) s] = chemin (juce::String ("sortie-") + nomDe (s) + ".wav");
            // The CLE placeholder in the options becomes the key file's path in that system's
            // form; only the external key case uses it.
            const auto r = lancerHote (s, "process MODULE --in " + pour (s, chemin (c.entree)) + " --out "
                                              + pour (s, sorties[(int) s]) + " "
                                              + juce::String (c.options).replace ("CLE", pour (s, chemin ("cle.wav"))));
            ASSERT_EQ (r.code, 0) << nomDe (s) << ": " << r.erreurs;
        }
        const auto linux = octets (sorties[0]);
        // More than 44 bytes means the WAV holds data beyond a canonical 44-byte header, so two
        // empty outputs cannot pass as equal.
        EXPECT_GT (linux.getSize(), 44u);
        // On a mismatch, echantillonsDifferents counts the differing samples for the failure
        // message.
        EXPECT_TRUE (octets (sorties[1]) == linux) << essais::echantillonsDifferents (sorties[0], sorties[1])
                                                   << " samples differ between the Linux and Windows outputs";
    }
}

TEST_F (Windows, AStateSavedByEitherModuleLoadsInTheOtherWithTheSameOutput)
{
    ecrire ("stereo.wav", salves (2, 48000, 4800, 220.0, 48000.0), 48000.0);
    const juce::String reglages = "--set Threshold=-27.5 --set Ratio=1:3 --set Detection=RMS --set Release=320 "
                                  "--set Mix=80 --set \"SC HPF=150\"";
    // Each direction has one host process with the settings and save its state. The other host
    // loads that state with no --set options and must produce identical bytes.
    for (const auto auteur : { Systeme::linux, Systeme::windows })
    {
        const auto lecteur = auteur == Systeme::linux ? Systeme::windows : Systeme::linux;
        SCOPED_TRACE (juce::String ("saved by ") + nomDe (auteur) + ", loaded by " + nomDe (lecteur));
        // The same three paths serve both directions, so the second pass overwrites the first.
        const auto etat = chemin ("etat.bin"), ecrite = chemin ("ecrite.wav"), relue = chemin ("relue.wav");
        auto r =
            lancerHote (auteur, "process MODULE --in " + pour (auteur, chemin ("stereo.wav")) + " --out "
                                    + pour (auteur, ecrite) + " " + reglages + " --state-out " + pour (auteur, etat));
        ASSERT_EQ (r.code, 0) << r.erreurs;
        r = lancerHote (lecteur, "process MODULE --in " + pour (lecteur, chemin ("stereo.wav")) + " --out "
                                     + pour (lecteur, relue) + " --state-in " + pour (lecteur, etat));
        ASSERT_EQ (r.code, 0) << r.erreurs;
        EXPECT_TRUE (octets (relue) == octets (ecrite))
            << essais::echantillonsDifferents (ecrite, relue) << " samples differ";

        // The settings made a difference: the defaults give another output.
        r = lancerHote (lecteur, "process MODULE --in " + pour (lecteur, chemin ("stereo.wav")) + " --out "
                                     + pour (lecteur, chemin ("defauts.wav")));
        ASSERT_EQ (r.code, 0) << r.erreurs;
        // Rules out a pass in which the settings had no effect, since then both hosts would match
        // for a trivial reason.
        EXPECT_GT (essais::echantillonsDifferents (ecrite, chemin ("defauts.wav")), 0);
    }
}

TEST_F (Windows, TheWindowsMemberJoinsALeaderReportsAndFollowsItsRegler)
{
    // Four seconds of a 180 Hz sine at amplitude 0.25 on both channels at 48000 Hz.
    juce::AudioBuffer<float> voix (2, 4 * 48000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < voix.getNumSamples(); ++i)
            voix.setSample (c, i,
                            0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 180.0 * i / 48000.0));
    ecrire ("voix.wav", voix, 48000.0);

    // The Linux leader stand-in, then the Windows one: Winsock on the member's side, then on both.
    int decalage = 0;
    for (const auto chefSysteme : { Systeme::linux, Systeme::windows })
    {
        SCOPED_TRACE (juce::String ("leader on ") + nomDe (chefSysteme));
        // Each leader takes a new port, the base plus 0 and then the base plus 2, so the second
        // run does not reuse the first run's port.
        const auto port = juce::String (portDeBase() + decalage);
        decalage += 2;
        const auto journalChef = dossier.getChildFile (juce::String ("chef-") + nomDe (chefSysteme) + ".txt");
        const auto erreursChef = dossier.getChildFile (juce::String ("chef-") + nomDe (chefSysteme) + "-erreurs.txt");
        // popen in write mode gives the test the leader's standard input. Its stdout and stderr go
        // to two files in the test directory, where the waits below read them.
        auto* chef = popen ((programme (chefSysteme, DORMELLA_CHEF, DORMELLA_CHEF_WINDOWS) + " --port " + port + " > "
                             + journalChef.getFullPathName().quoted() + " 2> " + erreursChef.getFullPathName().quoted())
                                .toRawUTF8(),
                            "w");
        ASSERT_NE (chef, nullptr);
        const auto journal = [&] { return journalChef.loadFileAsString(); };
        // Polls a file every 50 ms until it contains texte or ms milliseconds pass. It then checks
        // once more, so a write that lands at the deadline still counts.
        const auto attendreDans = [] (const juce::File& fichier, const juce::String& texte, int ms) {
            const auto fin = juce::Time::getMillisecondCounterHiRes() + ms;
            while (! fichier.loadFileAsString().contains (texte) && juce::Time::getMillisecondCounterHiRes() < fin)
                juce::Thread::sleep (50);
            return fichier.loadFileAsString().contains (texte);
        };
        const auto attendre = [&] (const juce::String& texte, int ms) { return attendreDans (journalChef, texte, ms); };
        // Flushing after each line sends the command to the leader at once instead of leaving it
        // in the stdio buffer.
        const auto commander = [&] (const juce::String& ligne) {
            std::fputs ((ligne + "\n").toRawUTF8(), chef);
            std::fflush (chef);
        };
        // The member's first pass finds the leader: one that comes later waits out its 2 s pause.
        ASSERT_TRUE (attendreDans (erreursChef, "listening on", 20000)) << erreursChef.loadFileAsString();

        const auto sortie = chemin ("sortie.wav"), etat = chemin ("etat.bin");
        juce::File (sortie).deleteFile();
        // The port reaches the member through the same environment variable that portDeBase reads.
        // The trailing & makes std::system return at once, so its 0 only shows that the shell
        // started the background job.
        const auto commande = "BRIVANE_PORT_ESSAI=" + port + " " + hote (Systeme::windows) + " process "
                              + module (Systeme::windows) + " --in " + pour (Systeme::windows, chemin ("voix.wav"))
                              + " --out " + pour (Systeme::windows, sortie)
                              + " --track \"Lead Vox\" --realtime --hold 1 --state-out " + pour (Systeme::windows, etat)
                              + " > /dev/null 2> " + chemin ("hote.txt").quoted() + " &";
        ASSERT_EQ (std::system (commande.toRawUTF8()), 0);

        // The three waits follow the member's sequence in the log: its greeting, then the track
        // name, then a first measurement message.
        ASSERT_TRUE (attendre ("{\"type\": \"bonjour\"", 15000)) << journal();
        ASSERT_TRUE (attendre ("Lead Vox", 10000)) << journal();
        ASSERT_TRUE (attendre ("\"type\": \"mesures\"", 10000)) << journal();
        juce::String numero;
        // The leader's number for the member is the first word of the last log line that mentions
        // Lead Vox; the regler command below uses it.
        for (const auto& l : juce::StringArray::fromLines (journal()))
            if (l.contains ("Lead Vox"))
                numero = l.upToFirstOccurrenceOf (" ", false, false);
        commander ("regler " + numero + " seuil brut -32");
        // The member reports the leader's threshold back in its parameter list.
        const auto seuilSuivi = [&] {
            // Each log line is a word followed by a JSON message. A parametres message listing
            // seuil with brut -32 shows that the member applied the leader's setting.
            for (const auto& l : juce::StringArray::fromLines (journal()))
            {
                const auto message = juce::JSON::parse (l.fromFirstOccurrenceOf (" ", false, false));
                if (message["type"] == juce::var ("parametres"))
                    if (auto* liste = message["parametres"].getArray())
                        for (const auto& p : *liste)
                            if (p["id"] == juce::var ("seuil") && (double) p["brut"] == -32.0)
                                return true;
            }
            return false;
        };
        // Polls for up to 5 s for the setting to appear in the member's report, checking every 50
        // ms.
        const auto finRegler = juce::Time::getMillisecondCounterHiRes() + 5000;
        while (! seuilSuivi() && juce::Time::getMillisecondCounterHiRes() < finRegler)
            juce::Thread::sleep (50);
        EXPECT_TRUE (seuilSuivi()) << journal().getLastCharacters (3000);

        // Waits up to 30 s for the member's output file; the host's stderr is shown if the file
        // never appears.
        const auto fin = juce::Time::getMillisecondCounterHiRes() + 30000;
        while (! juce::File (sortie).existsAsFile() && juce::Time::getMillisecondCounterHiRes() < fin)
            juce::Thread::sleep (100);
        ASSERT_TRUE (juce::File (sortie).existsAsFile()) << juce::File (chemin ("hote.txt")).loadFileAsString();
        juce::Thread::sleep (500);
        commander ("quitter");
        // pclose closes the leader's stdin and waits for it to exit, so its log is complete before
        // it is read below.
        pclose (chef);

        // What the member said: its bonjour, and mesures about every 300 ms while it played
        // (4 s of material and 1 s of hold, in real time).
        const auto lignes = juce::StringArray::fromLines (journal());
        int mesures = 0;
        juce::var bonjour;
        // Only a bonjour naming Lead Vox is kept, and every mesures message in the log is counted.
        for (const auto& l : lignes)
        {
            const auto message = juce::JSON::parse (l.fromFirstOccurrenceOf (" ", false, false));
            if (message["type"] == juce::var ("mesures"))
                ++mesures;
            if (message["type"] == juce::var ("bonjour") && message["piste"] == juce::var ("Lead Vox"))
                bonjour = message;
        }
        EXPECT_EQ (bonjour["plugin"].toString(), "Dormella") << journal().getLastCharacters (3000);
        EXPECT_EQ (bonjour["role"].toString(), "plugin");
        EXPECT_EQ (bonjour["version"].toString(), "1.0.0");
        // About 5 s at one message every 300 ms gives some 16 messages; the bounds of 8 and 20
        // leave room for start-up and timing.
        EXPECT_GE (mesures, 8);
        EXPECT_LE (mesures, 20);

        // The leader's threshold reached the parameter the host saved.
        EXPECT_NEAR (seuilSauve (etat), -32.0, 1.0e-4);
    }
}
