#pragma once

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
class Chef : public juce::InterprocessConnectionServer
{
public:
    class Client : public juce::InterprocessConnection
    {
    public:
        explicit Client (Chef& proprietaire);
        ~Client() override;

        /** Greets the member; an override must call it, or the client is never found dead. */
        void connectionMade() override;
        void connectionLost() override;
        void messageReceived (const juce::MemoryBlock& message) override;

        Chef& chef;
        bool accueilli = false; // its connectionMade has run (message thread)
        bool retire = false;    // retirerClient has run for it (message thread)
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

    /** A member's message (message thread): its record, numbered on its first message. */
    void traiterMessage (Client& client, const juce::var& message);
    /** The client's record goes and the client is deleted later; once per client. */
    void retirerClient (Client& client);
    void detruireClient (Client& client);

    /** Retires the greeted clients whose reading has ended (message thread): JUCE's reader ends
        without a loss notice on a header cut short, a wrong magic or a close before any frame,
        and such a client would hold its socket for ever. Runs every verificationMs. */
    void retirerMorts();
    static constexpr int verificationMs = 250;

    std::function<void()> changement;
    int compteur;
    std::mutex verrou;
    std::vector<std::unique_ptr<Client>> clients;
    std::shared_ptr<bool> vivant = std::make_shared<bool> (true);
    std::map<const Client*, FicheMembre> membres;

protected:
    juce::InterprocessConnection* createConnectionObject() override;

    /** The connection object for a newly accepted member; owners may make their own kind. */
    virtual std::unique_ptr<Client> creerClient();

private:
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

    JUCE_DECLARE_NON_COPYABLE (Chef)
};
} // namespace brivane::reseau
