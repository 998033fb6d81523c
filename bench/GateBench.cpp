// The gate engine, and the plug-in's whole block path disarmed and with both automatic settings
// listening, in ns per frame (par_trame) for every measured case, side by side in one run.
#include "CasBench.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
void compterTrames (benchmark::State& state)
{
    const auto trames = static_cast<double> (state.iterations()) * casBench::taille;
    state.counters["par_trame"] =
        benchmark::Counter (trames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_temps_reel"] = benchmark::Counter (trames / casBench::taux, benchmark::Counter::kIsRate);
}

template<typename Banc>
void mesurer (benchmark::State& state, Banc& banc)
{
    for (auto _ : state)
    {
        banc.appeler();
        benchmark::DoNotOptimize (banc.premier());
        benchmark::ClobberMemory();
    }
    compterTrames (state);
}

const bool inscrits = [] {
    for (const auto& f : casBench::fiches)
    {
        const auto cas = f.cas;
        const std::string nom = f.nom;
        benchmark::RegisterBenchmark ((nom + "/porte").c_str(), [cas] (benchmark::State& state) {
            casBench::BancPorte banc (cas);
            mesurer (state, banc);
        });
        benchmark::RegisterBenchmark ((nom + "/processBlock").c_str(), [cas] (benchmark::State& state) {
            casBench::BancBloc banc (cas, false);
            mesurer (state, banc);
        });
        benchmark::RegisterBenchmark ((nom + "/processBlock_arme").c_str(), [cas] (benchmark::State& state) {
            casBench::BancBloc banc (cas, true);
            mesurer (state, banc);
        });
    }
    return true;
}();
} // namespace
