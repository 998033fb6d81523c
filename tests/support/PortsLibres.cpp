/*
 * Finds six consecutive loopback TCP ports that can be bound right now, starting from a block
 * picked by the process id and trying up to 200 blocks.
 */
#include "PortsLibres.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace essais
{
namespace
{
bool libre (int port)
{
    const int s = socket (AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    const int oui = 1;
    setsockopt (s, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof (oui)); // as the leader's listener does
    sockaddr_in adresse {};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons ((unsigned short) port);
    adresse.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Binding and then closing only shows the port was free at that moment.
    const bool pris = bind (s, reinterpret_cast<sockaddr*> (&adresse), sizeof (adresse)) != 0;
    close (s);
    return ! pris;
}
} // namespace

int chercherPortsLibres()
{
    constexpr int debut = 20000, fin = 60000, nombre = 6;
    // Block-aligned start from the pid: pid 12345 gives 12345%6666=5679, so base
    // 20000+5679*6=54074.
    int base = debut + (int) (getpid() % ((fin - debut) / nombre)) * nombre;
    // Each try moves six ports on, going back to 20000 when the next block would reach 60000.
    for (int essai = 0; essai < 200; ++essai, base = base + nombre < fin ? base + nombre : debut)
    {
        bool tous = true;
        for (int p = base; p < base + nombre && tous; ++p)
            tous = libre (p);
        if (tous)
            return base;
    }
    return 0;
}
} // namespace essais
