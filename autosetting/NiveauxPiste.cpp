/*
 * Measures a capture's key level per 10 ms frame and derives figures from those levels.
 * niveauxTrames runs the capture through passerPorte in key-listen mode, keeps each frame's
 * absolute peak over the first two channels and converts it to dB. trouverPics and
 * estBatterieAuSon read that level vector to find sharp onsets and to decide whether they die away
 * like drum hits. quantilePondere picks a weighted level percentile, and texteDb formats a level
 * for display.
 */
#include "NiveauxPiste.h"

#include "PassagePorte.h"

#include "editor/TexteUtf8.h"

#include <algorithm>
#include <cmath>

// At 48 kHz this gives lround (480) = 480 samples; at rates under 50 Hz the product rounds to 0
// and the max keeps the frame at 1 sample.
int longueurTrame (double frequence) noexcept { return (int) std::max (1L, std::lround (frequence * 0.01)); }

std::vector<double> niveauxTrames (const juce::AudioBuffer<float>& capture, double frequence, double hpf, double lpf)
{
    const int n = capture.getNumSamples();
    // The negated comparison also rejects a NaN rate.
    if (n <= 0 || capture.getNumChannels() <= 0 || ! (frequence > 0.0) || ! std::isfinite (frequence))
        return {};

    const int canaux = std::min (capture.getNumChannels(), 2);
    const int trame = longueurTrame (frequence);

    // In key-listen mode the engine gives the filtered key: the gate settings do not matter.
    Reglages reglages;
    reglages.hpf = (float) hpf;
    reglages.lpf = (float) lpf;
    reglages.ecoute = true;

    // Frame by frame within each chunk; the outputs are never NaN, so the order in which a
    // frame's peak is found does not matter.
    std::vector<float> cretes ((size_t) ((n + trame - 1) / trame), 0.0f);
    passerPorte (capture, frequence, reglages, false,
                 [&] (int k, const juce::AudioBuffer<float>& sortie, const float*, int j, int nombre) {
                     for (int i = 0; i < nombre;)
                     {
                         // Each pass of this loop covers samples i … fin - 1, which all lie in one
                         // frame. f is the frame of capture sample k + i, and fin stops at that
                         // frame's end or the chunk's end. With trame 480, k 4096 and i 0: f = 8
                         // and fin = min (nombre, 4320 - 4096) = 224.
                         const int f = (k + i) / trame;
                         const int fin = std::min (nombre, (f + 1) * trame - k);
                         // The running peak is read back from the vector because a frame can
                         // straddle two chunks.
                         auto crete = cretes[(size_t) f];
                         for (int c = 0; c < canaux; ++c)
                         {
                             const float* s = sortie.getReadPointer (c) + j;
                             for (int t = i; t < fin; ++t)
                                 crete = std::max (crete, std::fabs (s[t]));
                         }
                         cretes[(size_t) f] = crete;
                         i = fin;
                     }
                 });

    std::vector<double> niveaux (cretes.size());
    for (size_t i = 0; i < cretes.size(); ++i)
        niveaux[i] = cretes[i] > 1.0e-10f ? 20.0 * std::log10 ((double) cretes[i]) : -200.0;
    return niveaux;
}

double quantilePondere (std::vector<std::pair<double, double>> paires, double q)
{
    if (paires.empty())
        return -200.0;

    // Sorting the pairs orders them by level, with ties ordered by weight.
    std::sort (paires.begin(), paires.end());
    double total = 0.0;
    for (const auto& p : paires)
        total += p.second;

    double cumul = 0.0;
    for (const auto& [niveau, poids] : paires)
    {
        cumul += poids;
        // Levels -40, -30 and -20 with weights 1, 1 and 2 at q 0.5 give a total of 4; cumul
        // reaches 2 at -30, so -30 is returned.
        if (cumul >= q * total)
            return niveau;
    }
    // Reached only when cumul never reaches q × total, for example with q above 1.
    return paires.back().first;
}

std::vector<int> trouverPics (const std::vector<double>& niveaux, double montee)
{
    std::vector<int> pics;
    const int taille = (int) niveaux.size();
    // The loop starts at 3 so that the three frames the rise test reads exist.
    for (int i = 3; i < taille; ++i)
    {
        const auto v = niveaux[(size_t) i];
        if (v < -70.0)
            continue;

        bool plusFort = true;
        // The window spans up to 5 frames on either side, clipped at the ends. An equal earlier
        // frame disqualifies i, so on a flat plateau only its first frame can qualify.
        for (int w = std::max (0, i - 5); w <= std::min (i + 5, taille - 1) && plusFort; ++w)
            if (w != i && (niveaux[(size_t) w] > v || (w < i && niveaux[(size_t) w] == v)))
                plusFort = false;

        const auto avant = std::min ({ niveaux[(size_t) i - 1], niveaux[(size_t) i - 2], niveaux[(size_t) i - 3] });
        if (plusFort && v - avant >= montee)
            pics.push_back (i);
    }
    return pics;
}

bool estBatterieAuSon (const std::vector<double>& niveaux)
{
    const auto pics = trouverPics (niveaux, 10.0);
    if (pics.empty())
        return false;

    double plusFort = -200.0;
    for (const auto p : pics)
        plusFort = std::max (plusFort, niveaux[(size_t) p]);

    // Only peaks within 20 dB of the loudest count, and only those with a frame 10 later (100 ms)
    // to compare against.
    int n = 0, rapides = 0;
    for (const auto p : pics)
        if (niveaux[(size_t) p] >= plusFort - 20.0 && p + 10 < (int) niveaux.size())
        {
            ++n;
            if (niveaux[(size_t) p + 10] <= niveaux[(size_t) p] - 12.0)
                ++rapides;
        }
    // At least 3 counted peaks are needed, at least 60 % of them fast: 5 counted peaks need 3 fast
    // ones.
    return n >= 3 && 5 * rapides >= 3 * n;
}

juce::String texteDb (double db)
{
    // Rounds to the nearest 0.5 dB: -12.3 becomes -12.5 and is shown as "12,5" after the minus
    // sign.
    const auto y = std::round (2.0 * db) * 0.5;
    const bool demi = std::fabs (y - std::round (y)) > 0.01;
    const auto nombre = demi ? juce::String (std::fabs (y), 1).replaceCharacter ('.', ',')
                             : juce::String ((long long) std::llround (std::fabs (y)));
    // The sign is tested on the rounded value, so -0.2 rounds to zero and is shown as "0 dB"
    // without a minus.
    return (y < -0.01 ? brivane::theme::texteUtf8 (brivane::theme::moins) : juce::String()) + nombre + " dB";
}
