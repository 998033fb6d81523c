#include "Porte.h"

#include "Paire.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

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

// Keeps input samples whose magnitude is in [1e-30, 1e6), tested in single precision:
// NaN, infinities, huge and tiny values become 0.
__m128 assainir (__m128 x) noexcept
{
    const auto a = _mm_andnot_ps (_mm_set1_ps (-0.0f), x);
    return _mm_and_ps (x,
                       _mm_and_ps (_mm_cmpge_ps (a, _mm_set1_ps (1.0e-30f)), _mm_cmplt_ps (a, _mm_set1_ps (1.0e6f))));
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

// What a sample's new states look like, over its four sections: the sum of their magnitudes
// (not below 1e15 when any is, or is infinite or NaN) and the smallest magnitude.
struct Bornes
{
    Paire somme, minimum;

    bool toutesSaines() const noexcept
    {
        return partoutVrai (
            et (inferieur (somme, Paire::partout (1.0e15)), pasInferieur (minimum, Paire::partout (1.0e-25))));
    }
};

template<bool premiere>
inline Paire section (const CoefsSection& c, EtatSection& etat, Paire x, Paire& bp, Bornes& bornes) noexcept
{
    auto& s1 = etat.s1;
    auto& s2 = etat.s2;
    const auto e = x - s2;
    bp = c.a1 * s1 + c.a2 * e;
    const auto lp = s2 + c.a2 * s1 + c.a3 * e;
    s1 = bp + bp - s1; // 2 bp - s1, exactly
    s2 = lp + lp - s2;

    const auto a1 = abs (s1), a2 = abs (s2);
    if constexpr (premiere)
    {
        bornes.somme = a1 + a2;
        bornes.minimum = min (a1, a2);
    }
    else
    {
        bornes.somme = bornes.somme + a1 + a2;
        bornes.minimum = min (bornes.minimum, min (a1, a2));
    }
    return lp;
}

// A state at 1e15 or more (or NaN) resets both states of its channel; tiny ones flush to 0.
// Only needed in the rare samples where some state left [1e-25, 1e15).
inline void borner (EtatSection& etat) noexcept
{
    const auto a1 = abs (etat.s1), a2 = abs (etat.s2);
    const auto sains = et (inferieur (a1, Paire::partout (1.0e15)), inferieur (a2, Paire::partout (1.0e15)));
    etat.s1 = garder (etat.s1, et (sains, pasInferieur (a1, Paire::partout (1.0e-25))));
    etat.s2 = garder (etat.s2, et (sains, pasInferieur (a2, Paire::partout (1.0e-25))));
}
// A filtered key value as the ring keeps it: below 1e-30 in magnitude it is 0.
inline __m128 versAnneau (Paire x) noexcept
{
    return garder (x, pasInferieur (abs (x), Paire::partout (1.0e-30))).enFloats();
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

// The slice's per-sample outputs, narrowed to float; compiled twice like the slices.
namespace
{
template<typename T>
inline __attribute__ ((always_inline)) void copierReleve (float* vers, const T* depuis, int longueur) noexcept
{
    if (vers != nullptr)
        for (int j = 0; j < longueur; ++j)
            vers[j] = static_cast<float> (depuis[j]);
}
} // namespace

inline __attribute__ ((always_inline)) void Porte::copierRelevesIci (const Releves& r, int debut, int longueur) noexcept
{
    copierReleve (r.gain != nullptr ? r.gain + debut : nullptr, tampon.gain, longueur);
    copierReleve (r.cle != nullptr ? r.cle + debut : nullptr, tampon.niveauCle, longueur);
    copierReleve (r.ouvert != nullptr ? r.ouvert + debut : nullptr, tampon.ouvert, longueur);
    copierReleve (r.detecteur != nullptr ? r.detecteur + debut : nullptr, tampon.niveau, longueur);
}

void Porte::copierReleves (const Releves& r, int debut, int longueur) noexcept
{
    copierRelevesIci (r, debut, longueur);
}

__attribute__ ((target ("avx"))) void Porte::copierRelevesAvx (const Releves& r, int debut, int longueur) noexcept
{
    copierRelevesIci (r, debut, longueur);
}

template<int nbCle, int nbSorties, bool glissement>
inline __attribute__ ((always_inline)) void Porte::tranche (float* const* canaux, const float* const* cles, int debut,
                                                            int longueur) noexcept
{
    cheminCle<nbCle, glissement> (cles, debut, longueur);
    passerAnneaux<nbCle> (longueur);
    deciderEtLisser (longueur);

    const auto posAvant = posRetard;
    for (int i = 0; i < nbSorties; ++i)
    {
        posRetard = posAvant;
        sortir<glissement> (canaux[i], retards[i], i, debut, longueur);
    }
}

template<int nbCle, int nbSorties, bool glissement>
void Porte::trancheSse2 (float* const* canaux, const float* const* cles, int debut, int longueur) noexcept
{
    tranche<nbCle, nbSorties, glissement> (canaux, cles, debut, longueur);
}

template<int nbCle, int nbSorties, bool glissement>
__attribute__ ((target ("avx"))) void Porte::trancheAvx (float* const* canaux, const float* const* cles, int debut,
                                                         int longueur) noexcept
{
    if constexpr (glissement)
    {
        tranche<nbCle, nbSorties, glissement> (canaux, cles, debut, longueur);
    }
    else
    {
        cheminCleCascade<nbCle> (cles, debut, longueur);
        passerAnneaux<nbCle> (longueur);
        deciderEtLisser (longueur);
        const auto posAvant = posRetard;
        for (int i = 0; i < nbSorties; ++i)
        {
            posRetard = posAvant;
            sortirAvx (canaux[i], retards[i], i, debut, longueur);
        }
    }
}

inline void Porte::rangerFiltre (int j, __m128 filtre) noexcept
{
    _mm_store_ss (tampon.filtre[0] + j, filtre);
    _mm_store_ss (tampon.filtre[1] + j, _mm_shuffle_ps (filtre, filtre, 1));
}

// Pass 2: the slice's filtered key into the rings, and what the detector (D samples back) and
// the output (L samples back) read from them. It goes in runs where no index wraps, each
// read done on the side of the run's writes where it finds what the per-sample order gives.
template<int nbCle>
inline __attribute__ ((always_inline)) void Porte::passerAnneaux (int longueur) noexcept
{
    const auto taille = latence.load (std::memory_order_relaxed) + 1;
    const auto d = retardDetecteur;
    float* const anneau0 = anneauxCle[0].data();
    float* const anneau1 = anneauxCle[nbCle > 1 ? 1 : 0].data();
    auto pos = posCle;
    auto r = (posCle - d + taille) % taille;

    for (int j = 0; j < longueur;)
    {
        const auto o = pos + 1 == taille ? 0 : pos + 1;
        // The value a sample writes is read by the detector D samples later and rewritten
        // `taille` samples later: a run no longer than D reads all its detector values before
        // its writes, one no longer than taille - D after them.
        const int n = std::min ({ longueur - j, taille - std::max (pos, o), taille - r, std::max (d, taille - d) });
        const bool detecteurAvant = d >= n;

        // Four samples at a time; a maximum of magnitudes is taken in single precision, which
        // widening to double leaves the same.
        const auto absolu = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const auto detecteur = [&] {
            int i = 0;
            for (; i + 4 <= n; i += 4)
            {
                const auto a = _mm_loadu_ps (anneau0 + r + i), b = _mm_loadu_ps (anneau1 + r + i);
                const auto crete = _mm_max_ps (_mm_and_ps (a, absolu), _mm_and_ps (b, absolu));
                _mm_storeu_pd (tampon.p + j + i, _mm_cvtps_pd (crete));
                _mm_storeu_pd (tampon.p + j + i + 2, _mm_cvtps_pd (_mm_movehl_ps (crete, crete)));
                for (int moitie = 0; moitie < 2; ++moitie)
                {
                    const auto da = Paire::deFloats (moitie == 0 ? a : _mm_movehl_ps (a, a));
                    if constexpr (nbCle > 1)
                    {
                        const auto db = Paire::deFloats (moitie == 0 ? b : _mm_movehl_ps (b, b));
                        const auto q = (da * da + db * db) * Paire::partout (0.5); // exactly / 2
                        _mm_storeu_pd (tampon.qSurK + j + i + 2 * moitie, q.v);
                    }
                    else
                    {
                        _mm_storeu_pd (tampon.qSurK + j + i + 2 * moitie, (da * da).v);
                    }
                }
            }
            for (; i < n; ++i)
            {
                const auto a = static_cast<double> (anneau0[r + i]);
                if constexpr (nbCle > 1)
                {
                    const auto b = static_cast<double> (anneau1[r + i]);
                    tampon.p[j + i] = std::max (std::fabs (a), std::fabs (b));
                    tampon.qSurK[j + i] = (a * a + b * b) / 2.0;
                }
                else
                {
                    tampon.p[j + i] = std::fabs (a);
                    tampon.qSurK[j + i] = a * a;
                }
            }
        };

        if (detecteurAvant)
            detecteur();
        // The key L samples back is the oldest in the ring: it goes before this run's writes.
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const auto a = _mm_loadu_ps (anneau0 + o + i), b = _mm_loadu_ps (anneau1 + o + i);
            _mm_storeu_ps (tampon.cleRetardee[j + i], _mm_unpacklo_ps (a, b));
            _mm_storeu_ps (tampon.cleRetardee[j + i + 2], _mm_unpackhi_ps (a, b));
            const auto crete = _mm_max_ps (_mm_and_ps (a, absolu), _mm_and_ps (b, absolu));
            _mm_storeu_ps (tampon.niveauCle + j + i, crete);
        }
        for (; i < n; ++i)
        {
            const auto a = anneau0[o + i], b = anneau1[o + i];
            tampon.cleRetardee[j + i][0] = a;
            tampon.cleRetardee[j + i][1] = b;
            tampon.niveauCle[j + i] = std::max (std::fabs (a), std::fabs (b));
        }
        std::copy_n (tampon.filtre[0] + j, n, anneau0 + pos);
        if constexpr (nbCle > 1)
            std::copy_n (tampon.filtre[1] + j, n, anneau1 + pos);
        if (! detecteurAvant)
            detecteur();

        j += n;
        pos = pos + n == taille ? 0 : pos + n;
        r = r + n == taille ? 0 : r + n;
    }
    posCle = pos;
}

// Pass 1: the key through the four filter sections, one sample after the other.
template<int nbCle, bool glissement>
inline __attribute__ ((always_inline)) void Porte::cheminCle (const float* const* cles, int debut,
                                                              int longueur) noexcept
{
    // With one key channel both lanes carry channel 0, so the second lane never strays.
    constexpr int second = nbCle > 1 ? 1 : 0;
    const auto charger = [this] (int s) {
        return EtatSection { Paire::de (etats[s][0][0], etats[s][second][0]),
                             Paire::de (etats[s][0][1], etats[s][second][1]) };
    };
    auto hpA = charger (0), hpB = charger (1), lpA = charger (2), lpB = charger (3);

    CoefsSection coefs[4];
    Paire kA, kB;
    const auto lireCoefs = [&] {
        for (int s = 0; s < 4; ++s)
            coefs[s] = { Paire::partout (sections[s].a1), Paire::partout (sections[s].a2),
                         Paire::partout (sections[s].a3) };
        kA = Paire::partout (sections[0].amortissement);
        kB = Paire::partout (sections[1].amortissement);
    };
    lireCoefs();

    const float* const cle0 = cles[0] + debut;
    const float* const cle1 = cles[second] + debut;

    for (int j = 0; j < longueur; ++j)
    {
        if constexpr (glissement)
        {
            if (enGlissement)
            {
                glisser();
                lireCoefs();
            }
            tampon.mix[j] = courants.mix;
            tampon.ecoute[j] = courants.ecoute;
            tampon.gainSortie[j] = gainSortie;
        }

        auto x = Paire::deFloats (cle0 + j, cle1 + j);
        const auto ax = abs (x);
        x = garder (x, et (superieurOuEgal (ax, Paire::partout (1.0e-30)), inferieur (ax, Paire::partout (1.0e6))));

        Paire bp;
        Bornes bornes;
        auto lp = section<true> (coefs[0], hpA, x, bp, bornes);
        x = x - kA * bp - lp;
        lp = section<false> (coefs[1], hpB, x, bp, bornes);
        x = x - kB * bp - lp;
        x = section<false> (coefs[2], lpA, x, bp, bornes);
        x = section<false> (coefs[3], lpB, x, bp, bornes);

        // The output of this sample is already made; the rules only act on the states kept.
        if (! bornes.toutesSaines())
        {
            borner (hpA);
            borner (hpB);
            borner (lpA);
            borner (lpB);
        }

        rangerFiltre (j, versAnneau (x));
    }

    // With one key channel, the second channel's filter states stay as they were.
    const auto ranger = [this] (int s, const EtatSection& e) {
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
}

namespace
{
// The four sections of the key path in flight at once: each step takes a new key sample into
// high-pass A while high-pass B, low-pass A and low-pass B take the three samples before it.
// Every lane does the operations of the one-section code in the same order, so the numbers
// are the same. Lanes: [section, key 0], [section, key 1] for the first section of a pair,
// then the same for the second; one register for the high-pass pair, one for the low-pass pair.
struct Cascade
{
    __m256d hs1, hs2, ls1, ls2;
    __m256d ha1, ha2, ha3, hk, la1, la2, la3;
    __m256d sortieH, sortieL; // the last step's outputs

    struct Pas
    {
        __m256d s1, s2, bp, lp;
    };

    __attribute__ ((target ("avx"), always_inline)) static Pas section (__m256d x, __m256d s1, __m256d s2, __m256d a1,
                                                                        __m256d a2, __m256d a3) noexcept
    {
        const auto e = _mm256_sub_pd (x, s2);
        const auto bp = _mm256_add_pd (_mm256_mul_pd (a1, s1), _mm256_mul_pd (a2, e));
        const auto lp = _mm256_add_pd (_mm256_add_pd (s2, _mm256_mul_pd (a2, s1)), _mm256_mul_pd (a3, e));
        return { _mm256_sub_pd (_mm256_add_pd (bp, bp), s1), _mm256_sub_pd (_mm256_add_pd (lp, lp), s2), bp, lp };
    }

    // The state rules of one pair of sections, lane by lane (see borner).
    __attribute__ ((target ("avx"), always_inline)) static void borner (__m256d& s1, __m256d& s2) noexcept
    {
        const auto signe = _mm256_set1_pd (-0.0);
        const auto a1 = _mm256_andnot_pd (signe, s1), a2 = _mm256_andnot_pd (signe, s2);
        const auto haut = _mm256_set1_pd (1.0e15), bas = _mm256_set1_pd (1.0e-25);
        const auto sains = _mm256_and_pd (_mm256_cmp_pd (a1, haut, _CMP_LT_OQ), _mm256_cmp_pd (a2, haut, _CMP_LT_OQ));
        s1 = _mm256_and_pd (s1, _mm256_and_pd (sains, _mm256_cmp_pd (a1, bas, _CMP_NLT_UQ)));
        s2 = _mm256_and_pd (s2, _mm256_and_pd (sains, _mm256_cmp_pd (a2, bas, _CMP_NLT_UQ)));
    }

    // One step. At the edges of a slice only the lanes set in actifsH and actifsL have a
    // sample: the others keep their states. Returns low-pass B's output pair.
    template<bool bord>
    __attribute__ ((target ("avx"), always_inline)) __m128d pas (__m128d entree, __m256d actifsH,
                                                                 __m256d actifsL) noexcept
    {
        const auto xh = _mm256_insertf128_pd (_mm256_castpd128_pd256 (entree), _mm256_castpd256_pd128 (sortieH), 1);
        const auto xl = _mm256_permute2f128_pd (sortieH, sortieL, 0x21);

        auto h = section (xh, hs1, hs2, ha1, ha2, ha3);
        auto l = section (xl, ls1, ls2, la1, la2, la3);
        sortieH = _mm256_sub_pd (_mm256_sub_pd (xh, _mm256_mul_pd (hk, h.bp)), h.lp);
        sortieL = l.lp;

        if constexpr (bord)
        {
            h.s1 = _mm256_blendv_pd (hs1, h.s1, actifsH);
            h.s2 = _mm256_blendv_pd (hs2, h.s2, actifsH);
            l.s1 = _mm256_blendv_pd (ls1, l.s1, actifsL);
            l.s2 = _mm256_blendv_pd (ls2, l.s2, actifsL);
        }

        // The sum of the magnitudes reaches 1e15 (or is NaN) when any state does; then, or
        // when any state is below 1e-25, the exact rules run. They change nothing on states
        // that already obeyed them, such as those of lanes without a sample.
        const auto signe = _mm256_set1_pd (-0.0);
        const auto somme =
            _mm256_add_pd (_mm256_add_pd (_mm256_andnot_pd (signe, h.s1), _mm256_andnot_pd (signe, h.s2)),
                           _mm256_add_pd (_mm256_andnot_pd (signe, l.s1), _mm256_andnot_pd (signe, l.s2)));
        const auto minimum =
            _mm256_min_pd (_mm256_min_pd (_mm256_andnot_pd (signe, h.s1), _mm256_andnot_pd (signe, h.s2)),
                           _mm256_min_pd (_mm256_andnot_pd (signe, l.s1), _mm256_andnot_pd (signe, l.s2)));
        const auto sains = _mm256_and_pd (_mm256_cmp_pd (somme, _mm256_set1_pd (1.0e15), _CMP_LT_OQ),
                                          _mm256_cmp_pd (minimum, _mm256_set1_pd (1.0e-25), _CMP_NLT_UQ));
        if (_mm256_movemask_pd (sains) != 0xf)
        {
            borner (h.s1, h.s2);
            borner (l.s1, l.s2);
        }
        hs1 = h.s1;
        hs2 = h.s2;
        ls1 = l.s1;
        ls2 = l.s2;
        return _mm256_extractf128_pd (sortieL, 1);
    }
};

// All bits set in the lanes of the sections (first and second of the pair) that have a sample
// at step t of a slice of `longueur` samples.
__attribute__ ((target ("avx"), always_inline)) inline __m256d actifs (int t, int premiere, int longueur) noexcept
{
    const auto dans = [longueur] (int j) { return j >= 0 && j < longueur ? -1LL : 0LL; };
    const auto a = dans (t - premiere), b = dans (t - premiere - 1);
    return _mm256_castsi256_pd (_mm256_setr_epi64x (a, a, b, b));
}
} // namespace

// Pass 1 without a glide, where the machine has AVX: the four sections in flight at once.
template<int nbCle>
__attribute__ ((target ("avx"), always_inline)) inline void Porte::cheminCleCascade (const float* const* cles,
                                                                                     int debut, int longueur) noexcept
{
    constexpr int second = nbCle > 1 ? 1 : 0;
    // Lane values in memory first: lambdas do not take the AVX target.
    alignas (32) double v[11][4];
    const auto quatre = [&v] (int i, double a, double b, double c, double d) {
        v[i][0] = a;
        v[i][1] = b;
        v[i][2] = c;
        v[i][3] = d;
    };
    for (int k = 0; k < 2; ++k)
        for (int a = 0; a < 4; a += 2)
            quatre (a + k, etats[a][0][k], etats[a][second][k], etats[a + 1][0][k], etats[a + 1][second][k]);
    const auto coefs = [&] (int i, int a, double Section::*c) {
        quatre (i, sections[a].*c, sections[a].*c, sections[a + 1].*c, sections[a + 1].*c);
    };
    coefs (4, 0, &Section::a1);
    coefs (5, 0, &Section::a2);
    coefs (6, 0, &Section::a3);
    coefs (7, 0, &Section::amortissement);
    coefs (8, 2, &Section::a1);
    coefs (9, 2, &Section::a2);
    coefs (10, 2, &Section::a3);
    Cascade c;
    c.hs1 = _mm256_load_pd (v[0]);
    c.ls1 = _mm256_load_pd (v[2]);
    c.hs2 = _mm256_load_pd (v[1]);
    c.ls2 = _mm256_load_pd (v[3]);
    c.ha1 = _mm256_load_pd (v[4]);
    c.ha2 = _mm256_load_pd (v[5]);
    c.ha3 = _mm256_load_pd (v[6]);
    c.hk = _mm256_load_pd (v[7]);
    c.la1 = _mm256_load_pd (v[8]);
    c.la2 = _mm256_load_pd (v[9]);
    c.la3 = _mm256_load_pd (v[10]);
    c.sortieH = c.sortieL = _mm256_setzero_pd();

    // The key samples first, widened and kept only in [1e-30, 1e6), two samples at a time.
    const float* const cle0 = cles[0] + debut;
    const float* const cle1 = cles[second] + debut;
    int j = 0;
    for (; j + 4 <= longueur; j += 4)
    {
        const auto a = _mm_loadu_ps (cle0 + j), b = _mm_loadu_ps (cle1 + j);
        for (int moitie = 0; moitie < 2; ++moitie)
        {
            const auto x = _mm256_cvtps_pd (moitie == 0 ? _mm_unpacklo_ps (a, b) : _mm_unpackhi_ps (a, b));
            const auto ax = _mm256_andnot_pd (_mm256_set1_pd (-0.0), x);
            const auto garde = _mm256_and_pd (_mm256_cmp_pd (ax, _mm256_set1_pd (1.0e-30), _CMP_GE_OQ),
                                              _mm256_cmp_pd (ax, _mm256_set1_pd (1.0e6), _CMP_LT_OQ));
            _mm256_store_pd (tampon.cle[j + 2 * moitie], _mm256_and_pd (x, garde));
        }
    }
    for (; j < longueur; ++j)
    {
        const auto x = Paire::deFloats (cle0 + j, cle1 + j);
        const auto ax = abs (x);
        _mm_store_pd (
            tampon.cle[j],
            garder (x, et (superieurOuEgal (ax, Paire::partout (1.0e-30)), inferieur (ax, Paire::partout (1.0e6)))).v);
    }
    const auto entree = [this] (int t) { return _mm_load_pd (tampon.cle[t]); };

    // Three steps fill the cascade and three more empty it.
    int t = 0;
    for (; t < std::min (3, longueur); ++t)
        c.pas<true> (entree (t), actifs (t, 0, longueur), actifs (t, 2, longueur));
    for (; t < longueur; ++t)
        _mm_store_pd (tampon.cle[t - 3], c.pas<false> (entree (t), c.sortieH, c.sortieH));
    for (; t < longueur + 3; ++t)
    {
        const auto x = c.pas<true> (t < longueur ? entree (t) : _mm_setzero_pd(), actifs (t, 0, longueur),
                                    actifs (t, 2, longueur));
        if (t >= 3)
            _mm_store_pd (tampon.cle[t - 3], x);
    }

    // The filtered key, in the place of the key samples already taken, goes to the rings'
    // form: 0 below 1e-30 in magnitude, narrowed, one array per key channel.
    j = 0;
    for (; j + 4 <= longueur; j += 4)
    {
        __m128 f[2];
        for (int moitie = 0; moitie < 2; ++moitie)
        {
            const auto x = _mm256_load_pd (tampon.cle[j + 2 * moitie]);
            const auto ax = _mm256_andnot_pd (_mm256_set1_pd (-0.0), x);
            f[moitie] = _mm256_cvtpd_ps (_mm256_and_pd (x, _mm256_cmp_pd (ax, _mm256_set1_pd (1.0e-30), _CMP_NLT_UQ)));
        }
        _mm_storeu_ps (tampon.filtre[0] + j, _mm_shuffle_ps (f[0], f[1], _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (tampon.filtre[1] + j, _mm_shuffle_ps (f[0], f[1], _MM_SHUFFLE (3, 1, 3, 1)));
    }
    for (; j < longueur; ++j)
        rangerFiltre (j, versAnneau (Paire { _mm_load_pd (tampon.cle[j]) }));

    // With one key channel, the second channel's filter states stay as they were.
    _mm256_store_pd (v[0], c.hs1);
    _mm256_store_pd (v[1], c.hs2);
    _mm256_store_pd (v[2], c.ls1);
    _mm256_store_pd (v[3], c.ls2);
    for (int k = 0; k < 2; ++k)
        for (int a = 0; a < 4; a += 2)
            for (int canal = 0; canal < nbCle; ++canal)
            {
                etats[a][canal][k] = v[a + k][canal];
                etats[a + 1][canal][k] = v[a + k][2 + canal];
            }
}

// The Peak level of each sample into tampon.niveau: the largest input over the last W, kept in
// a monotonic queue where an equal older level gives way. One sample at a time, for windows
// no longer than a slice. Returns the slice's lowest and highest levels. Both window functions
// are inlined into each slice, so that the AVX slice compiles them for AVX too.
inline __attribute__ ((always_inline)) Porte::Etendue Porte::fenetreParEchantillon (int longueur) noexcept
{
    const auto w = fenetre, capacite = capaciteFile;
    double* const valeurs = valeursFile.data();
    std::int64_t* const indices = indicesFile.data();
    auto tete = teteFile, taille = tailleFile;
    auto n = compteur;
    Etendue etendue;

    for (int j = 0; j < longueur; ++j)
    {
        const auto p = tampon.p[j];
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
        const auto niveau = valeurs[tete];
        tampon.niveau[j] = niveau;
        etendue.bas = std::min (etendue.bas, niveau);
        etendue.haut = std::max (etendue.haut, niveau);
    }

    teteFile = tete;
    tailleFile = taille;
    compteur = n;
    return etendue;
}

// The same for a window longer than the slice, without walking the queue at every sample.
// The queue holds, oldest first, the inputs greater than every later one in the window: the
// largest input of the window before the slice is the first entry still inside it, and the
// rest of the window is the slice so far. Then the queue becomes what the per-sample walk
// leaves: the oldest entries age out while no input of the slice has reached them, those
// greater than every input of the slice stay, the others give way to the slice's own inputs
// greater than every later one. The entries keep their slots, as in the walk.
inline __attribute__ ((always_inline)) Porte::Etendue Porte::fenetreParTranche (int longueur) noexcept
{
    const auto w = fenetre, capacite = capaciteFile;
    double* const valeurs = valeursFile.data();
    std::int64_t* const indices = indicesFile.data();
    const auto n0 = compteur;
    const auto suivant = [capacite] (int s) { return s + 1 == capacite ? 0 : s + 1; };

    double* const jusquIci = tampon.prefixe; // the slice's largest input up to each sample
    double courant = 0.0;                    // inputs are magnitudes: 0 is below or equal to all
#pragma GCC unroll 8
    for (int j = 0; j < longueur; ++j)
    {
        courant = std::max (courant, tampon.p[j]);
        jusquIci[j] = courant;
    }

    // Each entry stands for the window before the slice until the sample it ages out at. Over
    // the samples of one entry the levels never fall: the lowest is the first, the highest the last.
    auto entree = teteFile;
    auto reste = tailleFile;
    Etendue etendue;
    for (int j = 0; j < longueur;)
    {
        while (reste > 0 && indices[entree] + w <= n0 + j)
        {
            entree = suivant (entree);
            --reste;
        }
        const auto avant = reste > 0 ? valeurs[entree] : 0.0;
        const auto fin =
            reste > 0 ? static_cast<int> (std::min<std::int64_t> (longueur, indices[entree] + w - n0)) : longueur;
        if (j < fin)
        {
            etendue.bas = std::min (etendue.bas, std::max (avant, jusquIci[j]));
            etendue.haut = std::max (etendue.haut, std::max (avant, jusquIci[fin - 1]));
        }
        // max_pd (x, avant) is std::max (avant, x), lane by lane.
        const auto avant2 = _mm_set1_pd (avant);
        for (; j + 2 <= fin; j += 2)
            _mm_storeu_pd (tampon.niveau + j, _mm_max_pd (_mm_loadu_pd (jusquIci + j), avant2));
        if (j < fin)
        {
            tampon.niveau[j] = std::max (avant, jusquIci[j]);
            ++j;
        }
    }

    const auto dernier = n0 + longueur - 1;
    while (tailleFile > 0)
    {
        const auto sortie = indices[teteFile] + w; // the sample at which the entry would age out
        if (sortie > dernier || jusquIci[sortie - n0] >= valeurs[teteFile])
            break;
        teteFile = suivant (teteFile);
        --tailleFile;
    }

    int gardes = 0;
    for (int s = teteFile; gardes < tailleFile && valeurs[s] > courant; s = suivant (s))
        ++gardes;
    tailleFile = gardes;

    int nouvelles = 0;
    double plusTard = -1.0;
#pragma GCC unroll 8
    for (int j = longueur - 1; j >= 0; --j)
        if (tampon.p[j] > plusTard)
        {
            tampon.entrees[nouvelles++] = j;
            plusTard = tampon.p[j];
        }
    auto place = teteFile + tailleFile;
    if (place >= capacite)
        place -= capacite;
    for (int e = nouvelles - 1; e >= 0; --e)
    {
        const auto j = tampon.entrees[e];
        valeurs[place] = tampon.p[j];
        indices[place] = n0 + j;
        place = suivant (place);
    }
    tailleFile += nouvelles;
    compteur = n0 + longueur;
    return etendue;
}

namespace
{
// The smallest of n values, none of them NaN, two lanes at a time.
inline __attribute__ ((always_inline)) double plusPetit (const double* v, int n) noexcept
{
    auto m = _mm_set1_pd (std::numeric_limits<double>::infinity());
    int j = 0;
    for (; j + 2 <= n; j += 2)
        m = _mm_min_pd (m, _mm_loadu_pd (v + j));
    auto resultat = std::min (_mm_cvtsd_f64 (m), _mm_cvtsd_f64 (_mm_unpackhi_pd (m, m)));
    for (; j < n; ++j)
        resultat = std::min (resultat, v[j]);
    return resultat;
}
} // namespace

// Pass 3: the Peak window and RMS detectors, then the state machine and the two gain stages.
inline __attribute__ ((always_inline)) void Porte::deciderEtLisser (int longueur) noexcept
{
    const auto ouverture = seuilOuverture, fermeture = seuilFermeture, sol = plancher, pente = exposant;
    const auto franche = porteFranche, rms = modeRms;
    const auto cAttaque = coefAttaque, cRelache = coefRelache, cRms = coefRms;
    const auto maintienPlein = echantillonsMaintien;

    auto m = moyenneCarree;
    auto g1 = gain1, g2 = gain2;
    auto ouvertMachine = etatOuvert;
    auto maintienRestant = compteMaintien;
    // The slice's lowest and highest levels, Peak or RMS.
    auto [plusBas, plusHaut] =
        fenetre > tailleTranche ? fenetreParTranche (longueur) : fenetreParEchantillon (longueur);

    // The mean square runs in both modes, so that RMS detection starts from it. m - (m - q) c is
    // m + (q - m) c to the bit (rounding to nearest is symmetric), and reads q in the subtraction.
    const auto pasMoyenne = [cRms] (double moyenne, double carre) { return moyenne - (moyenne - carre) * cRms; };
    if (rms)
    {
        plusBas = std::numeric_limits<double>::infinity();
        plusHaut = 0.0;
#pragma GCC unroll 8
        for (int j = 0; j < longueur; ++j)
        {
            m = pasMoyenne (m, tampon.qSurK[j]);
            if (m < 1.0e-30)
                m = 0.0;
            const auto niveau = std::sqrt (m);
            tampon.niveau[j] = niveau;
            plusBas = std::min (plusBas, niveau);
            plusHaut = std::max (plusHaut, niveau);
        }
    }
    else if (m >= 1.0e-30 && cRms <= 0.5 && plusPetit (tampon.qSurK, longueur) >= 1.0e-30)
    {
        // Each step takes m part of the way toward the sample's square, and with a coefficient
        // of at most 1/2 rounding cannot take it past: m stays at or above the smaller of its
        // start and the slice's smallest square, never under 1e-30. Without the floor's test
        // one step waits on the last for a subtraction, a product and a subtraction only.
#pragma GCC unroll 8
        for (int j = 0; j < longueur; ++j)
            m = pasMoyenne (m, tampon.qSurK[j]);
    }
    else
    {
#pragma GCC unroll 8
        for (int j = 0; j < longueur; ++j)
        {
            m = pasMoyenne (m, tampon.qSurK[j]);
            if (m < 1.0e-30)
                m = 0.0;
        }
    }

    // The target both stages have settled on, if they have: then they would not move.
    auto cibleAtteinte = (g1 == g2) ? g1 : std::numeric_limits<double>::quiet_NaN();

    // The two gain stages toward this sample's target.
    const auto lisser = [&] (double cible) {
        if (cible == cibleAtteinte)
            return;
        g1 = g1 + (cible - g1) * (cible > g1 ? cAttaque : cRelache);
        if (std::fabs (cible - g1) < 1.0e-9)
            g1 = cible;
        g2 = g2 + (g1 - g2) * (g1 > g2 ? cAttaque : cRelache);
        if (std::fabs (g1 - g2) < 1.0e-9)
            g2 = g1;
        if (cible <= 0.0 && g1 < 1.0e-6 && g2 < 1.0e-6)
            g1 = g2 = 0.0;
        cibleAtteinte = (g1 == cible && g2 == g1) ? cible : std::numeric_limits<double>::quiet_NaN();
    };

    // A slice where the state machine cannot move: open with every level at or above the open
    // threshold (each reloads the hold), or closed as a hard gate with every level below it.
    // The target is the same at every sample, and once both stages have settled on it the
    // gain stays.
    gainUnite = false;
    if ((ouvertMachine && plusBas >= ouverture) || (! ouvertMachine && franche && plusHaut < ouverture))
    {
        const auto cible = ouvertMachine ? 1.0 : sol;
        if (ouvertMachine)
            maintienRestant = maintienPlein;
        const auto c1 = cible > g1 ? cAttaque : cRelache;
        // Both stages on the target means they stay: a step of 0 keeps each where it is.
        int j = 0;
        for (; j < longueur && (g1 != cible || g2 != cible); ++j)
        {
            // Toward a fixed target the first stage never passes it by more than a rounding,
            // which the 1e-9 snap takes back: its coefficient stays that of the first sample.
            g1 = g1 + (cible - g1) * c1;
            if (std::fabs (cible - g1) < 1.0e-9)
                g1 = cible;
            g2 = g2 + (g1 - g2) * (g1 > g2 ? cAttaque : cRelache);
            if (std::fabs (g1 - g2) < 1.0e-9)
                g2 = g1;
            if (cible <= 0.0 && g1 < 1.0e-6 && g2 < 1.0e-6)
                g1 = g2 = 0.0;
            tampon.gain[j] = g2;
        }
        std::fill (tampon.gain + j, tampon.gain + longueur, g2);
        std::fill_n (tampon.ouvert, longueur, ouvertMachine ? 1.0f : 0.0f);
        gainUnite = ouvertMachine && j == 0;
    }
    else
    {
        for (int j = 0; j < longueur; ++j)
        {
            const auto niveau = tampon.niveau[j];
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
            lisser (cible);

            tampon.gain[j] = g2;
            tampon.ouvert[j] = ouvertMachine ? 1.0f : 0.0f;
        }
    }

    moyenneCarree = m;
    gain1 = g1;
    gain2 = g2;
    etatOuvert = ouvertMachine;
    compteMaintien = maintienRestant;
}

// Pass 4, for one channel: the delayed input with the gate, the mix and the output gain, or
// the listened key; two samples at a time where the delay line runs on without wrapping.
// Leaves posRetard after the slice.
template<bool glisse>
inline __attribute__ ((always_inline)) void Porte::sortir (float* canal, std::vector<float>& ligne, int voie, int debut,
                                                           int longueur) noexcept
{
    const auto l = latence.load (std::memory_order_relaxed);
    float* const echantillons = canal + debut;
    float* const retard = ligne.data();
    const auto mixFixe = courants.mix, ecouteFixe = courants.ecoute, gainFixe = gainSortie;
    const auto un = Paire::partout (1.0);

    const auto deux = [&] (int j, float* ligneIci) {
        const auto mix = glisse ? Paire::charger (tampon.mix + j) : Paire::partout (mixFixe);
        const auto ecoute = glisse ? Paire::charger (tampon.ecoute + j) : Paire::partout (ecouteFixe);
        const auto gainS = glisse ? Paire::charger (tampon.gainSortie + j) : Paire::partout (gainFixe);

        const auto entree = assainir (Paire::deuxFloats (echantillons + j));
        const auto retardes = Paire::deFloats (Paire::deuxFloats (ligneIci));
        Paire::rangerDeuxFloats (ligneIci, entree);

        const auto y = (Paire::charger (tampon.gain + j) - un) * mix + un;
        auto sortie = retardes * y * gainS;
        if (glisse || ecouteFixe > 0.0)
        {
            const auto cle = Paire::deFloats (tampon.cleRetardee[j] + voie, tampon.cleRetardee[j + 1] + voie);
            const auto fondu = choisir (pasInferieur (ecoute, un), cle, sortie + (cle - sortie) * ecoute);
            sortie = choisir (inferieur (Paire::partout (0.0), ecoute), fondu, sortie);
        }
        Paire::rangerDeuxFloats (echantillons + j, sortie.enFloats());
    };

    const auto une = [&] (int j, float* ligneIci) {
        const auto mix = glisse ? tampon.mix[j] : mixFixe;
        const auto ecoute = glisse ? tampon.ecoute[j] : ecouteFixe;
        const auto gainS = glisse ? tampon.gainSortie[j] : gainFixe;

        const auto entree = assainir (_mm_load_ss (echantillons + j));
        const auto retarde = static_cast<double> (*ligneIci);
        _mm_store_ss (ligneIci, entree);

        const auto y = (tampon.gain[j] - 1.0) * mix + 1.0;
        auto sortie = retarde * y * gainS;
        if (ecoute > 0.0)
        {
            const auto cle = static_cast<double> (tampon.cleRetardee[j][voie]);
            sortie = ecoute >= 1.0 ? cle : sortie + (cle - sortie) * ecoute;
        }
        echantillons[j] = static_cast<float> (sortie);
    };

    auto pos = posRetard;
    for (int j = 0; j < longueur;)
    {
        const int suite = std::min (longueur - j, l - pos);
        const int fin = j + suite;
        for (; j + 1 < fin; j += 2, pos += 2)
            deux (j, retard + pos);
        if (j < fin)
            une (j++, retard + pos++);
        if (pos == l)
            pos = 0;
    }
    posRetard = pos;
}

// Pass 4 without a glide where the machine has AVX: four samples at a time, each lane doing
// what the one-sample code does.
__attribute__ ((target ("avx"))) void Porte::sortirAvx (float* canal, std::vector<float>& ligne, int voie, int debut,
                                                        int longueur) noexcept
{
    const auto l = latence.load (std::memory_order_relaxed);
    float* const echantillons = canal + debut;
    float* const retard = ligne.data();
    const auto mix = courants.mix, ecoute = courants.ecoute, gainS = gainSortie;
    const auto mix4 = _mm256_set1_pd (mix), ecoute4 = _mm256_set1_pd (ecoute), gainS4 = _mm256_set1_pd (gainS);
    const auto un = _mm256_set1_pd (1.0);

    // A gain of exactly 1 everywhere, an output gain of 1 and no listening: whatever the mix,
    // each output is its delayed input, widened and narrowed back.
    const bool direct = gainUnite && gainS == 1.0 && ecoute == 0.0;

    auto pos = posRetard;
    for (int j = 0; j < longueur;)
    {
        const int fin = j + std::min (longueur - j, l - pos);
        for (; direct && j + 4 <= fin; j += 4, pos += 4)
        {
            const auto entree = assainir (_mm_loadu_ps (echantillons + j));
            _mm_storeu_ps (echantillons + j, _mm_loadu_ps (retard + pos));
            _mm_storeu_ps (retard + pos, entree);
        }
        // Without listening: the gate, the mix and the output gain.
        for (; ecoute == 0.0 && j + 4 <= fin; j += 4, pos += 4)
        {
            const auto entree = assainir (_mm_loadu_ps (echantillons + j));
            const auto retardes = _mm256_cvtps_pd (_mm_loadu_ps (retard + pos));
            _mm_storeu_ps (retard + pos, entree);
            const auto y =
                _mm256_add_pd (_mm256_mul_pd (_mm256_sub_pd (_mm256_loadu_pd (tampon.gain + j), un), mix4), un);
            _mm_storeu_ps (echantillons + j, _mm256_cvtpd_ps (_mm256_mul_pd (_mm256_mul_pd (retardes, y), gainS4)));
        }
        for (; j + 4 <= fin; j += 4, pos += 4)
        {
            const auto entree = assainir (_mm_loadu_ps (echantillons + j));
            const auto retardes = _mm256_cvtps_pd (_mm_loadu_ps (retard + pos));
            _mm_storeu_ps (retard + pos, entree);

            __m256d cle = un;
            if (ecoute > 0.0)
            {
                const auto a = _mm_loadu_ps (tampon.cleRetardee[j]), b = _mm_loadu_ps (tampon.cleRetardee[j + 2]);
                cle = _mm256_cvtps_pd (voie == 0 ? _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0))
                                                 : _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
            }
            __m256d sortie;
            if (ecoute >= 1.0)
            {
                sortie = cle;
            }
            else
            {
                const auto y =
                    _mm256_add_pd (_mm256_mul_pd (_mm256_sub_pd (_mm256_loadu_pd (tampon.gain + j), un), mix4), un);
                sortie = _mm256_mul_pd (_mm256_mul_pd (retardes, y), gainS4);
                if (ecoute > 0.0)
                    sortie = _mm256_add_pd (sortie, _mm256_mul_pd (_mm256_sub_pd (cle, sortie), ecoute4));
            }
            _mm_storeu_ps (echantillons + j, _mm256_cvtpd_ps (sortie));
        }
        for (; j < fin; ++j, ++pos)
        {
            const auto entree = assainir (_mm_load_ss (echantillons + j));
            const auto retarde = static_cast<double> (retard[pos]);
            _mm_store_ss (retard + pos, entree);

            auto sortie = retarde * ((tampon.gain[j] - 1.0) * mix + 1.0) * gainS;
            if (ecoute > 0.0)
            {
                const auto cle = static_cast<double> (tampon.cleRetardee[j][voie]);
                sortie = ecoute >= 1.0 ? cle : sortie + (cle - sortie) * ecoute;
            }
            echantillons[j] = static_cast<float> (sortie);
        }
        if (pos == l)
            pos = 0;
    }
    posRetard = pos;
}
