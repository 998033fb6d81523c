// Run with BRIVANE_PORT_ESSAI=50000x: the base is read once per process.
#include "network/Messages.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST (PortDeBase, ReadOncePerProcess)
{
    EXPECT_EQ (brivane::reseau::portDeBase(), 50000);
    setenv ("BRIVANE_PORT_ESSAI", "51000", 1);
    EXPECT_EQ (brivane::reseau::portDeBase(), 50000);
}
