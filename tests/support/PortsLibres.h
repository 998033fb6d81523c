#pragma once

namespace essais
{
/** The base of six consecutive ports on 127.0.0.1 that nothing holds now, searched from a
    place drawn from the process id; 0 when none was found. */
int chercherPortsLibres();
} // namespace essais
