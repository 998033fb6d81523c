#pragma once

#include "processor/Porte.h"

#include <cmath>
#include <vector>

/** Signals and a runner for the gate engine's tests. */
namespace banc
{
using Signal = std::vector<float>;

inline Signal silence (int n) { return Signal (static_cast<size_t> (n), 0.0f); }

inline Signal sinus (int n, double frequence, double amplitude, int debut = 0, double taux = 48000.0)
{
    Signal s (static_cast<size_t> (n), 0.0f);
    for (int i = debut; i < n; ++i)
        s[(size_t) i] = (float) (amplitude * std::sin (2.0 * 3.14159265358979323846 * frequence * (i - debut) / taux));
    return s;
}

/** A constant level from debut to fin (exclusive), silence elsewhere. */
inline Signal palier (int n, float niveau, int debut, int fin)
{
    Signal s (static_cast<size_t> (n), 0.0f);
    for (int i = debut; i < fin && i < n; ++i)
        s[(size_t) i] = niveau;
    return s;
}

/** Deterministic noise in [-amplitude, amplitude]. */
inline Signal bruit (int n, float amplitude, unsigned graine = 1)
{
    Signal s (static_cast<size_t> (n));
    auto etat = graine;
    for (auto& v : s)
    {
        etat = etat * 1664525u + 1013904223u;
        v = amplitude * ((float) (etat >> 8) / 8388608.0f - 1.0f);
    }
    return s;
}

struct Resultat
{
    std::vector<Signal> sorties;
    Signal gain, cle, ouvert, detecteur;

    /** First sample index from `depuis` on where the predicate holds, or -1. */
    template<typename Predicat>
    int premier (const Signal& s, Predicat predicat, int depuis = 0) const
    {
        for (int i = depuis; i < (int) s.size(); ++i)
            if (predicat (s[(size_t) i]))
                return i;
        return -1;
    }
};

/** Runs the engine over whole signals in calls of `bloc` samples, with every per-sample output.
    The main channels are processed in place (copies of `entrees`). */
inline Resultat executer (Porte& porte, std::vector<Signal> entrees, const Reglages& reglages,
                          std::vector<Signal> cles = {}, int bloc = 512)
{
    const int n = (int) entrees[0].size();
    Resultat r;
    r.gain.resize ((size_t) n);
    r.cle.resize ((size_t) n);
    r.ouvert.resize ((size_t) n);
    r.detecteur.resize ((size_t) n);

    for (int debut = 0; debut < n; debut += bloc)
    {
        const int longueur = std::min (bloc, n - debut);
        float* canaux[2] {};
        for (size_t i = 0; i < entrees.size() && i < 2; ++i)
            canaux[i] = entrees[i].data() + debut;
        const float* canauxCle[2] {};
        for (size_t j = 0; j < cles.size() && j < 2; ++j)
            canauxCle[j] = cles[j].data() + debut;

        const Porte::Releves releves { r.gain.data() + debut, r.cle.data() + debut, r.ouvert.data() + debut,
                                       r.detecteur.data() + debut };
        porte.traiter (canaux, (int) entrees.size(), longueur, reglages, cles.empty() ? nullptr : canauxCle,
                       (int) cles.size(), &releves);
    }

    r.sorties = std::move (entrees);
    return r;
}

/** Settings for tests that want an engine that opens on anything audible and stays open. */
inline Reglages toujoursOuvert()
{
    Reglages r;
    r.seuil = -80.0f;
    r.maintien = 500.0f;
    return r;
}
} // namespace banc
