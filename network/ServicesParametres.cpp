// The processor's parameter services for the network member: static members of GateProcessor,
// kept with the network code that calls them.
#include "Messages.h"
#include "Protocole.h"

#include "processor/GateProcessor.h"
#include "processor/Parametres.h"

#include <cmath>

namespace champs = brivane::reseau::champs;

// The callbacks hold arbre and retenus by reference, so both must outlive every call the member's
// thread makes. A second call rewires the callbacks but starts no second thread.
void GateProcessor::demarrerReseau (brivane::reseau::Membre& membre, juce::AudioProcessorValueTreeState& arbre,
                                    brivane::reseau::ReglagesRetenus& retenus)
{
    membre.logiciel = juce::PluginHostType().getHostDescription();
    membre.parametres = [&arbre] { return decrireParametres (arbre); };
    membre.reglerNormalise = [&retenus, &arbre] (const juce::String& id, float v) {
        reglerNormalise (retenus, arbre, id, v);
    };
    membre.reglerBrut = [&retenus, &arbre] (const juce::String& id, float v) { reglerBrut (retenus, arbre, id, v); };
    if (! membre.isThreadRunning())
        membre.startThread (juce::Thread::Priority::low);
}

juce::var GateProcessor::decrireParametres (juce::AudioProcessorValueTreeState& arbre)
{
    juce::Array<juce::var> liste;
    // Entries follow the order of fichesParametres. An ID the tree does not hold is skipped, not
    // listed empty.
    for (const auto& fiche : fichesParametres)
    {
        auto* parametre = arbre.getParameter (fiche.id);
        if (parametre == nullptr)
            continue;

        const auto& plage = parametre->getNormalisableRange();
        // The real value comes from the normalised value clamped to 0..1, mapped through the range
        // and snapped to a legal value.
        const auto brut =
            plage.snapToLegalValue (plage.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parametre->getValue())));
        auto texte = parametre->getCurrentValueAsText();
        const auto label = parametre->getLabel();
        // The unit is added only when the text lacks it: "-40.0" with label "dB" becomes "-40.0
        // dB".
        if (label.isNotEmpty() && ! texte.endsWith (label))
            texte << " " << label;

        liste.add (brivane::reseau::creerObjet ({
            { champs::id, parametre->getParameterID() },
            { champs::nom, parametre->getName (40) },
            { champs::valeur, (double) parametre->getValue() },
            { champs::brut, (double) brut },
            { champs::texte, texte },
            { champs::pas, parametre->getNumSteps() },
        }));
    }
    return liste;
}

void GateProcessor::reglerBrut (brivane::reseau::ReglagesRetenus& retenus, juce::AudioProcessorValueTreeState& arbre,
                                const juce::String& id, float valeur)
{
    // An unknown ID or a NaN value is dropped before any conversion.
    if (auto* p = arbre.getParameter (id); p != nullptr && ! std::isnan (valeur))
        retenus.regler (*p, versNormalise (*p, valeur));
}

void GateProcessor::reglerNormalise (brivane::reseau::ReglagesRetenus& retenus,
                                     juce::AudioProcessorValueTreeState& arbre, const juce::String& id, float valeur)
{
    // Unlike reglerBrut, NaN is not tested here; regler drops it and clamps the value.
    if (auto* p = arbre.getParameter (id))
        retenus.regler (*p, valeur);
}
