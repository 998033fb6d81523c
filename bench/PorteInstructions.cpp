// Runs the engine's default stereo case for a given number of 512-sample calls and exits:
// counted twice under callgrind (a long and a short run), the difference gives the
// instructions per stereo frame without start-up costs. See bench/instructions.sh.
#include "SignauxBench.h"
#include "processor/Porte.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    const int appels = argc > 1 ? std::atoi (argv[1]) : 1000;
    constexpr int taille = 512;

    Porte porte;
    porte.preparer (48000.0);
    const auto sourceG = signaux::bruit (taille, 0.5f, 1), sourceD = signaux::bruit (taille, 0.5f, 2);
    auto gauche = sourceG, droite = sourceD;
    std::vector<float> gain (taille), cle (taille), ouvert (taille);
    const Porte::Releves releves { gain.data(), cle.data(), ouvert.data(), nullptr };
    float* canaux[2] { gauche.data(), droite.data() };
    const Reglages reglages;

    double somme = 0.0;
    for (int i = 0; i < appels; ++i)
    {
        std::copy (sourceG.begin(), sourceG.end(), gauche.begin());
        std::copy (sourceD.begin(), sourceD.end(), droite.begin());
        porte.traiter (canaux, 2, taille, reglages, nullptr, 0, &releves);
        somme += gauche[0];
    }
    std::printf ("%d calls, %g\n", appels, somme);
    return 0;
}
