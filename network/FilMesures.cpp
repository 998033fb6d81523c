/*
 * Runs a thread that wakes every 300 ms and empties the processor's atomic accumulators. While
 * linked to the leader, it sends either averaged measurements or the leader request's status.
 */
#include "FilMesures.h"
#include "Messages.h"
#include "Protocole.h"

#include "processor/Statistiques.h"

namespace champs = brivane::reseau::champs;
namespace types = brivane::reseau::types;

GateProcessor::FilMesures::FilMesures (GateProcessor& proprietaire)
    : juce::Thread ("Dormella mesures"),
      processeur (proprietaire)
{
}

GateProcessor::FilMesures::~FilMesures() { stopThread (2000); }

void GateProcessor::FilMesures::run()
{
    auto& p = processeur;
    while (! threadShouldExit())
    {
        wait (300);
        const auto maintenant = juce::Time::getMillisecondCounterHiRes();

        // Each exchange reads and zeroes in one step, so whatever the audio thread adds afterwards
        // counts toward the next report. This happens even when not linked, so old totals never
        // pile up.
        const auto crete = p.creteEntree.exchange (0.0f);
        const auto reductionCrete = p.reductionCrete.exchange (0.0f);
        const auto sommeReduction = p.sommeReduction.exchange (0.0);
        const auto sommeOuvert = p.sommeOuvert.exchange (0.0);
        const auto colonnes = p.colonnesMesurees.exchange (0);
        const auto echantillons = p.echantillonsMesures.exchange (0);

        if (! p.membre.relie.load())
            continue;

        // The divisions below need colonnes and echantillons non-zero, which this test ensures.
        // For example, sommeOuvert 150 over 300 samples reports 50 (percent open).
        if (maintenant - p.dernierSonMs.load() < 1000.0 && colonnes > 0 && echantillons > 0)
        {
            auto mesures = brivane::reseau::creerObjet ({
                { champs::type, types::mesures },
                { champs::entree, niveauDb (crete) },
                { champs::reduction, sommeReduction / (double) colonnes },
                { champs::reductionCrete, (double) reductionCrete },
                { champs::ouvert, sommeOuvert * 100.0 / (double) echantillons },
            });
            if (p.ecouteChef.demandeRecente())
                mesures.getDynamicObject()->setProperty (champs::ecouteChef, p.ecouteChef.etatPourChef());
            p.membre.envoyer (mesures);
        }
        else if (p.ecouteChef.demandeRecente())
        {
            // Built before the member's lock is taken: etatPourChef takes other locks.
            p.membre.envoyer (brivane::reseau::creerObjet (
                { { champs::type, types::ecouteChef }, { champs::ecouteChef, p.ecouteChef.etatPourChef() } }));
        }
    }
}
