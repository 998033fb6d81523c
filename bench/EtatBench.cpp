// Restoring and saving a state at the largest size a state may have: a project bloated with
// unknown attributes must not make every later save slow.
#include "processor/EtatSauve.h"
#include "processor/GateProcessor.h"
#include "tests/support/EtatBinaire.h"

#include <benchmark/benchmark.h>

namespace
{
// A state of 64 KiB of XML: the parameters, then as many short unknown attributes on the root
// as fit.
juce::MemoryBlock etatGonfle()
{
    juce::String racine ("<DORMELLA");
    const juce::String parametres ("><PARAM id=\"seuil\" value=\"-12\"/></DORMELLA>");
    for (int i = 0;; ++i)
    {
        const auto attribut = " x" + juce::String (i) + "=\"\"";
        if (racine.length() + attribut.length() + parametres.length() + 1 > etatSauve::tailleMaxXml)
            break;
        racine << attribut;
    }
    return essais::binaireDeXml (racine + parametres);
}

void restaurerEtatGonfle (benchmark::State& state)
{
    const auto bloc = etatGonfle();
    GateProcessor p;
    for (auto _ : state)
        p.setStateInformation (bloc.getData(), (int) bloc.getSize());
}

void sauverApresEtatGonfle (benchmark::State& state)
{
    const auto bloc = etatGonfle();
    GateProcessor p;
    p.setStateInformation (bloc.getData(), (int) bloc.getSize());
    for (auto _ : state)
    {
        juce::MemoryBlock sauve;
        p.getStateInformation (sauve);
        benchmark::DoNotOptimize (sauve.getData());
    }
}
} // namespace

BENCHMARK (restaurerEtatGonfle)->Unit (benchmark::kMillisecond);
BENCHMARK (sauverApresEtatGonfle)->Unit (benchmark::kMillisecond);
