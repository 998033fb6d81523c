#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace brivane::reseau
{
// What the network code asks of its sockets below JUCE, on POSIX and on Winsock alike.

/** Bounds how long a send on this socket may block (about 50 ms): a peer that accepts and
    never reads then makes sends fail instead of holding the sender for ever. */
void bornerEnvois (juce::StreamingSocket& socket);

/** The same for a connection's socket (any class with getSocket). */
template<typename Connexion>
void bornerEnvois (Connexion& connexion)
{
    if (auto* socket = connexion.getSocket())
        bornerEnvois (*socket);
}

/** Shuts the socket down both ways without closing it: a read in progress on another thread
    returns at once, and the descriptor stays valid until that thread has let go of it. */
void couperSocket (juce::StreamingSocket& socket);

/** Ends a wait for a connection on this listening socket from another thread, and every later
    one at once, taking no descriptor. POSIX: shut down, and left open until the waiting thread
    has let go of it (JUCE's close wakes the wait by connecting to the socket, and never closes
    the connection that the wait then takes). Winsock: closed, which ends the wait there. */
void arreterEcoute (juce::StreamingSocket& ecoute);

/** Runs a socket write so that a peer that has gone cannot end the process. On POSIX, with
    SIGPIPE blocked on this thread, then drops a SIGPIPE the write raised and restores the
    thread's mask; the process-wide disposition (the host's) is not touched. Winsock raises no
    signal: the write runs as it is. Returns what the write returned. */
bool sansSigpipe (const std::function<bool()>& ecriture);

/** Sends one message on a connection (any class with sendMessage); false when it could not be
    written whole. A peer that has gone never raises SIGPIPE in the host. */
template<typename Connexion>
bool envoyerGarde (Connexion& connexion, const juce::MemoryBlock& charge)
{
    return sansSigpipe ([&] { return connexion.sendMessage (charge); });
}
} // namespace brivane::reseau
