#include "Porte.h"

#include "PorteAnneaux.h"
#include "PorteDetecteur.h"
#include "PorteFiltresCle.h"
#include "PorteGain.h"
#include "PorteSortie.h"
#include "Voies.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double dbVersLineaire = 0.11512925464970229; // ln 10 / 20, for exp
constexpr double pi = 3.14159265358979323846;

// Attack and release as the time two cascaded one-pole stages take to cover 90 % of a step:
// e^-x (1 + x) = 0.1.
constexpr double constanteNonanteCent = 3.889720169867429;

constexpr double dampingA = 1.8477590650225735; // 2 cos (pi / 8)
constexpr double dampingB = 0.7653668647301796; // 2 cos (3 pi / 8)

// A setting within its parameter's bounds; NaN gives its default.
double borne (float valeur, std::size_t index) noexcept
{
    const auto& f = fichesParametres[index];
    const auto v = static_cast<double> (valeur);
    return std::isnan (v) ? static_cast<double> (f.defaut) : std::clamp (v, f.min, f.max);
}

double coefficientUnPole (double tempsMs, double frequence) noexcept
{
    const auto t = tempsMs / 1000.0 / constanteNonanteCent;
    return t > 0.0 ? 1.0 - std::exp (-1.0 / (t * frequence)) : 1.0;
}
} // namespace

void Porte::preparer (double f)
{
    frequence = (f > 0.0 && std::isfinite (f)) ? f : 48000.0;

    const auto l = std::max (1L, std::lround (frequence * 0.005));
    latence.store (static_cast<std::int32_t> (l), std::memory_order_relaxed);
    tailleCle = static_cast<std::int32_t> (l) + 1;

    for (auto& r : retards)
        r.assign (static_cast<size_t> (l), 0.0f);
    for (auto& a : anneauxCle)
        a.assign (static_cast<size_t> (l) + 1, 0.0f);

    const auto w = std::max (1L, std::lround (frequence * 0.01));
    fenetre = static_cast<std::int32_t> (w);
    capaciteFile = fenetre + 1;
    valeursFile.assign (static_cast<size_t> (capaciteFile), 0.0);
    indicesFile.assign (static_cast<size_t> (capaciteFile), 0);

    coefRms = 1.0 - std::exp (-1.0 / (frequence * 0.01));

    sections[0].amortissement = dampingA;
    sections[1].amortissement = dampingB;
    sections[2].amortissement = dampingA;
    sections[3].amortissement = dampingB;

    attaqueMs = relacheMs = maintienMs = anticipationMs = -1.0;

    const auto t = (tempsLissage > 0.0 && std::isfinite (tempsLissage)) ? tempsLissage : 0.0;
    coefLissage = t > 0.0 ? 1.0 - std::exp (-1.0 / (frequence * t)) : 1.0;

    avecAvx = __builtin_cpu_supports ("avx");
    pret = true;
    reinitialiser();
}

void Porte::reinitialiser() noexcept
{
    for (auto& s : etats)
        for (auto& c : s)
            c[0] = c[1] = 0.0;

    for (auto& r : retards)
        std::fill (r.begin(), r.end(), 0.0f);
    for (auto& a : anneauxCle)
        std::fill (a.begin(), a.end(), 0.0f);

    posRetard = posCle = 0;
    teteFile = tailleFile = 0;
    compteur = 0;
    moyenneCarree = 0.0;
    etatOuvert = false;
    compteMaintien = 0;
    gain1 = gain2 = 0.0;
    enGlissement = false;
    aReinitialiser = true;
    ouvert.store (false, std::memory_order_relaxed);
}

void Porte::actualiserTemps (double attaque, double relache, double maintien, double anticipation) noexcept
{
    const auto l = latence.load (std::memory_order_relaxed);

    if (anticipation != anticipationMs)
    {
        anticipationMs = anticipation;
        const auto enAvance = std::lround (anticipation / 1000.0 * frequence);
        retardDetecteur =
            static_cast<std::int32_t> (std::clamp (static_cast<long> (l) - enAvance, 0L, static_cast<long> (l)));
    }

    if (attaque != attaqueMs)
    {
        attaqueMs = attaque;
        coefAttaque = coefficientUnPole (attaque, frequence);
    }

    if (relache != relacheMs)
    {
        relacheMs = relache;
        coefRelache = coefficientUnPole (relache, frequence);
    }

    if (maintien != maintienMs)
    {
        maintienMs = maintien;
        echantillonsMaintien = std::llround (maintien / 1000.0 * frequence);
    }
}

void Porte::calculerFiltres() noexcept
{
    const auto calculer = [this] (double octaves, Section& a, Section& b) {
        const auto f = std::min (1000.0 * std::exp2 (octaves), 0.45 * frequence);
        const auto g = std::tan (pi * f / frequence);

        for (auto* s : { &a, &b })
        {
            s->a1 = 1.0 / (1.0 + g * (g + s->amortissement));
            s->a2 = g * s->a1;
            s->a3 = g * s->a2;
        }
    };

    calculer (courants.octavesHpf, sections[0], sections[1]);
    calculer (courants.octavesLpf, sections[2], sections[3]);
}

void Porte::glisser() noexcept
{
    const auto avant = courants;
    bool arrives = true;

    const auto approcher = [this, &arrives] (double& v, double t, double proche) {
        v = v + (t - v) * coefLissage;
        if (std::fabs (t - v) < proche)
            v = t;
        arrives = arrives && v == t;
    };

    approcher (courants.mix, cibles.mix, 1.0e-7);
    approcher (courants.sortieDb, cibles.sortieDb, 1.0e-5);
    approcher (courants.ecoute, cibles.ecoute, 1.0e-7);
    approcher (courants.octavesHpf, cibles.octavesHpf, 1.0e-7);
    approcher (courants.octavesLpf, cibles.octavesLpf, 1.0e-7);
    enGlissement = ! arrives;

    if (courants.sortieDb != avant.sortieDb)
        gainSortie = std::exp (courants.sortieDb * dbVersLineaire);

    if (courants.octavesHpf != avant.octavesHpf || courants.octavesLpf != avant.octavesLpf)
        calculerFiltres();
}

void Porte::traiter (float* const* canaux, int nbCanaux, int nbEchantillons, const Reglages& reglages,
                     const float* const* canauxCle, int nbCanauxCle, const Releves* releves) noexcept
{
    if (! pret || canaux == nullptr || nbCanaux <= 0 || nbEchantillons <= 0)
        return;

    const int nbSorties = std::min (nbCanaux, 2);
    for (int i = 0; i < nbSorties; ++i)
        if (canaux[i] == nullptr)
            return;

    bool clePresente = canauxCle != nullptr && nbCanauxCle > 0;
    for (int j = 0; clePresente && j < std::min (nbCanauxCle, 2); ++j)
        clePresente = canauxCle[j] != nullptr;
    cleExterne.store (clePresente, std::memory_order_relaxed);

    const auto seuil = borne (reglages.seuil, rangParametre::seuil);
    const auto plage = borne (reglages.plage, rangParametre::plage);
    const auto ratio = borne (reglages.ratio, rangParametre::ratio);
    const auto hysteresis = borne (reglages.hysteresis, rangParametre::hysteresis);
    modeRms = reglages.detection == 1;
    const auto anticipation = borne (reglages.anticipation, rangParametre::anticipation);
    const auto maintien = borne (reglages.maintien, rangParametre::maintien);
    const auto relache = borne (reglages.relache, rangParametre::relache);
    const auto attaque = borne (reglages.attaque, rangParametre::attaque);
    const auto mix = borne (reglages.mix, rangParametre::mix);
    const auto sortie = borne (reglages.sortie, rangParametre::sortie);
    const auto ecoute = reglages.ecoute ? 1.0 : 0.0;
    const auto hpf = borne (reglages.hpf, rangParametre::hpf);
    const auto lpf = borne (reglages.lpf, rangParametre::lpf);

    seuilOuverture = std::exp (seuil * dbVersLineaire);
    seuilFermeture = std::exp ((seuil - hysteresis) * dbVersLineaire);
    plancher = plage <= -79.999999 ? 0.0 : std::exp (plage * dbVersLineaire);
    porteFranche = ratio >= 29.999999;
    exposant = ratio - 1.0;

    actualiserTemps (attaque, relache, maintien, anticipation);

    const bool cleDuSidechain = reglages.externe && clePresente;
    const float* cles[2];
    int nbCle;
    if (cleDuSidechain)
    {
        nbCle = std::min (nbCanauxCle, 2);
        cles[0] = canauxCle[0];
        cles[1] = nbCle > 1 ? canauxCle[1] : nullptr;
    }
    else
    {
        nbCle = nbSorties;
        cles[0] = canaux[0];
        cles[1] = nbSorties > 1 ? canaux[1] : nullptr;
    }

    const Lisses nouvelles { mix / 100.0, sortie, ecoute, std::log2 (hpf / 1000.0), std::log2 (lpf / 1000.0) };

    if (aReinitialiser)
    {
        cibles = courants = nouvelles;
        gainSortie = std::exp (courants.sortieDb * dbVersLineaire);
        calculerFiltres();
        gain1 = gain2 = plancher;
        enGlissement = false;
        aReinitialiser = false;
    }
    else if (nouvelles.mix != cibles.mix || nouvelles.sortieDb != cibles.sortieDb || nouvelles.ecoute != cibles.ecoute
             || nouvelles.octavesHpf != cibles.octavesHpf || nouvelles.octavesLpf != cibles.octavesLpf)
    {
        cibles = nouvelles;
        enGlissement = true;
    }

    using Passe = void (Porte::*) (float* const*, const float* const*, int, int) noexcept;
    static constexpr Passe sse2[8] {
        &Porte::trancheSse2<1, 1, false>, &Porte::trancheSse2<1, 1, true>,  &Porte::trancheSse2<1, 2, false>,
        &Porte::trancheSse2<1, 2, true>,  &Porte::trancheSse2<2, 1, false>, &Porte::trancheSse2<2, 1, true>,
        &Porte::trancheSse2<2, 2, false>, &Porte::trancheSse2<2, 2, true>,
    };
    static constexpr Passe avx[8] {
        &Porte::trancheAvx<1, 1, false>, &Porte::trancheAvx<1, 1, true>,  &Porte::trancheAvx<1, 2, false>,
        &Porte::trancheAvx<1, 2, true>,  &Porte::trancheAvx<2, 1, false>, &Porte::trancheAvx<2, 1, true>,
        &Porte::trancheAvx<2, 2, false>, &Porte::trancheAvx<2, 2, true>,
    };
    const Passe* const tranches = avecAvx ? avx : sse2;
    const int forme = (nbCle - 1) * 4 + (nbSorties - 1) * 2;

    for (int debut = 0; debut < nbEchantillons; debut += tailleTranche)
    {
        const int longueur = std::min (tailleTranche, nbEchantillons - debut);
        (this->*tranches[forme + (enGlissement ? 1 : 0)]) (canaux, cles, debut, longueur);

        if (releves != nullptr)
        {
            if (avecAvx)
                copierRelevesAvx (*releves, debut, longueur);
            else
                copierReleves (*releves, debut, longueur);
        }
    }

    ouvert.store (etatOuvert, std::memory_order_relaxed);
}

// One slice through the passes, in the order they run. Compiled twice: for every x86-64
// machine, and with AVX where the machine has it, where a slice without a glide also runs the
// four key filter sections at once and the output four samples at a time. Both give the same bits.
template<bool avx, int nbCle, int nbSorties, bool glissement>
inline __attribute__ ((always_inline)) void Porte::tranche (float* const* canaux, const float* const* cles, int debut,
                                                            int longueur) noexcept
{
    constexpr bool cascade = avx && ! glissement;
    if constexpr (cascade)
        cheminCleCascade<nbCle> (cles, debut, longueur);
    else
        cheminCle<nbCle, glissement> (cles, debut, longueur);
    passerAnneaux<nbCle> (longueur);
    deciderEtLisser (longueur, detecter (longueur));

    const auto posAvant = posRetard;
    for (int i = 0; i < nbSorties; ++i)
    {
        posRetard = posAvant;
        if constexpr (cascade)
            sortirAvx (canaux[i], retards[i], i, debut, longueur);
        else
            sortir<glissement> (canaux[i], retards[i], i, debut, longueur);
    }
}

template<int nbCle, int nbSorties, bool glissement>
void Porte::trancheSse2 (float* const* canaux, const float* const* cles, int debut, int longueur) noexcept
{
    tranche<false, nbCle, nbSorties, glissement> (canaux, cles, debut, longueur);
}

template<int nbCle, int nbSorties, bool glissement>
PORTE_AVX void Porte::trancheAvx (float* const* canaux, const float* const* cles, int debut, int longueur) noexcept
{
    tranche<true, nbCle, nbSorties, glissement> (canaux, cles, debut, longueur);
}
