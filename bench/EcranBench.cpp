// One paint of the scrolling display as the window's timer asks for it while a track plays: six
// new columns since the last paint, through the cached layers and through every step anew.
#include "editor/Ecran.h"
#include "editor/Palette.h"
#include "processor/GateProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
/** Writes the columns [debut, fin) as the processor would: bursts over a noise floor. */
void ecrireColonnes (GateProcessor& p, std::int64_t debut, std::int64_t fin)
{
    for (auto j = debut; j < fin; ++j)
    {
        const auto salve = (j / 60) % 3 != 0;
        const auto entree = salve ? 0.4f + 0.2f * std::sin ((float) j * 0.2f) : 0.001f;
        const auto gain = salve ? 1.0f : 0.03f;
        const auto i = GateProcessor::entreeDeColonne ((std::int32_t) j);
        p.historiqueEntree[i] = entree;
        p.historiqueSortie[i] = entree * gain;
        p.historiqueCle[i] = entree * 0.7f;
        p.historiqueGain[i] = gain;
        p.historiqueOuvert[i] = salve ? 1.0f : 0.0f;
    }
    p.colonnesEcrites = (std::int32_t) fin;
}

void peindreEcran (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto avant = brivane::theme::courante;
    brivane::theme::courante = &brivane::theme::clair;
    {
        GateProcessor processeur;
        GateEditor::Ecran ecran (processeur);
        ecran.setSize (1008, 236);
        ecran.avecCache = state.range (0) != 0;
        juce::Image image (juce::Image::ARGB, 1008, 236, true);

        std::int64_t fin = 0;
        ecrireColonnes (processeur, fin, fin + 2000);
        fin += 2000;
        for (auto _ : state)
        {
            ecrireColonnes (processeur, fin, fin + 6);
            fin += 6;
            juce::Graphics g (image);
            ecran.paint (g);
        }
    }
    brivane::theme::courante = avant;
}
BENCHMARK (peindreEcran)->ArgName ("cache")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
} // namespace
