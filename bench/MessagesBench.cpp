// What one leader frame can cost the message thread: reading the messages as they come, the
// widest frame the screening lets through, and frames it refuses.
#include "network/Json.h"
#include "network/Messages.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
juce::MemoryBlock bloc (const std::string& texte) { return juce::MemoryBlock (texte.data(), texte.size()); }

/** As many distinct keys as allowed, each holding an array of numbers, as much as fits. */
std::string pireAdmis()
{
    const auto longueurTableau = (brivane::reseau::longueurMaxMessage - 64) / brivane::reseau::clesMaxMessage;
    std::string texte = "{";
    for (int k = 0; k < brivane::reseau::clesMaxMessage - 1; ++k)
    {
        auto membre = (k == 0 ? "\"k" : ", \"k") + std::to_string (k) + "\": [0";
        while (membre.size() + 4 < longueurTableau)
            membre += ", 0";
        texte += membre + "]";
    }
    return texte + "}";
}

std::string objetDeCles (int n)
{
    std::string texte = "{";
    for (int k = 0; k < n; ++k)
        texte += (k == 0 ? "\"k" : ", \"k") + std::to_string (k) + "\": 0";
    return texte + "}";
}

void lireRegler (benchmark::State& state)
{
    const auto charge = bloc ("{\"type\": \"regler\", \"parametre\": \"seuil\", \"brut\": -32.0}");
    for (auto _ : state)
        benchmark::DoNotOptimize (brivane::reseau::lireMessage (charge));
}

void lirePireAdmis (benchmark::State& state)
{
    const auto charge = bloc (pireAdmis());
    for (auto _ : state)
        benchmark::DoNotOptimize (brivane::reseau::lireMessage (charge));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) charge.getSize());
}

// Refused by its length, then by its keys alone had the length allowed it.
void refuser92000Cles (benchmark::State& state)
{
    const auto texte = objetDeCles (92000);
    const auto charge = bloc (texte);
    const auto chaine = juce::String::fromUTF8 (texte.data(), (int) texte.size());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (brivane::reseau::lireMessage (charge));
        benchmark::DoNotOptimize (brivane::reseau::admissibleJson (chaine, { 64, 256, 256 }));
    }
}

// What the same frame costs JUCE's parser unscreened, for comparison.
void analyser92000ClesSansFiltre (benchmark::State& state)
{
    const auto texte = juce::String (objetDeCles (92000));
    for (auto _ : state)
        benchmark::DoNotOptimize (juce::JSON::parse (texte));
}
/** A frame of as many keys as allowed, none seen before: each sorts before every earlier one,
    the dearest place to insert in JUCE's pool of identifiers. */
std::string clesFraiches (int numero)
{
    std::string texte = "{";
    for (int k = 0; k < brivane::reseau::clesMaxMessage; ++k)
        texte += (k == 0 ? "\"" : ", \"") + std::to_string (9999999 - numero) + "_" + std::to_string (k) + "\": 0";
    return texte + "}";
}

// A flood of fresh keys, frame after frame: the cost of a frame must not grow with the flood.
void lireClesFraiches (benchmark::State& state)
{
    std::vector<juce::MemoryBlock> blocs;
    for (int i = 0; i < (int) state.max_iterations; ++i)
        blocs.push_back (bloc (clesFraiches (i)));
    size_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize (brivane::reseau::lireMessage (blocs[n++]));
}
} // namespace

BENCHMARK (lireRegler);
BENCHMARK (lirePireAdmis)->Unit (benchmark::kMicrosecond);
BENCHMARK (lireClesFraiches)->Unit (benchmark::kMicrosecond)->Iterations (4000);
BENCHMARK (refuser92000Cles)->Unit (benchmark::kMicrosecond);
BENCHMARK (analyser92000ClesSansFiltre)->Unit (benchmark::kMillisecond)->Iterations (2);
