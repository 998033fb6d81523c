#pragma once

#include "EtatPorte.h"
#include "FichesParametres.h"
#include "Reglages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

/** The engine's setup: the preparation for a sample rate, the start of each call (the clamped
    settings and what derives from them, the glide targets, the key channels) and the glide.
    On the engine's state (EtatPorte), which the tests' literal reference holds too, so that both
    run the same setup. Templates over the engine's own type: compiled against the whole engine,
    the start of a call is a few instructions shorter than against its state alone. */
namespace preparationPorte
{
constexpr double dbVersLineaire = 0.11512925464970229; // ln 10 / 20, for exp
constexpr double pi = 3.14159265358979323846;

// Attack and release as the time two cascaded one-pole stages take to cover 90 % of a step:
// e^-x (1 + x) = 0.1.
constexpr double constanteNonanteCent = 3.889720169867429;

// A setting within its parameter's bounds; NaN gives its default.
inline double borne (float valeur, std::size_t index) noexcept
{
    const auto& f = fichesParametres[index];
    const auto v = static_cast<double> (valeur);
    return std::isnan (v) ? static_cast<double> (f.defaut) : std::clamp (v, f.min, f.max);
}

inline double coefficientUnPole (double tempsMs, double frequence) noexcept
{
    const auto t = tempsMs / 1000.0 / constanteNonanteCent;
    return t > 0.0 ? 1.0 - std::exp (-1.0 / (t * frequence)) : 1.0;
}

/** What a call that can run processes: its output channels and key channels. */
struct Appel
{
    int nbSorties = 0, nbCle = 0;
    const float* cles[2] {};
};

/** Clears all running state; the next call starts from its targets. */
template<typename Moteur>
void reinitialiser (Moteur& porte) noexcept
{
    for (auto& s : porte.etats)
        for (auto& c : s)
            c[0] = c[1] = 0.0;

    for (auto& r : porte.retards)
        std::fill (r.begin(), r.end(), 0.0f);
    for (auto& a : porte.anneauxCle)
        std::fill (a.begin(), a.end(), 0.0f);

    porte.posRetard = porte.posCle = 0;
    porte.teteFile = porte.tailleFile = 0;
    porte.compteur = 0;
    porte.moyenneCarree = 0.0;
    porte.etatOuvert = false;
    porte.compteMaintien = 0;
    porte.gain1 = porte.gain2 = 0.0;
    porte.enGlissement = false;
    porte.aReinitialiser = true;
    porte.ouvert.store (false, std::memory_order_relaxed);
}

/** Prepares for a sample rate in Hz (48000 when not a positive, finite and normal number) and
    clears all running state. Allocates. */
template<typename Moteur>
void preparer (Moteur& porte, double f)
{
    // The audio thread flushes subnormal numbers to zero: such a rate would divide 0 by 0 there.
    porte.frequence = (f > 0.0 && std::isnormal (f)) ? f : 48000.0;

    const auto l = std::max (1L, std::lround (porte.frequence * 0.005));
    porte.latence.store (static_cast<std::int32_t> (l), std::memory_order_relaxed);
    porte.tailleCle = static_cast<std::int32_t> (l) + 1;

    for (auto& r : porte.retards)
        r.assign (static_cast<size_t> (l), 0.0f);
    for (auto& a : porte.anneauxCle)
        a.assign (static_cast<size_t> (l) + 1, 0.0f);

    const auto w = std::max (1L, std::lround (porte.frequence * 0.01));
    porte.fenetre = static_cast<std::int32_t> (w);
    porte.capaciteFile = porte.fenetre + 1;
    porte.valeursFile.assign (static_cast<size_t> (porte.capaciteFile), 0.0);
    porte.indicesFile.assign (static_cast<size_t> (porte.capaciteFile), 0);

    porte.coefRms = 1.0 - std::exp (-1.0 / (porte.frequence * 0.01));

    porte.sections[0].amortissement = EtatPorte::amortissementA;
    porte.sections[1].amortissement = EtatPorte::amortissementB;
    porte.sections[2].amortissement = EtatPorte::amortissementA;
    porte.sections[3].amortissement = EtatPorte::amortissementB;

    porte.attaqueMs = porte.relacheMs = porte.maintienMs = porte.anticipationMs = -1.0;

    const auto t = (porte.tempsLissage > 0.0 && std::isfinite (porte.tempsLissage)) ? porte.tempsLissage : 0.0;
    porte.coefLissage = t > 0.0 ? 1.0 - std::exp (-1.0 / (porte.frequence * t)) : 1.0;

    porte.pret = true;
    reinitialiser (porte);
}

/** The time-derived values, each recomputed only when its time changed. */
template<typename Moteur>
void actualiserTemps (Moteur& porte, double attaque, double relache, double maintien, double anticipation) noexcept
{
    const auto l = porte.latence.load (std::memory_order_relaxed);

    if (anticipation != porte.anticipationMs)
    {
        porte.anticipationMs = anticipation;
        const auto enAvance = std::lround (anticipation / 1000.0 * porte.frequence);
        porte.retardDetecteur =
            static_cast<std::int32_t> (std::clamp (static_cast<long> (l) - enAvance, 0L, static_cast<long> (l)));
    }

    if (attaque != porte.attaqueMs)
    {
        porte.attaqueMs = attaque;
        porte.coefAttaque = coefficientUnPole (attaque, porte.frequence);
    }

    if (relache != porte.relacheMs)
    {
        porte.relacheMs = relache;
        porte.coefRelache = coefficientUnPole (relache, porte.frequence);
    }

    if (maintien != porte.maintienMs)
    {
        porte.maintienMs = maintien;
        porte.echantillonsMaintien = std::llround (maintien / 1000.0 * porte.frequence);
    }
}

/** The four sections' coefficients from the current cutoffs. */
template<typename Moteur>
void calculerFiltres (Moteur& porte) noexcept
{
    const auto calculer = [&porte] (double octaves, EtatPorte::Section& a, EtatPorte::Section& b) {
        const auto f = std::min (1000.0 * std::exp2 (octaves), 0.45 * porte.frequence);
        const auto g = std::tan (pi * f / porte.frequence);

        for (auto* s : { &a, &b })
        {
            s->a1 = 1.0 / (1.0 + g * (g + s->amortissement));
            s->a2 = g * s->a1;
            s->a3 = g * s->a2;
        }
    };

    calculer (porte.courants.octavesHpf, porte.sections[0], porte.sections[1]);
    calculer (porte.courants.octavesLpf, porte.sections[2], porte.sections[3]);
}

/** One sample's step of the glided values toward their targets. */
template<typename Moteur>
void glisser (Moteur& porte) noexcept
{
    const auto avant = porte.courants;
    bool arrives = true;

    const auto approcher = [&porte, &arrives] (double& v, double t, double proche) {
        v = v + (t - v) * porte.coefLissage;
        if (std::fabs (t - v) < proche)
            v = t;
        arrives = arrives && v == t;
    };

    approcher (porte.courants.mix, porte.cibles.mix, 1.0e-7);
    approcher (porte.courants.sortieDb, porte.cibles.sortieDb, 1.0e-5);
    approcher (porte.courants.ecoute, porte.cibles.ecoute, 1.0e-7);
    approcher (porte.courants.octavesHpf, porte.cibles.octavesHpf, 1.0e-7);
    approcher (porte.courants.octavesLpf, porte.cibles.octavesLpf, 1.0e-7);
    porte.enGlissement = ! arrives;

    if (porte.courants.sortieDb != avant.sortieDb)
        porte.gainSortie = std::exp (porte.courants.sortieDb * dbVersLineaire);

    if (porte.courants.octavesHpf != avant.octavesHpf || porte.courants.octavesLpf != avant.octavesLpf)
        calculerFiltres (porte);
}

/** The start of a call: false when it cannot run (then nothing has changed). Otherwise it
    publishes cleExterne, derives the call's values from the clamped settings, sets the glide
    targets (or jumps to them on the first call after preparation) and names the key channels. */
template<typename Moteur>
inline __attribute__ ((always_inline)) bool commencerAppel (Moteur& porte, Appel& appel, float* const* canaux,
                                                            int nbCanaux, int nbEchantillons, const Reglages& reglages,
                                                            const float* const* canauxCle, int nbCanauxCle) noexcept
{
    if (! porte.pret || canaux == nullptr || nbCanaux <= 0 || nbEchantillons <= 0)
        return false;

    const int nbSorties = std::min (nbCanaux, 2);
    for (int i = 0; i < nbSorties; ++i)
        if (canaux[i] == nullptr)
            return false;

    bool clePresente = canauxCle != nullptr && nbCanauxCle > 0;
    for (int j = 0; clePresente && j < std::min (nbCanauxCle, 2); ++j)
        clePresente = canauxCle[j] != nullptr;
    porte.cleExterne.store (clePresente, std::memory_order_relaxed);

    const auto seuil = borne (reglages.seuil, rangParametre::seuil);
    const auto plage = borne (reglages.plage, rangParametre::plage);
    const auto ratio = borne (reglages.ratio, rangParametre::ratio);
    const auto hysteresis = borne (reglages.hysteresis, rangParametre::hysteresis);
    porte.modeRms = reglages.detection == 1;
    const auto anticipation = borne (reglages.anticipation, rangParametre::anticipation);
    const auto maintien = borne (reglages.maintien, rangParametre::maintien);
    const auto relache = borne (reglages.relache, rangParametre::relache);
    const auto attaque = borne (reglages.attaque, rangParametre::attaque);
    const auto mix = borne (reglages.mix, rangParametre::mix);
    const auto sortie = borne (reglages.sortie, rangParametre::sortie);
    const auto ecoute = reglages.ecoute ? 1.0 : 0.0;
    const auto hpf = borne (reglages.hpf, rangParametre::hpf);
    const auto lpf = borne (reglages.lpf, rangParametre::lpf);

    porte.seuilOuverture = std::exp (seuil * dbVersLineaire);
    porte.seuilFermeture = std::exp ((seuil - hysteresis) * dbVersLineaire);
    porte.plancher = estCoupureTotale (plage) ? 0.0 : std::exp (plage * dbVersLineaire);
    porte.porteFranche = estPorteFranche (ratio);
    porte.exposant = ratio - 1.0;

    actualiserTemps (porte, attaque, relache, maintien, anticipation);

    appel.nbSorties = nbSorties;
    if (reglages.externe && clePresente)
    {
        appel.nbCle = std::min (nbCanauxCle, 2);
        appel.cles[0] = canauxCle[0];
        appel.cles[1] = appel.nbCle > 1 ? canauxCle[1] : nullptr;
    }
    else
    {
        appel.nbCle = nbSorties;
        appel.cles[0] = canaux[0];
        appel.cles[1] = nbSorties > 1 ? canaux[1] : nullptr;
    }

    const EtatPorte::Lisses nouvelles { mix / 100.0, sortie, ecoute, std::log2 (hpf / 1000.0),
                                        std::log2 (lpf / 1000.0) };

    if (porte.aReinitialiser)
    {
        porte.cibles = porte.courants = nouvelles;
        porte.gainSortie = std::exp (porte.courants.sortieDb * dbVersLineaire);
        calculerFiltres (porte);
        porte.gain1 = porte.gain2 = porte.plancher;
        porte.enGlissement = false;
        porte.aReinitialiser = false;
    }
    else if (nouvelles.mix != porte.cibles.mix || nouvelles.sortieDb != porte.cibles.sortieDb
             || nouvelles.ecoute != porte.cibles.ecoute || nouvelles.octavesHpf != porte.cibles.octavesHpf
             || nouvelles.octavesLpf != porte.cibles.octavesLpf)
    {
        porte.cibles = nouvelles;
        porte.enGlissement = true;
    }
    return true;
}
} // namespace preparationPorte
