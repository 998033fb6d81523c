/*
 * Derives a full set of gate settings from an analysis. proposerReglages picks kind-dependent
 * timings, a range and a starting threshold from the background and useful levels. It then hands
 * chercherSeuil a closure that writes each trial threshold, and for non-drum kinds a matching
 * ratio, into the analysis's settings. The closure scores each trial with evaluerReglages, which
 * runs the engine over the capture and measures how often background frames open the gate and how
 * often useful frames are turned down. Because the closure changes a.reglages, the settings are
 * set again at the end to the threshold the search settled on.
 */
#include "ReglagesProposes.h"
#include "NiveauxPiste.h"

#include "PassagePorte.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
double auDemiDb (double x) { return std::round (2.0 * x) * 0.5; }

// A value below the lower bound gives the bound, otherwise the smaller of the upper bound and it.
double borner (double x, double bas, double haut) { return x < bas ? bas : std::min (haut, x); }

} // namespace

double relacheDesCoups (const std::vector<double>& niveaux, double utile, double fermeture)
{
    std::vector<int> declins;
    // Only peaks with a 6 dB rise, and at most 0.5 dB below the useful level, count as hits.
    for (const auto p : trouverPics (niveaux, 6.0))
        if (niveaux[(size_t) p] >= utile - 0.5)
        {
            int i = p;
            // Walks forward until a frame falls under the closing level or the last frame is
            // reached; each step is one 10 ms frame.
            while (i + 1 < (int) niveaux.size() && niveaux[(size_t) i] >= fermeture)
                ++i;
            declins.push_back ((i - p) * 10);
        }
    std::sort (declins.begin(), declins.end());
    // With an even count this takes the upper of the two middle values.
    const double mediane = declins.empty() ? 100.0 : declins[declins.size() / 2];
    // Half the median, rounded to 5 ms: a 130 ms median gives 65 ms, while a 50 ms median gives 25
    // ms, which is raised to 40.
    return borner (5.0 * std::round (mediane * 0.5 / 5.0), 40.0, 150.0);
}

double relacheSoutenue (double ecart) noexcept
{
    // The gap is clamped to 25..45 dB; a 35 dB gap gives (10 × 5 + 150) / 10 = 20, so 200 ms.
    return 10.0 * std::round (((45.0 - juce::jlimit (25.0, 45.0, ecart)) * 5.0 + 150.0) / 10.0);
}

double plageVoix (double ecart, double profondeurMin, double profondeurMax) noexcept
{
    // The depth is 12 dB at a 45 dB gap and grows by 0.4 dB for each dB less. A 30 dB gap gives 6
    // + 12 = 18, inside 12..20, so the range is -18.
    return -auDemiDb (borner ((45.0 - ecart) * 0.4 + 12.0, profondeurMin, profondeurMax));
}

RechercheSeuil chercherSeuil (double j, double bruit, double utile, double h,
                              const std::function<std::pair<double, double> (double)>& essayer)
{
    RechercheSeuil r;
    bool monte = false;
    while (r.essais < 8)
    {
        const auto k = auDemiDb (j);
        std::tie (r.ouvertBruit, r.coupeUtile) = essayer (k);
        ++r.essais;

        // The threshold is raised while the background opens the gate on more than 5 % of its
        // samples and the next step stays at or under utile - 6.
        if (r.ouvertBruit > 0.05 && k + 2.0 <= utile - 6.0)
        {
            j = k + 2.0;
            monte = true;
            continue;
        }
        j = k;
        // Once a raise has happened the search never lowers again. Otherwise it stops when no more
        // than 2 % of the useful sound is cut, or when lowering would go under bruit + h + 2.
        if (monte || ! (r.coupeUtile > 0.02) || k - 2.0 < bruit + h + 2.0)
            break;
        j = k - 2.0;
    }
    r.seuil = auDemiDb (j); // after 8 runs the last step stands, unmeasured
    return r;
}

double proposerRatio (double seuil, double bruit, double plage) noexcept
{
    // The denominator is floored at 3 dB for thresholds close to the background. With seuil -40,
    // bruit -50 and plage -20: 23 / 10 + 1 = 3.3, inside 2..4, so 3.3.
    const auto x = (std::fabs (plage) + 3.0) / std::max (seuil - bruit, 3.0) + 1.0;
    return std::round (borner (x, 2.0, 4.0) / 0.1) * 0.1;
}

std::pair<double, double> evaluerReglages (const juce::AudioBuffer<float>& capture, double frequence,
                                           const Reglages& candidat, const std::vector<double>& niveaux, double bruit,
                                           double utile)
{
    const int n = capture.getNumSamples();
    const int trame = longueurTrame (frequence);
    const int nbTrames = (int) niveaux.size();
    if (n <= 0 || capture.getNumChannels() <= 0)
        return { 0.0, 0.0 };

    // Per frame: 1 for a background frame (quiet, and near the background for the 400 ms
    // before and the frame after), 2 for a useful one; both may hold.
    std::vector<std::uint8_t> genres ((size_t) nbTrames, 0);
    for (int i = 0; i < nbTrames; ++i)
    {
        // A frame is background if it is within 3 dB of the background, and every frame from 40
        // before (400 ms) to the next one is within 6 dB.
        bool calme = niveaux[(size_t) i] <= bruit + 3.0;
        for (int w = std::max (0, i - 40); calme && w <= std::min (i + 1, nbTrames - 1); ++w)
            calme = niveaux[(size_t) w] <= bruit + 6.0;
        genres[(size_t) i] = (std::uint8_t) ((calme ? 1 : 0) | (niveaux[(size_t) i] >= utile - 6.0 ? 2 : 0));
    }

    // Frame by frame within each chunk, from 300 ms on.
    const int saut = (int) (0.3 * frequence);
    long echantillonsFond = 0, fondOuvert = 0, echantillonsUtiles = 0, utilesCoupes = 0;
    passerPorte (capture, frequence, candidat, true,
                 [&] (int k, const juce::AudioBuffer<float>&, const float* gains, int j, int nombre) {
                     // Starts past any samples before the skip point in this chunk; a chunk lying
                     // wholly before it is skipped because the start is capped at nombre.
                     for (int i = std::max (0, std::min (nombre, saut - k)); i < nombre;)
                     {
                         const int f = (k + i) / trame;
                         const int fin = std::min (nombre, (f + 1) * trame - k);
                         // Samples in frames past the end of the level vector count as neither
                         // kind.
                         const auto genre = f < nbTrames ? genres[(size_t) f] : 0;
                         const float* g = gains + j;
                         if ((genre & 1) != 0)
                         {
                             echantillonsFond += fin - i;
                             for (int t = i; t < fin; ++t)
                                 fondOuvert += g[t] > 0.5f ? 1 : 0;
                         }
                         if ((genre & 2) != 0)
                         {
                             echantillonsUtiles += fin - i;
                             for (int t = i; t < fin; ++t)
                                 utilesCoupes += g[t] < 0.9f ? 1 : 0;
                         }
                         i = fin;
                     }
                 });

    return { echantillonsFond > 0 ? (double) fondOuvert / (double) echantillonsFond : 0.0,
             echantillonsUtiles > 0 ? (double) utilesCoupes / (double) echantillonsUtiles : 0.0 };
}

void proposerReglages (Analyse& a, const juce::AudioBuffer<float>& capture, double frequence,
                       const std::vector<double>& niveaux, const OptionsAnalyse* options)
{
    const bool batterie = estBatterie (a.instrument);
    // The hysteresis is 6 dB for drums and 4 dB otherwise; it also sets the search's lower limit.
    const double h = batterie ? 6.0 : 4.0;
    const double ecart = a.utile - a.bruit;
    auto& r = a.reglages;

    r.hysteresis = (float) h;
    r.detection = 0;
    r.ecoute = false;
    r.externe = false;
    r.mix = 100.0f;
    r.sortie = 0.0f;

    double depart = 0.0, plage = 0.0;
    if (batterie)
    {
        // With bruit -60 and utile -20 (a gap of 40): max (14, 10) = 14 gives -46, and min (-26,
        // -46) keeps -46.
        depart = std::min (a.utile - 6.0, a.bruit + std::max (0.35 * ecart, h + 4.0));
        plage = a.instrument == Instrument::charley ? -30.0 : -40.0;
        r.ratio = extremite::ratioPorteFranche;
        r.attaque = 0.5f;
        r.anticipation = 2.0f;
        r.maintien = 15.0f;
        // The closing level passed in is the starting threshold less the hysteresis.
        r.relache = (float) relacheDesCoups (niveaux, a.utile, depart - h);
    }
    else
    {
        // With the same levels: max (12, 10) = 12 gives -48, and min (-32, -48) keeps -48.
        depart = std::min (a.utile - 12.0, a.bruit + std::max (0.3 * ecart, h + 6.0));
        // Without options the voice depth is bounded to 12..20 dB.
        plage = a.instrument == Instrument::voix ? plageVoix (ecart, options != nullptr ? options->profondeurMin : 12.0,
                                                              options != nullptr ? options->profondeurMax : 20.0)
                                                 : -20.0;
        r.attaque = 2.0f;
        r.anticipation = 3.0f;
        r.maintien = 40.0f;
        r.relache = (float) relacheSoutenue (ecart);
    }
    r.plage = (float) plage;

    // Each trial writes its threshold into a.reglages itself, so the settings scored are the ones
    // being proposed.
    const auto essayer = [&] (double seuil) {
        r.seuil = (float) seuil;
        if (! batterie)
            r.ratio = (float) proposerRatio (seuil, a.bruit, plage);
        return evaluerReglages (capture, frequence, r, niveaux, a.bruit, a.utile);
    };
    const auto recherche = chercherSeuil (depart, a.bruit, a.utile, h, essayer);

    a.seuil = recherche.seuil;
    a.ouvertBruit = recherche.ouvertBruit;
    a.coupeUtile = recherche.coupeUtile;
    // After the search, r.seuil may still hold the last value tried, so it and the ratio are set
    // again from the chosen threshold.
    r.seuil = (float) a.seuil;
    if (! batterie)
        r.ratio = (float) proposerRatio (a.seuil, a.bruit, plage);
}
