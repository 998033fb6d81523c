// dormella-leader: a stand-in for the leader plug-in, on the project's own leader side. Listens on
// 127.0.0.1, prints every member message as one JSON line after the member's number, and takes
// commands on standard input.
#include "network/Chef.h"
#include "network/Json.h"
#include "network/Messages.h"
#include "network/Protocole.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

using namespace brivane::reseau;

namespace
{
// Printed after the usage line when the arguments are wrong; the command names match those that
// executer checks.
const char* const aide =
    "commands:\n"
    "  regler N PARAMETRE brut|valeur NOMBRE   set a parameter of member N (real or normalised value)\n"
    "  ecoute N NUMERO INSTRUMENT              ask member N for a measurement (\"ecoute-chef\")\n"
    "  membres                                 list the members\n"
    "  quitter                                 stop\n";

/** A leader that prints what its members send and can send to them. */
class ChefOutil : public Chef
{
public:
    struct ClientOutil : Client
    {
        using Client::Client;

        void messageReceived (const juce::MemoryBlock& message) override
        {
            // Each message becomes one line, flushed at once so a program reading the pipe gets it
            // without waiting for the buffer to fill.
            Client::messageReceived (message); // numbers the member first
            const auto fiche = chef.membres.find (this);
            // A member not found in the map prints as number 0.
            const int numero = fiche != chef.membres.end() ? fiche->second.index : 0;
            std::printf ("%d %s\n", numero, ecrireJson (lireMessage (message)).toRawUTF8());
            std::fflush (stdout);
        }
    };

    std::unique_ptr<Client> creerClient() override { return std::make_unique<ClientOutil> (*this); }

    /** The client of the member with this number; null when none has it. */
    Client* membre (int numero) const
    {
        // A linear search in which the first client with that number wins.
        for (const auto& [client, fiche] : membres)
            if (fiche.index == numero)
                return const_cast<Client*> (client);
        return nullptr;
    }
};

void erreur (const juce::String& texte) { std::fprintf (stderr, "error: %s\n", texte.toRawUTF8()); }

void envoyerA (ChefOutil& chef, const juce::String& numero, const juce::var& message)
{
    // getIntValue gives 0 for text that is not a number, so such an argument looks up member 0.
    auto* client = chef.membre (numero.getIntValue());
    if (client == nullptr)
        erreur ("no member " + numero);
    else if (! client->envoyer (message))
        erreur ("member " + numero + " did not take the message in time and was dropped");
}

double lireNombre (const std::string& texte, bool& ok)
{
    char* fin = nullptr;
    const auto v = std::strtod (texte.c_str(), &fin);
    // The whole text must be consumed and the value must be finite. For example, "1.5x" stops at
    // 'x' and "inf" is not finite, so both fail, and an empty string fails too.
    ok = ! texte.empty() && *fin == '\0' && std::isfinite (v);
    return v;
}

void executer (ChefOutil& chef, const juce::String& ligne)
{
    // Double quotes group words: ecoute 2 3 "bass one" gives four words once the quotes are
    // removed.
    auto mots = juce::StringArray::fromTokens (ligne, " \t", "\"");
    mots.removeEmptyStrings();
    for (auto& m : mots)
        m = m.unquoted();
    if (mots.isEmpty())
        return;

    const auto commande = mots[0];
    bool ok = false;

    if (commande == "regler" && mots.size() == 5 && (mots[3] == champs::brut || mots[3] == champs::valeur))
    {
        const auto valeur = lireNombre (mots[4].toStdString(), ok);
        if (! ok)
            return erreur ("not a number: " + mots[4]);
        // The word brut or valeur itself becomes the name of the field that carries the number.
        envoyerA (
            chef, mots[1],
            creerObjet (
                { { champs::type, types::regler }, { champs::parametre, mots[2] }, { mots[3].toRawUTF8(), valeur } }));
    }
    else if (commande == "ecoute" && mots.size() == 4)
    {
        const auto n = lireNombre (mots[2].toStdString(), ok);
        if (! ok)
            return erreur ("not a number: " + mots[2]);
        // The count is truncated to an int, so 3.7 asks for 3.
        envoyerA (
            chef, mots[1],
            creerObjet (
                { { champs::type, types::ecouteChef }, { champs::n, (int) n }, { champs::instrument, mots[3] } }));
    }
    else if (commande == "membres" && mots.size() == 1)
    {
        for (const auto& [client, fiche] : chef.membres)
            std::printf ("member %d: %s %s \"%s\" %s\n", fiche.index, fiche.plugin.toRawUTF8(), fiche.id.toRawUTF8(),
                         fiche.piste.toRawUTF8(), fiche.logiciel.toRawUTF8());
        std::fflush (stdout);
    }
    else if (commande == "quitter" && mots.size() == 1)
    {
        // Ends runDispatchLoop in main, which then stops the leader and exits.
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }
    else
    {
        erreur ("unknown command or wrong arguments: '" + ligne.trim() + "' (regler, ecoute, membres, quitter)");
    }
}
} // namespace

int main (int argc, char** argv)
{
    int port = portDeBase();
    for (int i = 1; i < argc; ++i)
    {
        const std::string a (argv[i]);
        // atoi gives 0 for text that is not a number, and the port check below rejects 0.
        if (a == "--port" && i + 1 < argc)
            port = std::atoi (argv[++i]);
        else
        {
            // Any other argument, or --port with no value after it, prints the usage and exits
            // with 2.
            std::fprintf (stderr, "usage: dormella-leader [--port PORT]\n%s", aide);
            return 2;
        }
    }

    // JUCE must be initialised before the leader and the message manager are used.
    const juce::ScopedJuceInitialiser_GUI juce;
    ChefOutil chef;
    if (port <= 0 || ! chef.beginWaitingForSocket (port, adresse))
    {
        std::fprintf (stderr, "dormella-leader: cannot listen on %s:%d\n", adresse, port);
        return 1;
    }
    std::fprintf (stderr, "dormella-leader: listening on %s:%d\n", adresse, port);

    // Standard input is read on a thread of its own; the commands run on the message thread.
    std::thread lecteur ([&chef] {
        std::string ligne;
        while (std::getline (std::cin, ligne))
        {
            const auto texte = juce::String::fromUTF8 (ligne.c_str());
            // Each line is posted to the message thread, so executer never runs on the reader
            // thread; the text is copied into the callback.
            juce::MessageManager::callAsync ([&chef, texte] { executer (chef, texte); });
        }
        // The end of standard input stops the message loop, just as quitter does.
        juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    });
    lecteur.detach();

    juce::MessageManager::getInstance()->runDispatchLoop();
    chef.stop();

    // The reader may still be blocked on standard input: end here, before JUCE shuts down
    // under it.
    std::fflush (stdout);
    std::fflush (stderr);
    // _Exit skips destructors and atexit handlers and does not flush stdio, hence the flushes
    // above.
    std::_Exit (0);
}
