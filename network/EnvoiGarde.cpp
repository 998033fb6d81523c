#include "EnvoiGarde.h"

#include <csignal>
#include <ctime>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace brivane::reseau
{
void bornerEnvois (juce::StreamingSocket& socket)
{
    timeval limite { 0, 50000 };
    setsockopt (socket.getRawSocketHandle(), SOL_SOCKET, SO_SNDTIMEO, &limite, sizeof (limite));
}

bool sansSigpipe (const std::function<bool()>& ecriture)
{
    sigset_t tube, avant, enAttente;
    sigemptyset (&tube);
    sigaddset (&tube, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &tube, &avant);
    sigpending (&enAttente);
    const bool dejaEnAttente = sigismember (&enAttente, SIGPIPE) == 1;

    const bool resultat = ecriture();

    if (! dejaEnAttente)
    {
        const timespec immediat { 0, 0 };
        while (sigtimedwait (&tube, nullptr, &immediat) == SIGPIPE)
            ;
    }
    pthread_sigmask (SIG_SETMASK, &avant, nullptr);
    return resultat;
}
} // namespace brivane::reseau
