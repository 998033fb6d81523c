#pragma once

#include "Liaison.h"
#include "Livraison.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace brivane::reseau
{
/** The leader's side of the local network: accepts members, greets each with "bienvenue" and
    keeps one record per member from its messages. The plug-in never creates one. */
class Chef : private juce::Thread
{
public:
    /** One accepted member: its frames read as the member reads the leader's (over 64 KiB
        dropped, a frame cut short never delivered), handed to the message thread by the
        leader's Livraison. */
    class Client : public Liaison
    {
    public:
        explicit Client (Chef& proprietaire);
        ~Client() override;

        /** Greets the member; an override must call it, or the client is never found dead. */
        void connectionMade() override;
        void connectionLost() override;
        /** A whole frame's payload (message thread); none comes once the client is retired. */
        virtual void messageReceived (const juce::MemoryBlock& message);

        /** Sends a message to the member (message thread); false unless the whole frame went
            out within the bound on sends (about 50 ms). A member that did not take it is
            retired at once: its connection is shut down, and no later send waits on it. */
        bool envoyer (const juce::var& message);

        Chef& chef;
        bool accueilli = false; // its connectionMade has run (message thread)
        bool retire = false;    // retirerClient has run for it (message thread)

    private:
        void trameLue (juce::MemoryBlock&& charge, std::shared_ptr<const LecteurTrames::Jeton> jeton) override;
    };

    struct FicheMembre
    {
        int index = 0; // 0: not numbered yet
        juce::String id, plugin, role, version, piste, logiciel;
        juce::var parametres;
        juce::var dernierMessage;
        juce::uint32 vuLe = 0;
    };

    /** `premierNumero` is the number of the first member; never 0, which marks "not numbered". */
    explicit Chef (int premierNumero = 1);
    ~Chef() override;

    /** Listens on this port of this address (empty: every address of the machine) on a thread
        of its own; false when the port cannot be had. */
    bool beginWaitingForSocket (int port, const juce::String& adresseEcoute = {});
    /** Stops listening; the members already accepted stay. */
    void stop();

    /** A member's message (message thread): its record, numbered on its first message. */
    void traiterMessage (Client& client, const juce::var& message);
    /** The client's record goes and the client is deleted later; once per client. */
    void retirerClient (Client& client);
    void detruireClient (Client& client);

    /** Retires the greeted clients whose reading has ended without a loss notice (message
        thread): a frame with another magic ends it silently, and such a client would hold its
        socket for ever. Runs every verificationMs. */
    void retirerMorts();
    static constexpr int verificationMs = 250;

    /** The most clients held at once, each with its reading thread: more than the instances of
        a large session. A connection beyond them is closed as soon as it is accepted. */
    static constexpr int clientsMax = 256;

    std::function<void()> changement;
    int compteur;
    std::mutex verrou;
    std::vector<std::unique_ptr<Client>> clients;
    std::shared_ptr<bool> vivant = std::make_shared<bool> (true);
    std::map<const Client*, FicheMembre> membres;

protected:
    /** The connection object for a newly accepted member; owners may make their own kind. */
    virtual std::unique_ptr<Client> creerClient();

private:
    void run() override;

    // After a failed accept (most often, no descriptor left), the next try would fail at once.
    static constexpr int attenteEchecMs = 100;

    struct Ronde : juce::Timer
    {
        explicit Ronde (Chef& c)
            : chef (c)
        {
        }
        void timerCallback() override { chef.retirerMorts(); }
        Chef& chef;
    };
    Ronde ronde { *this };

    std::unique_ptr<juce::StreamingSocket> ecoute;
    // The clients' calls for the message thread, a few per turn of its loop.
    Livraison livraison;

    JUCE_DECLARE_NON_COPYABLE (Chef)
};
} // namespace brivane::reseau
