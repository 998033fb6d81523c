// The gate engine, and the plug-in's whole block path, per stereo (or mono) frame at 48 kHz
// in calls of 512 samples.
#include "SignauxBench.h"
#include "processor/GateProcessor.h"
#include "processor/Porte.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int taille = 512;
constexpr double taux = 48000.0;

enum class Cas
{
    ouvert,
    ferme,
    expanseur,
    glissement,
    mono
};

void traiterPorte (benchmark::State& state, Cas cas)
{
    Porte porte;
    porte.preparer (taux);

    const auto amplitude = cas == Cas::ouvert || cas == Cas::glissement || cas == Cas::mono ? 0.5f : 0.001f;
    const auto sourceG = signaux::bruit (taille, amplitude, 1), sourceD = signaux::bruit (taille, amplitude, 2);
    auto gauche = sourceG, droite = sourceD;
    std::vector<float> gain (taille), cle (taille), ouvert (taille);
    const Porte::Releves releves { gain.data(), cle.data(), ouvert.data(), nullptr };

    Reglages reglages;
    if (cas == Cas::expanseur)
        reglages.ratio = 2.0f;
    const int nbCanaux = cas == Cas::mono ? 1 : 2;
    float* canaux[2] { gauche.data(), droite.data() };

    int appel = 0;
    for (auto _ : state)
    {
        if (cas == Cas::glissement)
            reglages.hpf = (appel++ % 2 == 0) ? 100.0f : 400.0f;

        // Fresh input each call, so the engine never settles on a signal it made itself.
        std::copy (sourceG.begin(), sourceG.end(), gauche.begin());
        std::copy (sourceD.begin(), sourceD.end(), droite.begin());
        porte.traiter (canaux, nbCanaux, taille, reglages, nullptr, 0, &releves);
        benchmark::DoNotOptimize (gauche.data());
        benchmark::ClobberMemory();
    }

    const auto trames = static_cast<double> (state.iterations()) * taille;
    state.counters["par_trame"] =
        benchmark::Counter (trames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_temps_reel"] = benchmark::Counter (trames / taux, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK_CAPTURE (traiterPorte, defaut_ouvert, Cas::ouvert);
BENCHMARK_CAPTURE (traiterPorte, bruit_ferme, Cas::ferme);
BENCHMARK_CAPTURE (traiterPorte, expanseur_ferme, Cas::expanseur);
BENCHMARK_CAPTURE (traiterPorte, hpf_en_glissement, Cas::glissement);
BENCHMARK_CAPTURE (traiterPorte, mono, Cas::mono);

namespace
{
// The whole block path of the plug-in, engine and metering, on the same material.
void processBlock (benchmark::State& state)
{
    GateProcessor processeur;
    processeur.prepareToPlay (taux, taille);
    const auto sourceG = signaux::bruit (taille, 0.5f, 1), sourceD = signaux::bruit (taille, 0.5f, 2);
    juce::AudioBuffer<float> tampon (2, taille);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        tampon.copyFrom (0, 0, sourceG.data(), taille);
        tampon.copyFrom (1, 0, sourceD.data(), taille);
        processeur.processBlock (tampon, midi);
        benchmark::DoNotOptimize (tampon.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    const auto trames = static_cast<double> (state.iterations()) * taille;
    state.counters["par_trame"] =
        benchmark::Counter (trames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_temps_reel"] = benchmark::Counter (trames / taux, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (processBlock);
