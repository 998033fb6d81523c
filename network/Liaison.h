#pragma once

#include "LecteurTrames.h"
#include "Livraison.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>

namespace brivane::reseau
{
/** One end of a connection, the member's or the leader side's: JUCE's frames over a TCP
    socket, read by a LecteurTrames of its own (JUCE's reader allocates whatever length a frame
    declares, and delivers a frame cut short as if whole). The opening and the loss reach the
    owner's thread through a Livraison; each whole frame goes to trameLue on the reading thread,
    which hands it on with poster. Sends and disconnect come from one thread at a time. */
class Liaison
{
public:
    /** `livraison` takes the calls for the owner's thread; without one they run on the reading
        thread. It must outlive the liaison. */
    explicit Liaison (Livraison* livraison);
    /** A derived class must disconnect in its own destructor: the reading thread calls it. */
    virtual ~Liaison();

    /** Connects and starts reading; false when no connection could be made in time. */
    bool connectToSocket (const juce::String& hote, int port, int delaiMs);
    /** Starts reading an accepted socket. */
    void ouvrir (std::unique_ptr<juce::StreamingSocket> accepte);
    /** Waits for the reading thread, and for a posted call that is running. */
    void disconnect();
    /** True while connected and reading. */
    bool isConnected() const;
    /** Writes the frame's header and the payload in one write; false unless all went out. A
        failed send shuts the connection down (the reader then reports the loss), and every later
        one fails at once: part of a frame may be on the wire, and the peer would read the next
        frame as its rest. */
    bool sendMessage (const juce::MemoryBlock& message);
    juce::StreamingSocket* getSocket() const { return socket.get(); }

    /** Owner's thread, once the reading has started. */
    virtual void connectionMade() = 0;
    /** Owner's thread, when the peer has gone. A refused frame (another magic) ends the
        reading without it, as JUCE's reader does: isConnected turns false. */
    virtual void connectionLost() = 0;

protected:
    /** A whole frame no longer than LecteurTrames::longueurMax (reading thread). The frame
        counts as pending, and holds the reading back, while its token lives. */
    virtual void trameLue (juce::MemoryBlock&& charge, std::shared_ptr<const LecteurTrames::Jeton> jeton) = 0;

    /** Hands a call to the owner's thread; it runs only while this connection stays open. */
    void poster (std::function<void()> rappel);

private:
    /** Posted calls reach the liaison only while it is open. */
    struct Garde
    {
        std::mutex verrou;
        bool ouverte = false;
    };

    Livraison* const livraison;
    std::unique_ptr<juce::StreamingSocket> socket;
    std::unique_ptr<LecteurTrames> lecteur;
    std::shared_ptr<Garde> garde;
    bool envoiRate = false; // a send failed on this socket (the sending thread's)

    JUCE_DECLARE_NON_COPYABLE (Liaison)
};
} // namespace brivane::reseau
