// The guarded send: a write to a peer that has gone never ends the host with SIGPIPE.
#include "network/EnvoiGarde.h"

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>

using namespace brivane::reseau;

TEST (EnvoiGarde, ASigpipeRaisedByAWriteIsDroppedAndTheMaskRestored)
{
    signal (SIGPIPE, SIG_DFL); // as a host may leave it: the signal would end the process

    const bool resultat = sansSigpipe ([] {
        pthread_kill (pthread_self(), SIGPIPE); // what a write to a closed peer raises
        return false;
    });
    EXPECT_FALSE (resultat);

    sigset_t masque, enAttente;
    pthread_sigmask (SIG_SETMASK, nullptr, &masque);
    sigpending (&enAttente);
    EXPECT_EQ (sigismember (&masque, SIGPIPE), 0);
    EXPECT_EQ (sigismember (&enAttente, SIGPIPE), 0);
    EXPECT_TRUE (sansSigpipe ([] { return true; }));
}
