#pragma once

#include "LecteurTrames.h"
#include "Liaison.h"
#include "Livraison.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace brivane::reseau
{
/** The plug-in's side of the local network: a thread that finds the leader on the six ports,
    announces the instance with a "bonjour", keeps the leader's copy of the parameter list
    current, sends what other parts hand it and passes the leader's messages on. Network
    trouble is never reported: it keeps trying. */
class Membre : public juce::Thread
{
public:
    /** The member's connection to the leader: a Liaison whose frames are decoded on the
        reading thread with lireMessage, with the callbacks on the message thread, handed over
        by the member's Livraison. */
    class Connexion : public Liaison
    {
    public:
        explicit Connexion (Membre& proprietaire);
        /** Disconnects: waits for the reading thread, and for a callback that is running. */
        ~Connexion() override;

        void connectionMade() override;
        void connectionLost() override;
        /** A message that the reading thread decoded with lireMessage. */
        void messageReceived (const juce::var& message);

    private:
        void trameLue (juce::MemoryBlock&& charge, std::shared_ptr<const LecteurTrames::Jeton> jeton) override;

        /** A handled message, freed on the reading thread before it decodes the next frame. At
            most the attenteMax frames pending wait there between two frames. */
        void jeter (juce::var&& message);
        void viderCorbeille();

        Membre& membre;
        std::mutex verrouCorbeille;
        std::vector<juce::var> corbeille; // handled messages that the reading thread frees

        JUCE_DECLARE_NON_COPYABLE (Connexion)
    };

    Membre (const juce::String& nomPlugin, const juce::String& nomRole, const juce::String& numeroVersion);
    ~Membre() override;

    void run() override;

    /** The "bonjour": type, id, plugin, role, version, piste, logiciel, parametres (null without a list). */
    juce::var preparerBonjour();

    /** Sends a message while connected, else drops it. Any thread; takes verrou. */
    void envoyer (const juce::var& message);

    /** Stores a new track name and sends "piste" when it differs (and while connected). */
    void changerPiste (const juce::String& nom);

    /** A leader message (message thread): "regler" sets a parameter, "bienvenue" nothing, the
        rest goes to autreMessage. */
    void traiterMessage (const juce::var& message);

    std::function<juce::var()> parametres;
    std::function<void (const juce::String&, float)> reglerNormalise;
    std::function<void (const juce::String&, float)> reglerBrut;
    std::function<void (const juce::var&)> autreMessage;
    juce::String logiciel;
    const juce::String plugin, role, version;
    const bool surFilMessages = true;
    const juce::String id;
    std::unique_ptr<Connexion> connexion;
    std::mutex verrou;
    juce::String piste;
    juce::String dernierParametres;
    std::atomic<bool> relie { false };

private:
    /** One send under verrou; a failed one counts the connection as lost. */
    void envoyerSousVerrou (const juce::MemoryBlock& charge);
    void connecter();

    // The connections' callbacks for the message thread, in order, a few per turn of its loop.
    // The destructor deletes the connection, which hands it calls, before any member goes.
    Livraison livraison;

    JUCE_DECLARE_NON_COPYABLE (Membre)
};
} // namespace brivane::reseau
