/*
 * A click-driven state machine (repos, ecoute, calcul, applique, erreur) that records a track and
 * applies what an analysis answers. While listening, the audio thread copies blocks with sound
 * into capture through pousser. A 100 ms timer on the message thread waits for a full capture or
 * the time limit, copies the samples into copie under verrou and starts fil on calculer. calculer
 * fills resultat and then raises resultatPret; the timer polls that flag, joins the thread, saves
 * the current parameter values in precedents and applies the answer. The next click puts
 * precedents back.
 */
#include "Auto.h"
#include "editor/TexteUtf8.h"
#include "processor/Parametres.h"

#include <cmath>

namespace brivane::autoreglage
{
using theme::texteUtf8;

namespace
{
constexpr double secondesCapture = 6.0;
// The plug-in's highest rate: faster ones would make the capture's size overflow, or its memory absurd.
constexpr double frequenceMaxCapture = DORMELLA_FREQUENCE_MAX;
constexpr double limiteEcouteSecondes = 25.0;
} // namespace

Auto::Auto() = default;

Auto::~Auto()
{
    // The analysis thread reads copie and writes resultat, both members, so it must be joined in
    // the body, before those members are destroyed.
    stopTimer();
    if (fil.joinable())
        fil.join();
}

void Auto::preparer (double f, int canaux)
{
    const std::lock_guard<std::mutex> garde (verrou);

    canaux = juce::jlimit (1, 2, canaux);
    // A rate that is not a positive number, or an absurd one, leaves nothing to capture: "not ready".
    const auto nouvelleCapacite =
        (f > 0.0 && f <= frequenceMaxCapture) ? (std::int32_t) std::ceil (f * secondesCapture) : 0;
    // Capacity is ceil(rate × 6), for example 288000 samples at 48000 Hz. The buffer is
    // reallocated only when channels or capacity differ; a rate change alone still resets the
    // position.
    const bool tailleChange = canaux != capture.getNumChannels() || nouvelleCapacite != capture.getNumSamples();

    if (std::fabs (f - frequence) > 0.5 || tailleChange)
    {
        enCapture = false;
        if (tailleChange)
        {
            capture.setSize (canaux, nouvelleCapacite);
            capture.clear();
        }
        capaciteCapture = nouvelleCapacite;
        frequence = f;
        position = 0;
    }
}

void Auto::pousser (const juce::AudioBuffer<float>& bloc) noexcept
{
    if (! enCapture.load() || position.load() >= capaciteCapture.load())
        return;

    float crete = 0.0f;
    for (int c = 0; c < bloc.getNumChannels(); ++c)
        crete = std::max (crete, bloc.getMagnitude (c, 0, bloc.getNumSamples()));
    pousser (bloc, crete);
}

void Auto::pousser (const juce::AudioBuffer<float>& bloc, float crete) noexcept
{
    const int n = bloc.getNumSamples(), canauxBloc = bloc.getNumChannels();
    if (! enCapture.load() || n <= 0 || canauxBloc <= 0)
        return;

    auto depart = position.load();
    const auto capaciteIci = capaciteCapture.load();
    if (depart >= capaciteIci)
        return;

    // This mirrors the 0.001 bound in HistogrammeSilences::compter, so a block either feeds the
    // capture or is counted as a silence, never both.
    if (crete < 0.001f)
        return; // quiet blocks go to the histogram, not the capture

    const int compte = std::min (capaciteIci - depart, n);
    // A mono block is copied into every capture channel; a block with more channels than the
    // capture gives only its first ones.
    for (int i = 0; i < capture.getNumChannels(); ++i)
        capture.copyFrom (i, depart, bloc, std::min (i, canauxBloc - 1), 0, compte);

    // A new listening may have set position to 0 meanwhile: then this block belongs to no one.
    if (! position.compare_exchange_strong (depart, depart + compte))
        return;
    if (depart + compte >= capaciteIci)
        enCapture = false;
}

void Auto::basculer (juce::AudioProcessorValueTreeState& arbre)
{
    arbreParametres = &arbre;

    switch (etat.load())
    {
        case repos:
        case erreur:
            if (capaciteCapture.load() > 0 && analyse)
            {
                // position is reset before enCapture is raised, so the audio thread never appends
                // to the end of the previous listening.
                position = 0;
                changerStatut ({});
                debutMs = horloge();
                auto numero = numeroEcoute.load() + 1;
                // ecouteEnCours uses 0 to mean "not listening", so the count skips 0 when it wraps
                // past the largest value.
                numeroEcoute = numero == 0 ? 1 : numero;
                etat = ecoute;
                enCapture = true;
                startTimer (100);
            }
            else
            {
                echouer (texteUtf8 ("le plugin n'est pas encore prêt : relance la lecture"));
            }
            break;

        case ecoute:
            enCapture = false;
            etat = repos;
            stopTimer();
            changerStatut (texteUtf8 ("Auto arrêté."));
            break;

        case calcul: break; // a click while computing is ignored

        case applique:
            appliquer (precedents);
            precedents.clear();
            etat = repos;
            changerStatut (texteUtf8 ("Réglages d'avant l'Auto remis."));
            break;

        default: break;
    }
}

void Auto::timerCallback()
{
    switch (etat.load())
    {
        case ecoute:
        {
            // Keeps listening while the capture is not full, for at most 25 s counted from the
            // click.
            if (position.load() < capaciteCapture.load() && (horloge() - debutMs) / 1000.0 < limiteEcouteSecondes)
                return;

            enCapture = false;
            const auto captes = position.load();
            // Less than 2 s of sound, for example fewer than 96000 samples at 48 kHz, fails
            // instead of being analysed.
            if (captes < (std::int32_t) (2.0 * frequence))
            {
                echouer (texteUtf8 (
                    "je n'ai rien entendu : lance la lecture d'un passage où ta piste joue, puis clique sur Auto"));
                return;
            }

            etat = calcul;
            {
                // preparer also holds verrou while it resizes capture, so the copy cannot see a
                // buffer being reallocated. Afterwards the thread works on copie alone.
                const std::lock_guard<std::mutex> garde (verrou);
                copie.setSize (capture.getNumChannels(), captes, false, false, true);
                for (int c = 0; c < capture.getNumChannels(); ++c)
                    copie.copyFrom (c, 0, capture, c, 0, captes);
            }

            // A thread left over from an earlier answer must be joined before fil is reassigned,
            // because assigning to a joinable std::thread terminates the program.
            if (fil.joinable())
                fil.join();
            try
            {
                // The rate is captured by value, so a later preparer cannot change the rate this
                // computation uses.
                fil = std::thread ([this, f = frequence] { calculer (f); });
            }
            catch (const std::exception&)
            {
                echouer (texteUtf8 ("le calcul a échoué")); // no thread: nothing would ever answer
            }
            return;
        }

        case calcul:
        {
            if (! resultatPret.load())
                return;
            if (fil.joinable())
                fil.join();
            resultatPret = false;

            if (resultat.erreur.isNotEmpty())
            {
                echouer (resultat.erreur);
                return;
            }

            precedents.clear();
            if (arbreParametres != nullptr)
                for (const auto& [id, valeur] : resultat.valeurs)
                    if (auto* p = arbreParametres->getParameter (id))
                    {
                        // Each current value is read from the parameter's normalised value,
                        // clamped to 0..1, converted through its range and snapped. A restore
                        // therefore sends a legal plain value.
                        const auto& plage = p->getNormalisableRange();
                        const auto normalise = juce::jlimit (0.0f, 1.0f, p->getValue());
                        precedents.emplace_back (id, plage.snapToLegalValue (plage.convertFrom0to1 (normalise)));
                    }

            appliquer (resultat.valeurs);
            changerStatut (resultat.message);
            etat = applique;
            stopTimer();
            return;
        }

        default: stopTimer(); return;
    }
}

juce::String Auto::lireStatut() const
{
    const std::lock_guard<std::mutex> garde (verrou);
    return statut;
}

float Auto::progression() const noexcept
{
    const auto c = capaciteCapture.load();
    return c > 0 ? (float) position.load() / (float) c : 0.0f;
}

std::uint32_t Auto::ecouteEnCours() const noexcept { return etat.load() == ecoute ? numeroEcoute.load() : 0; }

void Auto::calculer (double frequenceCapture)
{
    Resultat r;
    try
    {
        r = analyse (copie, frequenceCapture); // an empty function throws too
    }
    catch (...)
    {
        r = Resultat {};
        r.erreur = texteUtf8 ("le calcul a échoué");
    }
    // resultat is written before resultatPret is set, and the timer reads resultat only after
    // seeing the flag; this order is what hands the answer over between threads.
    resultat = std::move (r);
    resultatPret = true;
}

void Auto::appliquer (const Valeurs& valeurs)
{
    if (arbreParametres == nullptr)
        return;

    for (const auto& [id, valeur] : valeurs)
        if (auto* p = arbreParametres->getParameter (id))
            reglerParGeste (*p, valeur);
}

void Auto::echouer (const juce::String& raison)
{
    enCapture = false;
    // EcouteChef's raisonDe depends on this "Auto : reason." shape to recover the reason.
    changerStatut ("Auto : " + raison + ".");
    etat = erreur;
    stopTimer();
}

void Auto::changerStatut (const juce::String& texte)
{
    const std::lock_guard<std::mutex> garde (verrou);
    statut = texte;
}
} // namespace brivane::autoreglage
