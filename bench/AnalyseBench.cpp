// The track analysis on a 6-second stereo capture at 48 kHz.
#include "autosetting/AnalysePiste.h"
#include "autosetting/NiveauxPiste.h"
#include "autosetting/ReglagesProposes.h"
#include "tests/support/CapturesSynthetiques.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double taux = 48000.0;

void compterTempsReel (benchmark::State& state)
{
    state.counters["x_temps_reel"] =
        benchmark::Counter (6.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}

// A name that says nothing: the kind comes from the sound, one more pass.
void analyserPisteInconnue (benchmark::State& state)
{
    const auto capture = captures::voixSurBruit (6.0, -12.0, -55.0);
    for (auto _ : state)
        benchmark::DoNotOptimize (analyserPiste (capture, taux, "Audio 1", nullptr, nullptr));
    compterTempsReel (state);
}

// The most the analysis can do: two level passes and eight trial runs.
void analysePireCas (benchmark::State& state)
{
    const auto capture = captures::voixSurBruit (6.0, -12.0, -55.0);
    Reglages candidat;
    for (auto _ : state)
    {
        const auto niveaux = niveauxTrames (capture, taux, 20.0, 20000.0);
        benchmark::DoNotOptimize (niveauxTrames (capture, taux, 100.0, 20000.0));
        for (int essai = 0; essai < 8; ++essai)
        {
            candidat.seuil = -50.0f + 2.0f * (float) essai;
            benchmark::DoNotOptimize (evaluerReglages (capture, taux, candidat, niveaux, -55.0, -12.0));
        }
    }
    compterTempsReel (state);
}
} // namespace

BENCHMARK (analyserPisteInconnue)->Unit (benchmark::kMillisecond);
BENCHMARK (analysePireCas)->Unit (benchmark::kMillisecond);
