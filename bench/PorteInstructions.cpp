// Runs one measured case for a given number of 512-sample calls and exits: counted twice
// under callgrind (a long and a short run), the difference gives the instructions per frame
// without start-up costs. See bench/instructions.sh.
//   porte_instructions <calls> [case] [porte | bloc | arme]
// porte: the engine alone; bloc: the plug-in's processBlock; arme: the same with both
// automatic settings listening.
#include "CasBench.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

int main (int argc, char** argv)
{
    const int appels = argc > 1 ? std::atoi (argv[1]) : 1000;
    const auto* fiche = casBench::ficheDe (argc > 2 ? argv[2] : "defaut");
    const char* chemin = argc > 3 ? argv[3] : "porte";
    if (fiche == nullptr)
    {
        std::fprintf (stderr, "unknown case\n");
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    double somme = 0.0;
    if (std::strcmp (chemin, "porte") == 0)
    {
        auto banc = std::make_unique<casBench::BancPorte> (fiche->cas);
        for (int i = 0; i < appels; ++i)
        {
            banc->appeler();
            somme += banc->premier();
        }
    }
    else
    {
        auto banc = std::make_unique<casBench::BancBloc> (fiche->cas, std::strcmp (chemin, "arme") == 0);
        for (int i = 0; i < appels; ++i)
        {
            banc->appeler();
            somme += banc->premier();
        }
    }
    std::printf ("%d calls, %g\n", appels, somme);
    return 0;
}
