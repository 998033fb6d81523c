/*
 * Implements the socket helpers on Winsock and on POSIX: a 50 ms send timeout, a two-way shutdown,
 * stopping a listener, and a write guarded against SIGPIPE.
 */
#include "EnvoiGarde.h"

#if JUCE_WINDOWS
    #include <winsock2.h>
#else
    #include <csignal>
    #include <ctime>
    #include <pthread.h>
    #include <sys/socket.h>
    #include <sys/time.h>
#endif

namespace brivane::reseau
{
namespace
{
constexpr int limiteEnvoiMs = 50;
}

#if JUCE_WINDOWS

void bornerEnvois (juce::StreamingSocket& socket)
{
    const DWORD limite = limiteEnvoiMs; // Winsock takes milliseconds, not a timeval
    ::setsockopt ((SOCKET) socket.getRawSocketHandle(), SOL_SOCKET, SO_SNDTIMEO,
                  reinterpret_cast<const char*> (&limite), sizeof (limite));
}

void couperSocket (juce::StreamingSocket& socket) { ::shutdown ((SOCKET) socket.getRawSocketHandle(), SD_BOTH); }

void arreterEcoute (juce::StreamingSocket& ecoute) { ecoute.close(); }

bool sansSigpipe (const std::function<bool()>& ecriture) { return ecriture(); }

#else

void bornerEnvois (juce::StreamingSocket& socket)
{
    // Seconds, then microseconds: 50 * 1000 microseconds is 50 ms.
    timeval limite { 0, limiteEnvoiMs * 1000 };
    ::setsockopt (socket.getRawSocketHandle(), SOL_SOCKET, SO_SNDTIMEO, &limite, sizeof (limite));
}

void couperSocket (juce::StreamingSocket& socket) { ::shutdown (socket.getRawSocketHandle(), SHUT_RDWR); }

void arreterEcoute (juce::StreamingSocket& ecoute) { ::shutdown (ecoute.getRawSocketHandle(), SHUT_RDWR); }

bool sansSigpipe (const std::function<bool()>& ecriture)
{
    sigset_t tube, avant, enAttente;
    sigemptyset (&tube);
    sigaddset (&tube, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &tube, &avant);
    sigpending (&enAttente);
    // A SIGPIPE that was already pending before the write is not this write's, so it is left
    // pending rather than consumed.
    const bool dejaEnAttente = sigismember (&enAttente, SIGPIPE) == 1;

    const bool resultat = ecriture();

    if (! dejaEnAttente)
    {
        const timespec immediat { 0, 0 };
        // A zero timeout only polls. It takes every SIGPIPE now pending, including the one the
        // write raised, without waiting.
        while (sigtimedwait (&tube, nullptr, &immediat) == SIGPIPE)
            ;
    }
    // Restored only after draining, so a SIGPIPE raised by the write is never delivered once the
    // mask is lifted.
    pthread_sigmask (SIG_SETMASK, &avant, nullptr);
    return resultat;
}

#endif
} // namespace brivane::reseau
