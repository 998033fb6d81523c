/*
 * Command-line commands of the plug-in host: info, process, demo, editor and view. Each one parses
 * its list with Arguments, where the bundle comes first and every option is known in advance. It
 * checks what it can before touching output, loads the plug-in through Hote and prints a summary;
 * a problem is thrown as Erreur. process, demo and editor share one order of calls: set the bus
 * layout, then prepare, then traiterMateriau, then release. info builds one tree of var objects
 * and prints it as JSON or reads it back as text.
 */
#include "Commandes.h"
#include "Demo.h"
#include "Erreur.h"
#include "Fabrique.h"
#include "Fenetre.h"
#include "FichierAudio.h"
#include "Hote.h"
#include "Traitement.h"
#include "Vue.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace
{
using Canaux = juce::AudioChannelSet;

/** Options of the form --name [value], after the bundle. */
struct Arguments
{
    // The bundle must be first and must not look like an option. Each later token must be a known
    // flag, or a valued option followed by its value. A valued option may repeat and every
    // occurrence is kept in order. For example, ["p.vst3", "--set", "a=1", "--set", "b=2",
    // "--json"] gives two --set values and one flag.
    Arguments (const std::vector<std::string>& liste, const std::vector<std::string>& avecValeur,
               const std::vector<std::string>& sansValeur)
    {
        // rfind with position 0 only tests whether the token starts with "--".
        if (liste.empty() || liste[0].rfind ("--", 0) == 0)
            throw Erreur ("missing BUNDLE");
        bundle = liste[0];
        for (size_t i = 1; i < liste.size(); ++i)
        {
            const auto& nom = liste[i];
            if (std::find (sansValeur.begin(), sansValeur.end(), nom) != sansValeur.end())
                drapeaux.push_back (nom);
            else if (std::find (avecValeur.begin(), avecValeur.end(), nom) != avecValeur.end())
            {
                // The value is taken as written, even when it starts with "--": "--in --out" makes
                // "--out" the input path.
                if (i + 1 >= liste.size())
                    throw Erreur (nom + " needs a value");
                valeurs.emplace_back (nom, liste[++i]);
            }
            else
                throw Erreur ("unknown option: " + nom);
        }
    }

    bool a (const std::string& nom) const
    {
        return std::find (drapeaux.begin(), drapeaux.end(), nom) != drapeaux.end();
    }

    // The first occurrence wins. A value given as an empty string looks just like an absent option
    // to callers that test empty().
    std::string valeur (const std::string& nom, const std::string& defaut = {}) const
    {
        for (const auto& [n, v] : valeurs)
            if (n == nom)
                return v;
        return defaut;
    }

    std::vector<std::string> toutes (const std::string& nom) const
    {
        std::vector<std::string> v;
        for (const auto& [n, x] : valeurs)
            if (n == nom)
                v.push_back (x);
        return v;
    }

    std::string bundle;
    std::vector<std::string> drapeaux;
    std::vector<std::pair<std::string, std::string>> valeurs;
};

// The whole text must parse. "12abc" fails because strtod stops at 'a'; "inf" and "nan" fail the
// finiteness test, and "-1" fails the sign test. The result is still a double, and callers cast it
// to int when they need one.
double nombre (const std::string& texte, const std::string& option)
{
    char* fin = nullptr;
    const auto v = std::strtod (texte.c_str(), &fin);
    if (texte.empty() || *fin != '\0' || ! std::isfinite (v) || v < 0.0)
        throw Erreur (option + " needs a non-negative number, not '" + texte + "'");
    return v;
}

// Only 1 or 2 channels map to a layout; the message names which file had the other count.
Canaux selonCanaux (int canaux, const std::string& quoi)
{
    if (canaux == 1)
        return Canaux::mono();
    if (canaux == 2)
        return Canaux::stereo();
    throw Erreur (quoi + " has " + std::to_string (canaux) + " channels; mono or stereo only");
}

// Converts peak amplitude to decibels: 0.5 gives about -6.0 dBFS, 1.0 gives 0. Silence gives a
// floor of -200 instead of minus infinity.
double dbfs (float niveau) { return niveau > 0.0f ? 20.0 * std::log10 (niveau) : -200.0; }

// Largest absolute sample over all channels; an empty buffer gives 0.
float crete (const juce::AudioBuffer<float>& b)
{
    float c = 0.0f;
    for (int i = 0; i < b.getNumChannels(); ++i)
        c = std::max (c, b.getMagnitude (i, 0, b.getNumSamples()));
    return c;
}

juce::String disposition (const Canaux& c) { return c.isDisabled() ? juce::String ("disabled") : c.getDescription(); }

// The var takes a reference to the new DynamicObject and owns it from then on, so the raw new has
// no matching delete.
juce::var objet (std::initializer_list<std::pair<const char*, juce::var>> paires)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [nom, valeur] : paires)
        o->setProperty (nom, valeur);
    return juce::var (o);
}
} // namespace

int commandeInfo (const std::vector<std::string>& liste)
{
    // info accepts only the --json flag and no valued options.
    const Arguments args (liste, {}, { "--json" });
    // The factory is read through a separate load of the module, which is unloaded again before
    // Hote loads its own instance.
    const auto fabrique = lireFabrique (args.bundle);
    Hote hote (args.bundle);
    auto& plugin = hote.plugin();

    juce::Array<juce::var> classes, bus, dispositions, parametres;
    for (const auto& c : fabrique.classes)
        classes.add (objet ({ { "name", juce::String (c.nom) },
                              { "category", juce::String (c.categorie) },
                              { "subCategories", juce::String (c.sousCategories) },
                              { "version", juce::String (c.version) },
                              { "vendor", juce::String (c.vendeur) },
                              { "sdk", juce::String (c.sdk) },
                              { "cid", juce::String (c.cid) } }));

    // Inputs are listed first, then outputs, each with its index inside its own direction.
    for (const bool entree : { true, false })
        for (int i = 0; i < plugin.getBusCount (entree); ++i)
        {
            auto* b = plugin.getBus (entree, i);
            bus.add (objet ({ { "direction", entree ? "input" : "output" },
                              { "index", i },
                              { "name", b->getName() },
                              { "defaultLayout", disposition (b->getDefaultLayout()) },
                              { "enabledByDefault", b->isEnabledByDefault() } }));
        }

    // Six combinations: mono or stereo main, each with the sidechain disabled, mono or stereo.
    for (const auto& principal : { Canaux::mono(), Canaux::stereo() })
        for (const auto& cle : { Canaux::disabled(), Canaux::mono(), Canaux::stereo() })
            dispositions.add (objet ({ { "main", disposition (principal) },
                                       { "sidechain", disposition (cle) },
                                       { "accepted", hote.accepte (principal, cle) } }));

    // Latency is stored under the rate as a string, "44100" and "48000", and the text output reads
    // it back by those keys. Resources are released after each preparation, so the second one
    // starts fresh.
    auto* latences = new juce::DynamicObject();
    for (const double taux : { 44100.0, 48000.0 })
    {
        latences->setProperty (juce::String ((int) taux), hote.preparer (taux, 512));
        plugin.releaseResources();
    }

    const auto& liste2 = plugin.getParameters();
    for (int i = 0; i < liste2.size(); ++i)
    {
        auto* p = liste2[i];
        // The default is rendered through getText on the normalised default value, so it reads
        // like the current-value text beside it.
        parametres.add (objet ({ { "index", i },
                                 { "name", p->getName (1024) },
                                 { "default", p->getText (p->getDefaultValue(), 1024) },
                                 { "text", p->getCurrentValueAsText() },
                                 { "label", p->getLabel() },
                                 { "steps", p->getNumSteps() } }));
    }

    const auto description = objet ({ { "vendor", juce::String (fabrique.vendeur) },
                                      { "url", juce::String (fabrique.site) },
                                      { "email", juce::String (fabrique.courriel) },
                                      { "classes", classes },
                                      { "buses", bus },
                                      { "layouts", dispositions },
                                      { "latency", juce::var (latences) },
                                      { "parameters", parametres } });
    // The version map is only filled on Windows, so elsewhere the JSON has no versionResource key.
    if (! fabrique.version.empty())
    {
        auto* version = new juce::DynamicObject();
        for (const auto& [nom, valeur] : fabrique.version)
            version->setProperty (juce::String (nom), juce::String::fromUTF8 (valeur.c_str()));
        description.getDynamicObject()->setProperty ("versionResource", juce::var (version));
    }

    // JSON output prints the whole tree; the text output below reads the same var arrays back, so
    // both forms show the same data.
    if (args.a ("--json"))
    {
        std::cout << juce::JSON::toString (description, true).toStdString() << std::endl;
        return 0;
    }

    std::cout << "factory: " << fabrique.vendeur << ", " << fabrique.site << ", e-mail '" << fabrique.courriel << "'\n";
    for (const auto& [nom, valeur] : fabrique.version)
        std::cout << "version resource: " << nom << " = " << valeur << "\n";
    for (const auto& c : fabrique.classes)
        std::cout << "class: " << c.nom << " | " << c.categorie << " | " << c.sousCategories << " | " << c.version
                  << " | " << c.sdk << " | " << c.cid << "\n";
    for (const auto& b : bus)
        std::cout << "bus: " << b["direction"].toString() << " " << (int) b["index"] << " \"" << b["name"].toString()
                  << "\" " << b["defaultLayout"].toString() << (b["enabledByDefault"] ? ", enabled" : ", disabled")
                  << " by default\n";
    for (const auto& d : dispositions)
        std::cout << "layout: main " << d["main"].toString() << ", sidechain " << d["sidechain"].toString() << ": "
                  << (d["accepted"] ? "accepted" : "refused") << "\n";
    std::cout << "latency: " << (int) latences->getProperty ("44100") << " samples at 44100 Hz, "
              << (int) latences->getProperty ("48000") << " samples at 48000 Hz\n";
    for (const auto& p : parametres)
    {
        // A parameter with JUCE's default step count is printed with "-" rather than the large
        // number.
        const int pas = p["steps"];
        std::cout << "parameter " << (int) p["index"] << ": " << p["name"].toString() << " | default "
                  << p["default"].toString() << " | now " << p["text"].toString() << " | label '"
                  << p["label"].toString() << "' | steps "
                  << (pas == juce::AudioProcessor::getDefaultNumParameterSteps() ? std::string ("-")
                                                                                 : std::to_string (pas))
                  << "\n";
    }
    return 0;
}

int commandeProcess (const std::vector<std::string>& liste)
{
    const Arguments args (liste,
                          { "--in", "--out", "--sidechain", "--block", "--announce", "--set", "--track", "--hold",
                            "--state-in", "--state-out", "--null-input", "--null-output" },
                          { "--stopped", "--bypass", "--realtime" });
    // Both paths are required; an option given with an empty value counts as missing.
    if (args.valeur ("--in").empty() || args.valeur ("--out").empty())
        throw Erreur ("process needs --in IN.wav and --out OUT.wav");

    OptionsTraitement options;
    // The value is cast to int before the range check, so "512.9" means 512.
    options.bloc = (int) nombre (args.valeur ("--block", "512"), "--block");
    if (options.bloc < 1 || options.bloc > 65536)
        throw Erreur ("--block must be from 1 to 65536");
    // The block size announced at preparation; a larger --block breaks that promise, as some hosts do.
    const int annonce = (int) nombre (args.valeur ("--announce", std::to_string (options.bloc)), "--announce");
    if (annonce < 1 || annonce > 65536)
        throw Erreur ("--announce must be from 1 to 65536");
    options.maintienSecondes = nombre (args.valeur ("--hold", "0"), "--hold");
    options.contourne = args.a ("--bypass");
    options.tempsReel = args.a ("--realtime");
    // Null-buffer blocks are set only when asked. The check further down treats any value of 0 or
    // more as a request.
    if (const auto n = args.valeur ("--null-input"); ! n.empty())
        options.blocSansEntree = (int) nombre (n, "--null-input");
    if (const auto n = args.valeur ("--null-output"); ! n.empty())
        options.blocSansSortie = (int) nombre (n, "--null-output");

    // Everything that can be checked is checked before any output is written.
    const auto entree = lireAudio (args.valeur ("--in"));
    std::unique_ptr<FichierAudio> cle;
    if (! args.valeur ("--sidechain").empty())
    {
        cle = std::make_unique<FichierAudio> (lireAudio (args.valeur ("--sidechain")));
        // The rates must match exactly, because the key is never resampled.
        if (cle->taux != entree.taux)
            throw Erreur ("the sidechain is at " + std::to_string ((int) cle->taux) + " Hz and the input at "
                          + std::to_string ((int) entree.taux) + " Hz");
        // The key is fitted to the input's length. With an input of 48000 samples and a key of
        // 30000, samples 30000 to 47999 of the key are zero; a longer key is cut.
        juce::AudioBuffer<float> ajuste (cle->echantillons.getNumChannels(), entree.echantillons.getNumSamples());
        ajuste.clear();
        for (int c = 0; c < ajuste.getNumChannels(); ++c)
            ajuste.copyFrom (c, 0, cle->echantillons, c, 0,
                             std::min (ajuste.getNumSamples(), cle->echantillons.getNumSamples()));
        cle->echantillons = std::move (ajuste); // a shorter key is padded with silence
    }

    Hote hote (args.bundle);
    if ((options.blocSansEntree >= 0 || options.blocSansSortie >= 0) && ! hote.traiteSansBus())
        throw Erreur ("cannot reach the plug-in's VST3 processor for --null-input or --null-output");
    // The layout follows the files' channel counts. A file with three or more channels is refused
    // here, before any state or parameter is applied.
    hote.disposer (selonCanaux (entree.echantillons.getNumChannels(), "the input"),
                   cle != nullptr ? selonCanaux (cle->echantillons.getNumChannels(), "the sidechain")
                                  : Canaux::disabled());

    // The state is restored before the --set options, so a --set value overrides what the state
    // file holds.
    if (const auto etat = args.valeur ("--state-in"); ! etat.empty())
    {
        juce::MemoryBlock bloc;
        if (! juce::File::getCurrentWorkingDirectory().getChildFile (etat).loadFileAsData (bloc))
            throw Erreur ("cannot read state file: " + etat);
        hote.plugin().setStateInformation (bloc.getData(), (int) bloc.getSize());
    }

    for (const auto& reglage : args.toutes ("--set"))
    {
        // Splits at the first '=', so "mix=a=b" sets mix to "a=b".
        const auto egal = reglage.find ('=');
        if (egal == std::string::npos)
            throw Erreur ("--set needs NAME=VALUE, not '" + reglage + "'");
        hote.regler (juce::String (reglage.substr (0, egal)), juce::String (reglage.substr (egal + 1)));
    }

    if (const auto piste = args.valeur ("--track"); ! piste.empty())
        hote.nommerPiste (juce::String (piste));
    hote.arreter (args.a ("--stopped"));

    // The plug-in is prepared with the announced block size, not the one actually used, and the
    // call returns the latency it reports.
    const int latence = hote.preparer (entree.taux, annonce);
    // Progress is shown only for inputs over a minute; at 48000 Hz that is more than 2,880,000
    // samples.
    options.progression = entree.echantillons.getNumSamples() > 60.0 * entree.taux;

    double secondes = 0.0;
    const auto sortie = traiterMateriau (hote, entree.echantillons, cle != nullptr ? &cle->echantillons : nullptr,
                                         entree.taux, options, secondes);

    // The state is saved after processing, so it holds whatever the plug-in ended in.
    if (const auto etat = args.valeur ("--state-out"); ! etat.empty())
    {
        juce::MemoryBlock bloc;
        hote.plugin().getStateInformation (bloc);
        if (! juce::File::getCurrentWorkingDirectory().getChildFile (etat).replaceWithData (bloc.getData(),
                                                                                            bloc.getSize()))
            throw Erreur ("cannot write state file: " + etat);
    }
    hote.plugin().releaseResources();
    // Resources are released before the output is written, so a failed write still leaves the
    // plug-in released.
    ecrireAudio (args.valeur ("--out"), sortie, entree.taux);

    // Speed is track length over processing time. A 10 s file processed in 0.5 s prints 20x; a
    // time of zero prints 0.
    const auto duree = entree.echantillons.getNumSamples() / entree.taux;
    // 480 samples at 48000 Hz prints 10.00 ms.
    std::printf ("latency: %d samples (%.2f ms)\n", latence, 1000.0 * latence / entree.taux);
    std::printf ("input peak: %.1f dBFS, output peak: %.1f dBFS\n", dbfs (crete (entree.echantillons)),
                 dbfs (crete (sortie)));
    std::printf ("speed: %.0fx real time\n", secondes > 0.0 ? duree / secondes : 0.0);
    return 0;
}

int commandeDemo (const std::vector<std::string>& liste)
{
    const Arguments args (liste, { "--out" }, {});
    const auto dossier =
        juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (args.valeur ("--out", ".")));
    // The folder is resolved against the working directory; the default "." writes beside the
    // caller.
    if (! dossier.createDirectory())
        throw Erreur ("cannot create " + dossier.getFullPathName().toStdString());

    const auto piste = creerPisteDemo();
    Hote hote (args.bundle);
    hote.disposer (Canaux::stereo(), Canaux::disabled());
    // The latency is kept so that the gaps in the output can be measured at the same moments as in
    // the input.
    const int latence = hote.preparer (piste.taux, 512);

    double secondes = 0.0;
    const auto sortie = traiterMateriau (hote, piste.echantillons, nullptr, piste.taux, OptionsTraitement {}, secondes);
    hote.plugin().releaseResources();

    ecrireAudio (dossier.getChildFile ("demo-in.wav").getFullPathName().toStdString(), piste.echantillons, piste.taux);
    ecrireAudio (dossier.getChildFile ("demo-out.wav").getFullPathName().toStdString(), sortie, piste.taux);

    // The input is measured at its own timing and the output is shifted by the reported latency.
    // The difference printed is positive when the output is quieter.
    const auto avant = niveauEntreSalves (piste, piste.echantillons, 0);
    const auto apres = niveauEntreSalves (piste, sortie, latence);
    std::printf ("wrote %s and %s\n", dossier.getChildFile ("demo-in.wav").getFullPathName().toRawUTF8(),
                 dossier.getChildFile ("demo-out.wav").getFullPathName().toRawUTF8());
    std::printf ("noise between the bursts: %.1f dBFS in, %.1f dBFS out: %.1f dB lower\n", avant, apres, avant - apres);
    return 0;
}

int commandeEditor (const std::vector<std::string>& liste)
{
    const Arguments args (liste, { "--seconds", "--png", "--scale", "--until-file" }, { "--no-window" });
    const auto secondes = nombre (args.valeur ("--seconds", "3"), "--seconds");
    // A negative text fails in nombre, and anything over 600 fails here.
    if (! (secondes >= 0.0 && secondes <= 600.0)) // the whole run is held in memory: 230 MB at most
        throw Erreur ("--seconds must be from 0 to 600");
    const auto echelle = nombre (args.valeur ("--scale", "1"), "--scale");
    if (! (echelle > 0.0))
        throw Erreur ("--scale must be above 0");
    const auto sansFenetre = args.a ("--no-window");
    // The raw --scale value is tested, so even "--scale 1" is refused without the window.
    if (sansFenetre && (! args.valeur ("--png").empty() || ! args.valeur ("--scale").empty()))
        throw Erreur ("--png and --scale need the window");
    Fenetre::attendreGestionnaire();

    // The demo track plays in real time behind the window, over and over, so that the display
    // scrolls for as long as asked. Without the window the same run measures what the window costs.
    const auto piste = creerPisteDemo();
    Hote hote (args.bundle);
    hote.disposer (Canaux::stereo(), Canaux::disabled());
    hote.preparer (piste.taux, 512);

    std::unique_ptr<Fenetre> fenetre;
    if (! sansFenetre)
    {
        fenetre = std::make_unique<Fenetre> (hote.plugin(), (float) echelle);
        const auto taille = fenetre->taille();
        std::printf ("editor window: %d x %d\n", taille.getWidth(), taille.getHeight());
    }
    std::fflush (stdout);

    // The track is tiled up to the length asked. With 6 s at 48000 Hz and 15 s asked, copies start
    // at 0, 288000 and 576000, and the last one is cut to 144000 samples (3 s).
    const auto longueur = piste.echantillons.getNumSamples();
    // Zero seconds gives an empty buffer, and the tiling loop never runs.
    const auto echantillons = (int) (secondes * piste.taux);
    juce::AudioBuffer<float> morceau (2, echantillons);
    for (int debut = 0; debut < echantillons; debut += longueur)
        for (int c = 0; c < 2; ++c)
            morceau.copyFrom (c, debut, piste.echantillons, c, 0, std::min (longueur, echantillons - debut));
    OptionsTraitement options;
    options.tempsReel = true;
    // The window opens in the loop's first turns, which take as long as its first paint.
    ToursBoucle tours;
    // The loop's turns in the first 2 s are left out of the statistics printed below.
    tours.apresMs = 2000.0;
    options.tours = &tours;
    // A script that drives the window ends the run once it is done, however long that took.
    if (const auto fin = args.valeur ("--until-file"); ! fin.empty())
    {
        const auto fichier = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (fin));
        auto prochain = 0.0;
        // Polls the file system at most every 200 ms. The first call always checks, since prochain
        // starts at 0, and prochain lives in the lambda's own copy.
        options.arreter = [fichier, prochain]() mutable {
            const auto maintenant = juce::Time::getMillisecondCounterHiRes();
            if (maintenant < prochain)
                return false;
            prochain = maintenant + 200.0;
            return fichier.exists();
        };
    }
    double duree = 0.0;
    traiterMateriau (hote, morceau, nullptr, piste.taux, options, duree);
    Hote::pomper (100);
    std::printf ("message loop after the first 2 s: %d turns in %.1f s, the longest %.0f ms, %d over 100 ms "
                 "taking %.1f s\n",
                 tours.nombre, tours.dureeMs / 1000.0, tours.pireMs, tours.lents, tours.lentsMs / 1000.0);

    if (const auto png = args.valeur ("--png"); ! png.empty())
    {
        const auto fichier = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (png));
        // The file is deleted first because a FileOutputStream writes at the end of an existing
        // file rather than replacing it.
        fichier.deleteFile();
        juce::FileOutputStream flux (fichier);
        // fenetre is never null here, because --png without the window was refused earlier.
        if (! flux.openedOk() || ! juce::PNGImageFormat().writeImageToStream (fenetre->capturer(), flux))
            throw Erreur ("cannot write " + fichier.getFullPathName().toStdString());
        std::printf ("wrote %s\n", fichier.getFullPathName().toRawUTF8());
    }
    return 0;
}

int commandeView (const std::vector<std::string>& liste)
{
    const Arguments args (liste, { "--seconds" }, {});
    const auto secondes = nombre (args.valeur ("--seconds", "2"), "--seconds");
    // The view command's duration is capped at 60 s, and a negative value is refused by nombre.
    if (! (secondes >= 0.0 && secondes <= 60.0))
        throw Erreur ("--seconds must be from 0 to 60");
    const auto tailles = ouvrirVueSansEchelle (args.bundle, secondes);
    std::printf ("view attached: %d x %d\n", tailles.largeur, tailles.hauteur);
    std::printf ("view after %.1f s: %d x %d\n", secondes, tailles.largeurApres, tailles.hauteurApres);
    std::printf ("resize requests: %d\n", tailles.demandes);
    return 0;
}
