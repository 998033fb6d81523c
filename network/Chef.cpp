#include "Chef.h"
#include "EnvoiGarde.h"
#include "Messages.h"
#include "Protocole.h"

namespace brivane::reseau
{
Chef::Client::Client (Chef& proprietaire)
    : Liaison (&proprietaire.livraison),
      chef (proprietaire)
{
}

Chef::Client::~Client() { disconnect(); }

void Chef::Client::connectionMade()
{
    accueilli = true;
    envoyer (creerObjet ({ { champs::type, types::bienvenue } }));
}

void Chef::Client::connectionLost() { chef.retirerClient (*this); }

void Chef::Client::trameLue (juce::MemoryBlock&& charge, std::shared_ptr<const LecteurTrames::Jeton> jeton)
{
    // The token goes with the posted call: a member that writes faster than the message thread
    // handles its frames is held back by TCP, not queued here.
    poster ([this, c = std::move (charge), j = std::move (jeton)] {
        if (! retire)
            messageReceived (c);
    });
}

bool Chef::Client::envoyer (const juce::var& message)
{
    if (retire)
        return false;
    if (envoyerGarde (*this, ecrireMessage (message)))
        return true;
    chef.retirerClient (*this); // its connection is shut down already
    return false;
}

void Chef::Client::messageReceived (const juce::MemoryBlock& message)
{
    chef.traiterMessage (*this, lireMessage (message));
}

Chef::Chef (int premierNumero)
    : juce::Thread ("Reseau Brivane chef"),
      compteur (premierNumero == 0 ? 1 : premierNumero)
{
    ronde.startTimer (verificationMs);
}

Chef::~Chef()
{
    ronde.stopTimer();
    vivant.reset(); // deferred deletions still queued then do nothing
    changement = nullptr;
    stop();

    const std::lock_guard<std::mutex> garde (verrou);
    clients.clear();
}

bool Chef::beginWaitingForSocket (int port, const juce::String& adresseEcoute)
{
    stop();
    ecoute = std::make_unique<juce::StreamingSocket>();
    if (! ecoute->createListener (port, adresseEcoute))
    {
        ecoute.reset();
        return false;
    }
    startThread();
    return true;
}

void Chef::stop()
{
    signalThreadShouldExit();
    notify(); // ends the wait after a failed accept
    if (ecoute != nullptr)
        arreterEcoute (*ecoute); // ends the wait for a connection
    stopThread (4000);
    ecoute.reset();
}

void Chef::run()
{
    while (! threadShouldExit())
    {
        std::unique_ptr<juce::StreamingSocket> accepte (ecoute->waitForNextConnection());
        if (threadShouldExit())
            break;
        if (accepte == nullptr)
        {
            wait (attenteEchecMs);
            continue;
        }

        // Only this thread adds clients: the count cannot grow before the push below.
        bool plein = false;
        {
            const std::lock_guard<std::mutex> garde (verrou);
            plein = (int) clients.size() >= clientsMax;
        }
        if (plein)
            continue; // refused: the socket closes here

        // Bounded before anything can send on it; opened under verrou, so that nothing reaches
        // the client through clients before its socket is in place.
        bornerEnvois (*accepte);
        auto client = creerClient();
        const std::lock_guard<std::mutex> garde (verrou);
        client->ouvrir (std::move (accepte));
        clients.push_back (std::move (client));
    }
}

std::unique_ptr<Chef::Client> Chef::creerClient() { return std::make_unique<Client> (*this); }

void Chef::traiterMessage (Client& client, const juce::var& message)
{
    auto& fiche = membres[&client];
    if (fiche.index == 0)
    {
        fiche.index = compteur++;
        if (compteur == 0)
            compteur = 1;
    }
    fiche.vuLe = juce::Time::getMillisecondCounter();

    const auto type = message[champs::type].toString();
    if (type == types::bonjour)
    {
        fiche.id = message[champs::id].toString();
        fiche.plugin = message[champs::plugin].toString();
        fiche.role = message[champs::role].toString();
        fiche.version = message[champs::version].toString();
        fiche.piste = message[champs::piste].toString();
        fiche.logiciel = message[champs::logiciel].toString();
        fiche.parametres = message[champs::parametres];
    }
    else if (type == types::parametres)
        fiche.parametres = message[champs::parametres];
    else if (type == types::piste)
        fiche.piste = message[champs::piste].toString();
    else
        fiche.dernierMessage = message;

    if (changement)
        changement();
}

void Chef::retirerClient (Client& client)
{
    // The round may find a client's reading ended before its loss notice arrives.
    if (client.retire)
        return;
    client.retire = true;
    membres.erase (&client);
    if (changement)
        changement();

    // A client cannot be deleted inside its own loss notice.
    std::weak_ptr<bool> encoreLa = vivant;
    juce::MessageManager::callAsync ([this, &client, encoreLa] {
        if (encoreLa.lock() != nullptr)
            detruireClient (client);
    });
}

void Chef::detruireClient (Client& client)
{
    const std::lock_guard<std::mutex> garde (verrou);
    for (auto i = clients.begin(); i != clients.end(); ++i)
        if (i->get() == &client)
        {
            clients.erase (i);
            return;
        }
}

void Chef::retirerMorts()
{
    // Clients are deleted only on this thread, so the pointers hold past the lock.
    std::vector<Client*> morts;
    {
        const std::lock_guard<std::mutex> garde (verrou);
        for (const auto& client : clients)
            if (client->accueilli && ! client->retire && ! client->isConnected())
                morts.push_back (client.get());
    }
    for (auto* client : morts)
        retirerClient (*client);
}
} // namespace brivane::reseau
