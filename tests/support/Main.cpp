// The test programs' entry point: unless the environment names the network's base port, each
// process takes six ports that nothing holds, so that the plug-in instances and leaders it makes
// never meet another program's (or another test run's) on fixed ports.
#include "PortsLibres.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    if (std::getenv ("BRIVANE_PORT_ESSAI") == nullptr)
    {
        const int base = essais::chercherPortsLibres();
        if (base == 0)
        {
            std::fprintf (stderr, "no six free ports on 127.0.0.1\n");
            return 1;
        }
        setenv ("BRIVANE_PORT_ESSAI", std::to_string (base).c_str(), 1);
    }
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
