#include "PorteReference.h"

#include "processor/ReglesPorte.h"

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

double coefficientUnPole (double tempsMs, double frequence) noexcept
{
    const auto t = tempsMs / 1000.0 / constanteNonanteCent;
    return t > 0.0 ? 1.0 - std::exp (-1.0 / (t * frequence)) : 1.0;
}

// One section of the trapezoidal state-variable filter, its states bounded after every step;
// returns {band-pass, low-pass}.
struct Sorties
{
    double bp, lp;
};

inline Sorties section (const Porte::Section& s, double (&etat)[2], double x) noexcept
{
    const auto pas = reglesPorte::section (x, etat[0], etat[1], s.a1, s.a2, s.a3);
    etat[0] = pas.s1;
    etat[1] = pas.s2;
    reglesPorte::bornerEtats (etat[0], etat[1]);
    return { pas.bp, pas.lp };
}
} // namespace

void PorteReference::preparer (double f)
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

void PorteReference::reinitialiser() noexcept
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

void PorteReference::actualiserTemps (double attaque, double relache, double maintien, double anticipation) noexcept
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

void PorteReference::calculerFiltres() noexcept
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

void PorteReference::glisser() noexcept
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

void PorteReference::traiter (float* const* canaux, int nbCanaux, int nbEchantillons, const Reglages& reglages,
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

    if (nbCle == 1)
    {
        if (nbSorties == 1)
            boucle<1, 1> (canaux, cles, nbEchantillons, sortiesParEchantillon);
        else
            boucle<1, 2> (canaux, cles, nbEchantillons, sortiesParEchantillon);
    }
    else
    {
        if (nbSorties == 1)
            boucle<2, 1> (canaux, cles, nbEchantillons, sortiesParEchantillon);
        else
            boucle<2, 2> (canaux, cles, nbEchantillons, sortiesParEchantillon);
    }

    ouvert.store (etatOuvert, std::memory_order_relaxed);
}

template<int nbCle, int nbSorties>
void PorteReference::boucle (float* const* sorties, const float* const* cles, int nbEchantillons,
                             const Releves& releves) noexcept
{
    const auto l = latence.load (std::memory_order_relaxed);
    const auto d = retardDetecteur;

    for (int k = 0; k < nbEchantillons; ++k)
    {
        if (enGlissement)
            glisser();

        const auto r = (posCle - d + l + 1) % (l + 1);
        const auto o = posCle + 1 == l + 1 ? 0 : posCle + 1;

        // Key path: four filter sections per key channel, then the rings.
        double p = 0.0, q = 0.0, niveauCle = 0.0;
        for (int j = 0; j < nbCle; ++j)
        {
            auto x = reglesPorte::garderEntree (static_cast<double> (cles[j][k]));

            for (int s = 0; s < 2; ++s)
            {
                const auto [bp, lp] = section (sections[s], etats[s][j], x);
                x = reglesPorte::passeHaut (x, sections[s].amortissement, bp, lp);
            }
            for (int s = 2; s < 4; ++s)
                x = section (sections[s], etats[s][j], x).lp;

            auto& anneau = anneauxCle[j];
            anneau[static_cast<size_t> (posCle)] = reglesPorte::versAnneau (x);

            const auto detecte = static_cast<double> (anneau[static_cast<size_t> (r)]);
            p = std::max (p, std::fabs (detecte));
            q += detecte * detecte;
            niveauCle = std::max (niveauCle, std::fabs (static_cast<double> (anneau[static_cast<size_t> (o)])));
        }

        // Peak over the last W samples: a monotonic queue where an equal older level gives way.
        while (tailleFile > 0 && p >= valeursFile[static_cast<size_t> ((teteFile + tailleFile - 1) % capaciteFile)])
            --tailleFile;
        const auto place = static_cast<size_t> ((teteFile + tailleFile) % capaciteFile);
        valeursFile[place] = p;
        indicesFile[place] = compteur;
        ++tailleFile;
        while (indicesFile[static_cast<size_t> (teteFile)] <= compteur - fenetre)
        {
            teteFile = teteFile + 1 == capaciteFile ? 0 : teteFile + 1;
            --tailleFile;
        }
        ++compteur;
        const auto crete = valeursFile[static_cast<size_t> (teteFile)];

        moyenneCarree = reglesPorte::plancherMoyenne (reglesPorte::avancerMoyenne (moyenneCarree, q / nbCle, coefRms));
        const auto niveau = modeRms ? std::sqrt (moyenneCarree) : crete;

        // Gate decision.
        if (niveau >= seuilOuverture)
        {
            etatOuvert = true;
            compteMaintien = echantillonsMaintien;
        }
        else if (etatOuvert)
        {
            if (niveau >= seuilFermeture)
                compteMaintien = echantillonsMaintien;
            else if (compteMaintien > 0)
                --compteMaintien;
            else
                etatOuvert = false;
        }
        double cible = 1.0;
        if (! etatOuvert)
        {
            if (porteFranche)
            {
                cible = plancher;
            }
            else
            {
                const auto rapport = niveau / seuilOuverture;
                const auto e = rapport > 0.0 ? std::pow (rapport, exposant) : 0.0;
                cible = std::max (e, plancher);
            }
        }

        // Two cascaded one-pole stages.
        reglesPorte::avancerGains (gain1, gain2, cible, coefAttaque, coefRelache);

        // Output.
        const auto posR = static_cast<size_t> (posRetard);
        for (int i = 0; i < nbSorties; ++i)
        {
            const auto x = reglesPorte::garderEntree (sorties[i][k]);
            auto& ligne = retards[i];
            const auto retarde = static_cast<double> (ligne[posR]);
            ligne[posR] = x;

            const auto cle = static_cast<double> (anneauxCle[std::min (i, nbCle - 1)][static_cast<size_t> (o)]);
            const auto sortie = reglesPorte::ecouter (
                reglesPorte::sortieGatee (retarde, gain2, courants.mix, gainSortie), cle, courants.ecoute);
            sorties[i][k] = static_cast<float> (sortie);
        }

        posRetard = posRetard + 1 == l ? 0 : posRetard + 1;
        posCle = posCle + 1 == l + 1 ? 0 : posCle + 1;

        if (releves.gain != nullptr)
            releves.gain[k] = static_cast<float> (gain2);
        if (releves.cle != nullptr)
            releves.cle[k] = static_cast<float> (niveauCle);
        if (releves.ouvert != nullptr)
            releves.ouvert[k] = etatOuvert ? 1.0f : 0.0f;
        if (releves.detecteur != nullptr)
            releves.detecteur[k] = static_cast<float> (niveau);
    }
}
