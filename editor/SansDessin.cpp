#include "SansDessin.h"

SansDessin& sansDessin()
{
    // Built on first use: at static initialisation JUCE's own colours may not exist yet.
    static SansDessin instance;
    return instance;
}
