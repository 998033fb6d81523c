/*
 * Turns a short capture of a track into an Analyse. It first settles the instrument kind: imposed
 * by the options, read from the track name, or guessed from the sound when the name says nothing.
 * That kind fixes the high-pass and low-pass corners used to measure the per-frame levels. From
 * those levels, and from the quiet-level histogram when one is given, it takes a background and a
 * useful level as weighted quantiles, and the drum rule may rework them for drum kinds. It then
 * either returns a refusal in erreur or hands the analysis to proposerReglages.
 */
#include "AnalysePiste.h"
#include "NiveauxPiste.h"
#include "ReglagesProposes.h"

#include "editor/TexteUtf8.h"

#include <algorithm>
#include <functional>

bool estBatterie (Instrument i) noexcept
{
    return i == Instrument::batterie || i == Instrument::kick || i == Instrument::caisseClaire
           || i == Instrument::charley || i == Instrument::toms;
}

double hpfDe (Instrument i) noexcept
{
    switch (i)
    {
        case Instrument::voix: return 100.0;
        case Instrument::batterie: return 40.0;
        case Instrument::kick: return 30.0;
        case Instrument::caisseClaire: return 150.0;
        case Instrument::charley: return 2000.0;
        case Instrument::basse: return 20.0;
        case Instrument::toms: return 70.0;
        case Instrument::instrument:
        default: return 60.0;
    }
}

// Only the kick gets a low corner of 150 Hz; every other kind is left open up to 20000 Hz.
double lpfDe (Instrument i) noexcept { return i == Instrument::kick ? 150.0 : 20000.0; }

void appliquerRegleBatterie (const std::vector<double>& niveaux, double& bruit, double& utile)
{
    std::vector<double> v;
    for (const auto p : trouverPics (niveaux, 6.0))
        v.push_back (niveaux[(size_t) p]);
    std::sort (v.begin(), v.end(), std::greater<>());
    v.push_back (bruit);

    double meilleur = -1.0;
    // The peaks are sorted loudest first with the background appended last, so each adjacent pair
    // is one step down. Worked case: peaks -10, -12 and -30 with a background of -50 give drops of
    // 2, 18 and 20. All three upper sides are within 24 dB of -10, so utile becomes -30 and bruit
    // -50. With no peaks the loop never runs and both levels stay as they were.
    for (size_t i = 0; i + 1 < v.size(); ++i)
        if (v[i] >= v[0] - 24.0 && v[i] - v[i + 1] > meilleur) // the loudest of equal drops wins
        {
            utile = v[i];
            bruit = v[i + 1];
            meilleur = v[i] - v[i + 1];
        }
}

std::pair<Instrument, bool> instrumentDepuisCategorie (CategoriePiste categorie) noexcept
{
    using C = CategoriePiste;
    switch (categorie)
    {
        case C::kick: return { Instrument::kick, true };
        case C::caisse: return { Instrument::caisseClaire, true };
        case C::charley: return { Instrument::charley, true };
        case C::basse:
        case C::sub: return { Instrument::basse, true };
        case C::voix:
        case C::choeurs: return { Instrument::voix, true };
        case C::lead:
        case C::accords:
        case C::effets: return { Instrument::instrument, true };
        case C::batterie: return { Instrument::batterie, true };
        case C::autre:
        case C::bus:
        default: return { Instrument::voix, false };
    }
}

namespace
{
using brivane::theme::texteUtf8;

juce::String refus (const Analyse& a)
{
    const auto prefixe = texteUtf8 ("pas de bruit à couper sur cette piste : ");
    if (a.bruit < -140.0)
        return prefixe + texteUtf8 ("ses silences sont déjà parfaitement muets");
    if (a.bruit < -72.0)
        return prefixe + texteUtf8 ("son fond est déjà presque inaudible (") + texteDb (a.bruit) + ")";
    // Drums need only 12 dB between background and useful level, other kinds 15. For example, a
    // voice with bruit -60 and utile -50 has a 10 dB gap and is refused. An empty string means no
    // refusal.
    if (a.utile - a.bruit < (estBatterie (a.instrument) ? 12.0 : 15.0))
        return prefixe + texteUtf8 ("pas d'écart net entre le fond (") + texteDb (a.bruit) + ") et le son ("
               + texteDb (a.utile) + ")";
    return {};
}
} // namespace

Analyse analyserPiste (const juce::AudioBuffer<float>& capture, double frequence, const juce::String& nomPiste,
                       const TramesSilences* silences, const OptionsAnalyse* options)
{
    Analyse a;

    if (options != nullptr && options->instrumentImpose)
    {
        a.instrument = options->instrument;
        a.instrumentConnu = true;
    }
    else
    {
        const auto [instrument, reconnu] = instrumentDepuisCategorie (classerPiste (nomPiste.toStdString()));
        a.instrument = instrument;
        a.instrumentConnu = reconnu;
        // Only a name with no recognised category falls back on the sound, measured over the full
        // 20 Hz to 20 kHz band.
        if (! reconnu && estBatterieAuSon (niveauxTrames (capture, frequence, 20.0, 20000.0)))
            a.instrument = Instrument::batterie;
    }

    a.reglages.hpf = (float) hpfDe (a.instrument);
    a.reglages.lpf = (float) lpfDe (a.instrument);

    const auto niveaux = niveauxTrames (capture, frequence, hpfDe (a.instrument), lpfDe (a.instrument));
    if (niveaux.size() < 50)
    {
        a.erreur = texteUtf8 ("je n'ai pas assez entendu : relance la lecture");
        return a;
    }

    // The capture kept only the blocks with sound; the histogram adds the silences, in frames too.
    std::vector<std::pair<double, double>> fond, utile;
    for (const auto n : niveaux)
    {
        fond.emplace_back (n, 1.0);
        utile.emplace_back (n, 1.0);
    }
    if (silences != nullptr)
        for (int b = 0; b < (int) silences->size(); ++b)
            if ((*silences)[(size_t) b] > 0.0)
                fond.emplace_back (b == 0 ? -200.0 : b - 141.5, (*silences)[(size_t) b]);
    a.bruit = quantilePondere (std::move (fond), 0.1);
    a.utile = quantilePondere (std::move (utile), 0.9);

    if (estBatterie (a.instrument))
        appliquerRegleBatterie (niveaux, a.bruit, a.utile);

    // On a refusal proposerReglages is skipped, so reglages keeps only the filter corners set
    // above.
    a.erreur = refus (a);
    if (a.erreur.isNotEmpty())
        return a;

    proposerReglages (a, capture, frequence, niveaux, options);
    return a;
}
