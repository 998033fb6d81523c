#include "Liaison.h"
#include "EnvoiGarde.h"

namespace brivane::reseau
{
Liaison::Liaison (Livraison* l)
    : livraison (l),
      garde (std::make_shared<Garde>())
{
}

Liaison::~Liaison() { disconnect(); }

bool Liaison::connectToSocket (const juce::String& hote, int port, int delaiMs)
{
    disconnect();
    auto nouveau = std::make_unique<juce::StreamingSocket>();
    if (! nouveau->connect (hote, port, delaiMs))
        return false;
    ouvrir (std::move (nouveau));
    return true;
}

void Liaison::ouvrir (std::unique_ptr<juce::StreamingSocket> accepte)
{
    disconnect();
    socket = std::move (accepte);
    envoiRate = false;
    garde = std::make_shared<Garde>(); // what an earlier connection posted stays unheard
    garde->ouverte = true;
    lecteur = std::make_unique<LecteurTrames> (
        *socket, magie,
        [this] (juce::MemoryBlock&& charge, std::shared_ptr<const LecteurTrames::Jeton> jeton) {
            trameLue (std::move (charge), std::move (jeton));
        },
        [this] (LecteurTrames::Fin fin) {
            // A refused frame ends the reading silently, as a wrong magic does with JUCE's
            // reader: the owner sees that the connection no longer reads.
            if (fin == LecteurTrames::Fin::perte)
                poster ([this] { connectionLost(); });
        });
    poster ([this] { connectionMade(); });
    lecteur->startThread();
}

void Liaison::disconnect()
{
    if (lecteur != nullptr)
        lecteur->signalThreadShouldExit();
    // Shut down, not closed, while the reader may still be in a read: the descriptor stays ours
    // until the reader has ended, and the read returns at once.
    if (socket != nullptr)
        couperSocket (*socket);
    lecteur.reset();
    socket.reset();

    const std::lock_guard<std::mutex> g (garde->verrou); // waits for a call that is running
    garde->ouverte = false;
}

bool Liaison::isConnected() const
{
    return socket != nullptr && socket->isConnected() && lecteur != nullptr && lecteur->lit();
}

bool Liaison::sendMessage (const juce::MemoryBlock& message)
{
    if (socket == nullptr || envoiRate)
        return false;
    juce::MemoryOutputStream trame (message.getSize() + 8);
    trame.writeInt ((int) magie);
    trame.writeInt ((int) message.getSize());
    trame << message;
    if (socket->write (trame.getData(), (int) trame.getDataSize()) == (int) trame.getDataSize())
        return true;

    // Part of the frame may be out: nothing may follow it on this connection.
    envoiRate = true;
    couperSocket (*socket);
    return false;
}

void Liaison::poster (std::function<void()> rappel)
{
    auto appel = [g = garde, r = std::move (rappel)] {
        const std::lock_guard<std::mutex> verrouGarde (g->verrou);
        if (g->ouverte)
            r();
    };
    if (livraison != nullptr)
        livraison->ajouter (std::move (appel));
    else
        appel();
}
} // namespace brivane::reseau
