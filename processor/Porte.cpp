#include "Porte.h"

#include "Paire.h"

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

double borne (float valeur, double bas, double haut, double secours) noexcept
{
    const auto v = static_cast<double> (valeur);
    return std::isnan (v) ? secours : std::clamp (v, bas, haut);
}

// Keeps input samples whose magnitude is in [1e-30, 1e6), tested in single precision:
// NaN, infinities, huge and tiny values become 0.
__m128 assainir (__m128 x) noexcept
{
    const auto a = _mm_andnot_ps (_mm_set1_ps (-0.0f), x);
    return _mm_and_ps (x, _mm_and_ps (_mm_cmpge_ps (a, _mm_set1_ps (1.0e-30f)), _mm_cmplt_ps (a, _mm_set1_ps (1.0e6f))));
}

double coefficientUnPole (double tempsMs, double frequence) noexcept
{
    const auto t = tempsMs / 1000.0 / constanteNonanteCent;
    return t > 0.0 ? 1.0 - std::exp (-1.0 / (t * frequence)) : 1.0;
}

// One section of the trapezoidal state-variable filter, for both key channels at once.
// Returns the low-pass output and leaves the band-pass one in bp.
struct CoefsSection
{
    Paire a1, a2, a3;
};

struct EtatSection
{
    Paire s1, s2;
};

inline Paire section (const CoefsSection& c, EtatSection& etat, Paire x, Paire& bp) noexcept
{
    auto& s1 = etat.s1;
    auto& s2 = etat.s2;
    const auto e = x - s2;
    bp = c.a1 * s1 + c.a2 * e;
    const auto lp = s2 + c.a2 * s1 + c.a3 * e;
    const auto n1 = bp + bp - s1; // 2 bp - s1, exactly
    const auto n2 = lp + lp - s2;

    // A state at 1e15 or more (or NaN) resets both of its channel; tiny ones flush to 0.
    const auto a1 = abs (n1), a2 = abs (n2);
    const auto sains = et (inferieur (a1, Paire::partout (1.0e15)), inferieur (a2, Paire::partout (1.0e15)));
    s1 = garder (n1, et (sains, pasInferieur (a1, Paire::partout (1.0e-25))));
    s2 = garder (n2, et (sains, pasInferieur (a2, Paire::partout (1.0e-25))));
    return lp;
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
        retardDetecteur = static_cast<std::int32_t> (std::clamp (static_cast<long> (l) - enAvance, 0L, static_cast<long> (l)));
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
    const auto calculer = [this] (double octaves, Section& a, Section& b)
    {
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

    const auto approcher = [this, &arrives] (double& v, double t, double proche)
    {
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

    const auto seuil = borne (reglages.seuil, -80.0, 0.0, -40.0);
    const auto plage = borne (reglages.plage, -80.0, -6.0, -40.0);
    const auto ratio = borne (reglages.ratio, 1.5, 30.0, 30.0);
    const auto hysteresis = borne (reglages.hysteresis, 0.0, 12.0, 4.0);
    modeRms = reglages.detection == 1;
    const auto anticipation = borne (reglages.anticipation, 0.0, 5.0, 2.0);
    const auto maintien = borne (reglages.maintien, 0.0, 500.0, 30.0);
    const auto relache = borne (reglages.relache, 5.0, 2000.0, 150.0);
    const auto attaque = borne (reglages.attaque, 0.1, 50.0, 1.0);
    const auto mix = borne (reglages.mix, 0.0, 100.0, 100.0);
    const auto sortie = borne (reglages.sortie, -12.0, 12.0, 0.0);
    const auto ecoute = reglages.ecoute ? 1.0 : 0.0;
    const auto hpf = borne (reglages.hpf, 20.0, 2000.0, 20.0);
    const auto lpf = borne (reglages.lpf, 100.0, 20000.0, 20000.0);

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

    const Releves aucun;
    const auto& sortiesParEchantillon = releves != nullptr ? *releves : aucun;

    using Boucle = int (Porte::*) (float* const*, const float* const*, int, int, const Releves&) noexcept;
    static constexpr Boucle boucles[2][2][2] {
        { { &Porte::boucle<1, 1, false>, &Porte::boucle<1, 1, true> }, { &Porte::boucle<1, 2, false>, &Porte::boucle<1, 2, true> } },
        { { &Porte::boucle<2, 1, false>, &Porte::boucle<2, 1, true> }, { &Porte::boucle<2, 2, false>, &Porte::boucle<2, 2, true> } },
    };

    for (int k = 0; k < nbEchantillons;)
        k = (this->*boucles[nbCle - 1][nbSorties - 1][enGlissement ? 1 : 0]) (canaux, cles, k, nbEchantillons, sortiesParEchantillon);

    ouvert.store (etatOuvert, std::memory_order_relaxed);
}

template <int nbCle, int nbSorties, bool glissement>
int Porte::boucle (float* const* sorties, const float* const* cles, int debut, int fin,
                   const Releves& releves) noexcept
{
    static_assert (nbCle >= 1 && nbCle <= 2 && nbSorties >= 1 && nbSorties <= 2);

    // Everything the loop reads in locals: nothing it stores through a pointer can alias them,
    // so they stay in registers.
    const auto l = latence.load (std::memory_order_relaxed);
    const auto tailleAnneau = l + 1;
    const auto ouverture = seuilOuverture, fermeture = seuilFermeture, sol = plancher, pente = exposant;
    const auto franche = porteFranche, rms = modeRms;
    const auto cAttaque = coefAttaque, cRelache = coefRelache, cRms = coefRms;
    const auto maintienPlein = echantillonsMaintien;
    const auto w = fenetre, capacite = capaciteFile;
    float* const relevesGain = releves.gain;
    float* const relevesCle = releves.cle;
    float* const relevesOuvert = releves.ouvert;
    float* const relevesDetecteur = releves.detecteur;

    // Filter states of both key channels side by side, in registers for the whole run.
    const auto charger = [this] (int s) { return EtatSection { Paire::de (etats[s][0][0], etats[s][1][0]),
                                                               Paire::de (etats[s][0][1], etats[s][1][1]) }; };
    auto hpA = charger (0), hpB = charger (1), lpA = charger (2), lpB = charger (3);

    CoefsSection coefs[4];
    Paire kA, kB;
    double mix = 0.0, ecoute = 0.0, gainS = 1.0;
    const auto lireLisses = [&]
    {
        for (int s = 0; s < 4; ++s)
            coefs[s] = { Paire::partout (sections[s].a1), Paire::partout (sections[s].a2), Paire::partout (sections[s].a3) };
        kA = Paire::partout (sections[0].amortissement);
        kB = Paire::partout (sections[1].amortissement);
        mix = courants.mix;
        ecoute = courants.ecoute;
        gainS = gainSortie;
    };
    lireLisses();

    float* const anneau0 = anneauxCle[0].data();
    float* const anneau1 = anneauxCle[1].data();
    float* const ligne0 = retards[0].data();
    float* const ligne1 = retards[1].data();
    double* const valeurs = valeursFile.data();
    std::int64_t* const indices = indicesFile.data();

    auto pos = posCle;
    auto r = (posCle - retardDetecteur + tailleAnneau) % tailleAnneau; // where the detector reads
    auto posR = posRetard;
    auto tete = teteFile, taille = tailleFile;
    auto n = compteur;
    auto m = moyenneCarree;
    auto g1 = gain1, g2 = gain2;
    auto ouvertMachine = etatOuvert;
    auto maintienRestant = compteMaintien;

    int k = debut;
    for (; k < fin; ++k)
    {
        if constexpr (glissement)
        {
            glisser();
            lireLisses();
        }

        const auto o = pos + 1 == tailleAnneau ? 0 : pos + 1; // the key L samples back

        // Key path.
        auto x = nbCle > 1 ? Paire::deFloats (cles[0] + k, cles[1] + k) : Paire::deFloat (cles[0] + k);
        const auto ax = abs (x);
        x = garder (x, et (superieurOuEgal (ax, Paire::partout (1.0e-30)), inferieur (ax, Paire::partout (1.0e6))));

        Paire bp;
        auto lp = section (coefs[0], hpA, x, bp);
        x = x - kA * bp - lp;
        lp = section (coefs[1], hpB, x, bp);
        x = x - kB * bp - lp;
        x = section (coefs[2], lpA, x, bp);
        x = section (coefs[3], lpB, x, bp);

        const auto filtre = garder (x, pasInferieur (abs (x), Paire::partout (1.0e-30))).enFloats();
        _mm_store_ss (anneau0 + pos, filtre);
        if constexpr (nbCle > 1)
            _mm_store_ss (anneau1 + pos, _mm_shuffle_ps (filtre, filtre, 1));

        // The detector's sample, and the key aligned with the delayed audio (also the listened one).
        double p, q, niveauCle;
        Paire cleRetardee;
        if constexpr (nbCle > 1)
        {
            const auto detecte = Paire::deFloats (anneau0 + r, anneau1 + r);
            const auto carres = detecte * detecte;
            const auto absolus = abs (detecte);
            p = std::max (absolus.premier(), absolus.second());
            q = carres.premier() + carres.second();
            cleRetardee = Paire::deFloats (anneau0 + o, anneau1 + o);
            const auto absRetardee = abs (cleRetardee);
            niveauCle = std::max (absRetardee.premier(), absRetardee.second());
        }
        else
        {
            const auto detecte = static_cast<double> (anneau0[r]);
            p = std::fabs (detecte);
            q = detecte * detecte;
            cleRetardee = Paire::partout (static_cast<double> (anneau0[o]));
            niveauCle = std::fabs (cleRetardee.premier());
        }

        // Peak over the last W samples: a monotonic queue where an equal older level gives way.
        auto dernier = tete + taille - 1;
        if (dernier >= capacite)
            dernier -= capacite;
        while (taille > 0 && p >= valeurs[dernier])
        {
            --taille;
            dernier = dernier == 0 ? capacite - 1 : dernier - 1;
        }
        const auto place = dernier + 1 == capacite ? 0 : dernier + 1;
        valeurs[place] = p;
        indices[place] = n;
        ++taille;
        while (indices[tete] <= n - w)
        {
            tete = tete + 1 == capacite ? 0 : tete + 1;
            --taille;
        }
        ++n;

        m = m + (q / nbCle - m) * cRms;
        if (m < 1.0e-30)
            m = 0.0;
        const auto niveau = rms ? std::sqrt (m) : valeurs[tete];

        // Gate decision.
        if (niveau >= ouverture)
        {
            ouvertMachine = true;
            maintienRestant = maintienPlein;
        }
        else if (ouvertMachine)
        {
            if (niveau >= fermeture)
                maintienRestant = maintienPlein;
            else if (maintienRestant > 0)
                --maintienRestant;
            else
                ouvertMachine = false;
        }

        double cible = 1.0;
        if (! ouvertMachine)
        {
            if (franche)
            {
                cible = sol;
            }
            else
            {
                const auto rapport = niveau / ouverture;
                const auto e = rapport > 0.0 ? std::pow (rapport, pente) : 0.0;
                cible = std::max (e, sol);
            }
        }

        // Two cascaded one-pole stages; settled on their target, they would not move.
        if (g1 != cible || g2 != g1)
        {
            g1 = g1 + (cible - g1) * (cible > g1 ? cAttaque : cRelache);
            if (std::fabs (cible - g1) < 1.0e-9)
                g1 = cible;
            g2 = g2 + (g1 - g2) * (g1 > g2 ? cAttaque : cRelache);
            if (std::fabs (g1 - g2) < 1.0e-9)
                g2 = g1;
            if (cible <= 0.0 && g1 < 1.0e-6 && g2 < 1.0e-6)
                g1 = g2 = 0.0;
        }

        // Output: the delayed input with the gate, the mix and the output gain, or the key.
        const auto y = Paire::partout ((g2 - 1.0) * mix + 1.0);
        const auto entree = assainir (nbSorties > 1 ? Paire::floats (sorties[0] + k, sorties[1] + k)
                                                    : _mm_load_ss (sorties[0] + k));
        const auto retardes = nbSorties > 1 ? Paire::floats (ligne0 + posR, ligne1 + posR) : _mm_load_ss (ligne0 + posR);
        _mm_store_ss (ligne0 + posR, entree);
        if constexpr (nbSorties > 1)
            _mm_store_ss (ligne1 + posR, _mm_shuffle_ps (entree, entree, 1));

        auto sortie = Paire::deFloats (retardes) * y * Paire::partout (gainS);
        if (ecoute > 0.0)
            sortie = ecoute >= 1.0 ? cleRetardee : sortie + (cleRetardee - sortie) * Paire::partout (ecoute);
        if constexpr (nbSorties > 1)
            Paire::ranger (sortie.enFloats(), sorties[0] + k, sorties[1] + k);
        else
            _mm_store_ss (sorties[0] + k, sortie.enFloats());

        posR = posR + 1 == l ? 0 : posR + 1;
        pos = o;
        r = r + 1 == tailleAnneau ? 0 : r + 1;

        if (relevesGain != nullptr)
            relevesGain[k] = static_cast<float> (g2);
        if (relevesCle != nullptr)
            relevesCle[k] = static_cast<float> (niveauCle);
        if (relevesOuvert != nullptr)
            relevesOuvert[k] = ouvertMachine ? 1.0f : 0.0f;
        if (relevesDetecteur != nullptr)
            relevesDetecteur[k] = static_cast<float> (niveau);

        if constexpr (glissement)
        {
            if (! enGlissement)
            {
                ++k;
                break;
            }
        }
    }

    // With one key channel, the second channel's filter states stay as they were.
    const auto ranger = [this] (int s, const EtatSection& e)
    {
        etats[s][0][0] = e.s1.premier();
        etats[s][0][1] = e.s2.premier();
        if constexpr (nbCle > 1)
        {
            etats[s][1][0] = e.s1.second();
            etats[s][1][1] = e.s2.second();
        }
    };
    ranger (0, hpA);
    ranger (1, hpB);
    ranger (2, lpA);
    ranger (3, lpB);
    posCle = pos;
    posRetard = posR;
    teteFile = tete;
    tailleFile = taille;
    compteur = n;
    moyenneCarree = m;
    gain1 = g1;
    gain2 = g2;
    etatOuvert = ouvertMachine;
    compteMaintien = maintienRestant;
    return k;
}
