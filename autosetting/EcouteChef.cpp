/*
 * Serves the leader's "ecoute-chef" requests with an inner Auto whose analysis is bound to
 * mesurer, which calls the mesure callback. Each request replaces the stored one and its number n
 * under verrou. mesurer keeps its reply only if n still matches, so answers to replaced requests
 * are dropped. If the inner setting is computing when a request arrives, a 100 ms timer waits for
 * it to finish, then lancer restarts the listening. etatPourChef turns the stored reply, the inner
 * state and its progress into the status object.
 */
#include "EcouteChef.h"

#include "editor/TexteUtf8.h"
#include "network/Protocole.h"

namespace brivane::autoreglage
{
namespace
{
namespace champs = reseau::champs;
namespace phases = reseau::phases;
namespace types = reseau::types;

constexpr double dureeDemandeMs = 120000.0;

/** The reason of an "Auto : reason." status: after its first "Auto : ", before its last ".". */
juce::String raisonDe (const juce::String& statut)
{
    // For example, "Auto : le calcul a échoué." gives "le calcul a échoué", and a status without
    // "Auto : " gives an empty reason.
    const auto reste =
        statut.contains ("Auto : ") ? statut.fromFirstOccurrenceOf ("Auto : ", false, false) : juce::String();
    return reste.containsChar ('.') ? reste.upToLastOccurrenceOf (".", false, false) : reste;
}
} // namespace

EcouteChef::EcouteChef()
{
    // autoChef is the last member, so it is destroyed first. Its destructor joins the analysis
    // thread before mesure and verrou, which that thread uses, are destroyed.
    autoChef.analyse = [this] (const juce::AudioBuffer<float>& capture, double frequence) {
        return mesurer (capture, frequence);
    };
}

EcouteChef::~EcouteChef() { stopTimer(); }

bool EcouteChef::recevoirMessage (const juce::var& message, juce::AudioProcessorValueTreeState& arbre)
{
    if (message[champs::type].toString() != types::ecouteChef)
        return false;

    {
        const std::lock_guard<std::mutex> garde (verrou);
        demande = message;
        n = (int) message[champs::n];
        // Clearing the reply along with the new number keeps etatPourChef from reporting the
        // previous request's answer.
        reponse = juce::var();
        nReponse = 0;
        demandeMs = horloge();
    }
    arbreParametres = &arbre;
    lancer();
    return true;
}

void EcouteChef::lancer()
{
    if (arbreParametres == nullptr)
        return;

    const auto etat = autoChef.etat.load();
    if (etat == Auto::calcul)
    {
        // The running computation serves an earlier request: let it end, then listen again.
        enAttente = true;
        startTimer (100);
        return;
    }
    // From ecoute or applique, a first click brings the inner setting back to repos and the second
    // starts a fresh listening; from repos or erreur, one click is enough.
    if (etat == Auto::ecoute || etat == Auto::applique)
        autoChef.basculer (*arbreParametres);
    autoChef.basculer (*arbreParametres);
}

void EcouteChef::timerCallback()
{
    if (! enAttente)
    {
        stopTimer();
        return;
    }
    if (autoChef.etat.load() != Auto::calcul)
    {
        enAttente = false;
        stopTimer();
        lancer();
    }
}

Resultat EcouteChef::mesurer (const juce::AudioBuffer<float>& capture, double frequence)
{
    juce::var demandeMesuree;
    std::int32_t numero = 0;
    {
        const std::lock_guard<std::mutex> garde (verrou);
        demandeMesuree = demande;
        numero = n;
    }

    juce::var reponseIci;
    if (mesure)
    {
        try
        {
            reponseIci = mesure (capture, frequence, demandeMesuree);
        }
        catch (...)
        {
            // A throwing callback is treated like one that returned nothing: the reply is not an
            // object, so the measurement fails.
            reponseIci = juce::var();
        }
    }

    Resultat r;
    r.message = theme::texteUtf8 ("Mesuré pour le mix auto d'Pelvorin.");
    if (! reponseIci.isObject())
        r.erreur = theme::texteUtf8 ("la mesure a échoué");
    else if (reponseIci.hasProperty (champs::erreur))
        r.erreur = reponseIci[champs::erreur].toString();

    {
        const std::lock_guard<std::mutex> garde (verrou);
        if (n == numero) // a reply for a replaced request is dropped
        {
            reponse = reponseIci;
            nReponse = numero;
        }
    }
    return r;
}

juce::var EcouteChef::etatPourChef() const
{
    juce::var reponseCopiee;
    std::int32_t numero = 0, numeroReponse = 0;
    double arrivee = 0.0;
    {
        const std::lock_guard<std::mutex> garde (verrou);
        reponseCopiee = reponse;
        numero = n;
        numeroReponse = nReponse;
        arrivee = demandeMs;
    }
    if (numero == 0 || ! (arrivee > 0.0))
        return {};

    auto* objet = new juce::DynamicObject();
    juce::var etat (objet);
    objet->setProperty (champs::n, numero);
    const auto phase = autoChef.etat.load();
    const bool attente = enAttente.load();

    // A reply stored for the current number wins. The inner erreur state is trusted only when no
    // wait is pending, since during a wait it may belong to an earlier request.
    if (! attente && numeroReponse == numero && reponseCopiee.isObject())
    {
        objet->setProperty (champs::fini, true);
        if (reponseCopiee.hasProperty (champs::erreur))
            objet->setProperty (champs::erreur, reponseCopiee[champs::erreur]);
        else
            objet->setProperty (champs::resultat, reponseCopiee);
    }
    else if (! attente && phase == Auto::erreur)
    {
        objet->setProperty (champs::fini, true);
        objet->setProperty (champs::erreur, raisonDe (autoChef.lireStatut()));
    }
    else
    {
        objet->setProperty (champs::fini, false);
        // While waiting for an earlier computation, the phase reads as calcul rather than ecoute.
        objet->setProperty (champs::phase, phase == Auto::calcul || attente ? phases::calcul : phases::ecoute);
        const auto capacite = autoChef.capacite();
        const float progression = capacite > 0 ? (float) autoChef.position.load() / (float) capacite : 0.0f;
        objet->setProperty (champs::progression, (double) progression);
    }
    return etat;
}

bool EcouteChef::demandeRecente() const
{
    double arrivee = 0.0;
    {
        const std::lock_guard<std::mutex> garde (verrou);
        arrivee = demandeMs;
    }
    // With no request yet (a time of 0), the result is always false.
    return arrivee > 0.0 && horloge() - arrivee < dureeDemandeMs;
}
} // namespace brivane::autoreglage
