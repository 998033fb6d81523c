#include "Membre.h"
#include "EnvoiGarde.h"
#include "Json.h"
#include "Messages.h"
#include "Protocole.h"

namespace brivane::reseau
{
Membre::Connexion::Connexion (Membre& proprietaire)
    : Liaison (proprietaire.surFilMessages ? &proprietaire.livraison : nullptr),
      membre (proprietaire)
{
}

Membre::Connexion::~Connexion() { disconnect(); }

void Membre::Connexion::trameLue (juce::MemoryBlock&& charge, std::shared_ptr<const LecteurTrames::Jeton> jeton)
{
    // Decoded here, and freed here once handled, not on the message thread: the dearest frame
    // the screening lets through takes milliseconds to parse and about as long to free (JUCE's
    // identifier pool, which the parser fills, takes its own lock). The token goes with the
    // posted call: the frame stops counting as pending once the call has run, or has been
    // dropped.
    viderCorbeille();
    poster ([this, m = lireMessage (charge), j = std::move (jeton)]() mutable {
        messageReceived (m);
        jeter (std::move (m));
    });
}

void Membre::Connexion::jeter (juce::var&& message)
{
    const std::lock_guard<std::mutex> g (verrouCorbeille);
    corbeille.push_back (std::move (message));
}

void Membre::Connexion::viderCorbeille()
{
    std::vector<juce::var> jetes;
    {
        const std::lock_guard<std::mutex> g (verrouCorbeille);
        jetes.swap (corbeille);
    }
}

void Membre::Connexion::connectionMade() {}

// Never takes verrou: the member deletes connections while holding it, and the deletion
// waits for a running callback.
void Membre::Connexion::connectionLost() { membre.relie = false; }

void Membre::Connexion::messageReceived (const juce::var& message) { membre.traiterMessage (message); }

Membre::Membre (const juce::String& nomPlugin, const juce::String& nomRole, const juce::String& numeroVersion)
    : juce::Thread ("Reseau Brivane"),
      plugin (nomPlugin),
      role (nomRole),
      version (numeroVersion),
      id (juce::Uuid().toString())
{
}

Membre::~Membre()
{
    signalThreadShouldExit();
    notify();
    stopThread (3000);

    const std::lock_guard<std::mutex> garde (verrou);
    connexion.reset();
}

void Membre::run()
{
    while (! threadShouldExit())
    {
        if (relie)
        {
            // A reader that ended without a loss notice (a wrong magic, a header cut short)
            // leaves a connection that will never deliver again: start over.
            {
                const std::lock_guard<std::mutex> garde (verrou);
                if (connexion == nullptr || ! connexion->isConnected())
                    relie = false;
            }

            if (relie && parametres)
            {
                const auto liste = parametres();
                const auto texte = ecrireJson (liste);
                if (texte != dernierParametres)
                {
                    dernierParametres = texte;
                    const auto charge = ecrireMessage (
                        creerObjet ({ { champs::type, types::parametres }, { champs::parametres, liste } }));
                    const std::lock_guard<std::mutex> garde (verrou);
                    envoyerSousVerrou (charge);
                }
            }
            wait (250);
        }
        else
        {
            connecter();
            wait (relie ? 250 : 2000);
        }
    }
}

void Membre::connecter()
{
    const int base = portDeBase();
    for (int port = base; port < base + nombrePorts && ! threadShouldExit(); ++port)
    {
        auto nouvelle = std::make_unique<Connexion> (*this);
        if (nouvelle->connectToSocket (adresse, port, 250))
        {
            bornerEnvois (*nouvelle);
            const std::lock_guard<std::mutex> garde (verrou);
            connexion = std::move (nouvelle);
            relie = true;
            dernierParametres = {};
            break;
        }
    }

    if (relie)
    {
        const auto bonjour = preparerBonjour();
        dernierParametres = ecrireJson (bonjour[champs::parametres]);
        const auto charge = ecrireMessage (bonjour);
        const std::lock_guard<std::mutex> garde (verrou);
        envoyerSousVerrou (charge);
    }
    else
    {
        const std::lock_guard<std::mutex> garde (verrou);
        connexion.reset();
    }
}

juce::var Membre::preparerBonjour()
{
    juce::String pisteActuelle;
    {
        const std::lock_guard<std::mutex> garde (verrou);
        pisteActuelle = piste;
    }
    return creerObjet ({ { champs::type, types::bonjour },
                         { champs::id, id },
                         { champs::plugin, plugin },
                         { champs::role, role },
                         { champs::version, version },
                         { champs::piste, pisteActuelle },
                         { champs::logiciel, logiciel },
                         { champs::parametres, parametres ? parametres() : juce::var() } });
}

void Membre::envoyer (const juce::var& message)
{
    const auto charge = ecrireMessage (message);
    const std::lock_guard<std::mutex> garde (verrou);
    envoyerSousVerrou (charge);
}

void Membre::envoyerSousVerrou (const juce::MemoryBlock& charge)
{
    if (connexion != nullptr && relie && ! envoyerGarde (*connexion, charge))
        relie = false; // the member's thread deletes it and reconnects, as after a loss
}

void Membre::changerPiste (const juce::String& nom)
{
    {
        const std::lock_guard<std::mutex> garde (verrou);
        if (nom == piste)
            return;
        piste = nom;
    }
    envoyer (creerObjet ({ { champs::type, types::piste }, { champs::piste, nom } }));
}

void Membre::traiterMessage (const juce::var& message)
{
    const auto type = message.isObject() ? message[champs::type].toString() : juce::String();

    if (type == types::regler)
    {
        const auto parametre = message[champs::parametre].toString();
        if (message.hasProperty (champs::brut))
        {
            if (reglerBrut)
                reglerBrut (parametre, (float) (double) message[champs::brut]);
        }
        else if (reglerNormalise)
        {
            reglerNormalise (parametre, (float) (double) message[champs::valeur]);
        }
    }
    else if (type != types::bienvenue && autreMessage)
    {
        autreMessage (message);
    }
}
} // namespace brivane::reseau
