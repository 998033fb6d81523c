/*
 * Turns an analysis into its answers. creerResultat builds the parameter values and a French
 * summary line, or carries the analysis's error alone. nomInstrument gives display names, and
 * instrumentDepuisRole maps a request's role word to a kind. mesurerPourChef chains these for the
 * leader's request: it runs analyserPiste with the imposed kind and a 15 dB depth cap, then packs
 * the measurements, the settings and the summary into an object built by creerObjet.
 */
#include "ResultatAnalyse.h"
#include "NiveauxPiste.h"

#include "editor/TexteUtf8.h"
#include "network/Messages.h"
#include "network/Protocole.h"

using brivane::theme::texteUtf8;
namespace champs = brivane::reseau::champs;

juce::String nomInstrument (Instrument instrument)
{
    switch (instrument)
    {
        case Instrument::voix: return "Voix";
        case Instrument::batterie: return "Batterie";
        case Instrument::kick: return "Kick";
        case Instrument::caisseClaire: return "Caisse claire";
        case Instrument::charley: return "Charley";
        case Instrument::basse: return "Basse";
        case Instrument::toms: return "Toms";
        // The generic kind and any unlisted value share the same name.
        case Instrument::instrument:
        default: return "Instrument";
    }
}

std::pair<Instrument, bool> instrumentDepuisRole (const juce::String& role)
{
    // Several words share a kind: "choeurs" gives voice, "sub" gives bass, and "lead", "accords"
    // and "effets" give the generic instrument.
    static const std::pair<const char*, Instrument> roles[] = {
        { "voix", Instrument::voix },           { "choeurs", Instrument::voix },
        { "caisse", Instrument::caisseClaire }, { "tom", Instrument::toms },
        { "kick", Instrument::kick },           { "charley", Instrument::charley },
        { "batterie", Instrument::batterie },   { "basse", Instrument::basse },
        { "sub", Instrument::basse },           { "instrument", Instrument::instrument },
        { "lead", Instrument::instrument },     { "accords", Instrument::instrument },
        { "effets", Instrument::instrument },
    };
    // Matching is case-insensitive but whole-word, so "Voix 2" matches nothing.
    const auto mot = role.toLowerCase();
    for (const auto& [nom, instrument] : roles)
        if (mot == nom)
            return { instrument, true };
    // With no match the kind is voice, flagged false so the analysis does not treat it as imposed.
    return { Instrument::voix, false };
}

brivane::autoreglage::Resultat creerResultat (const Analyse& a)
{
    brivane::autoreglage::Resultat resultat;
    // On error, valeurs and message stay empty.
    if (a.erreur.isNotEmpty())
    {
        resultat.erreur = a.erreur;
        return resultat;
    }

    const auto& r = a.reglages;
    // One value per parameter, in fichesParametres order, since values are applied in order.
    for (std::size_t i = 0; i < fichesParametres.size(); ++i)
    {
        // Applying an automatic setting always ends key listen and the external key, at full
        // mix and 0 dB: those take their defaults.
        using namespace rangParametre;
        const bool propose = i != ecoute && i != externe && i != mix && i != sortie;
        resultat.valeurs.emplace_back (fichesParametres[i].id,
                                       propose ? valeurReglage (r, i) : fichesParametres[i].defaut);
    }

    const bool batterie = estBatterie (a.instrument);
    auto ligne = nomInstrument (a.instrument);
    // Marks a kind that was found from the sound rather than given.
    if (! a.instrumentConnu)
        ligne << texteUtf8 (" (d'après le son)");
    // Drums read as spill and hits; others read as background and voice or sound. A typical line
    // is "Voix : fond −60 dB, chant −20 dB → Threshold −46 dB, Range −18 dB, Release 200 ms".
    ligne << " : " << (batterie ? "repisse " : "fond ") << texteDb (a.bruit) << ", "
          << (batterie                           ? "coups "
              : a.instrument == Instrument::voix ? "chant "
                                                 : "son ")
          << texteDb (a.utile) << texteUtf8 (" \u2192 Threshold ") << texteDb (a.seuil) << ", Range "
          << texteDb (r.plage);
    // The ratio is shown only for an expander, with a decimal comma, such as "(1:3,3)".
    if (! estPorteFranche (r.ratio))
        ligne << " (1:" << juce::String (r.ratio, 1).replaceCharacter ('.', ',') << ")";
    ligne << ", Release " << juce::String (juce::roundToInt (r.relache)) << " ms";
    resultat.message = ligne;
    return resultat;
}

juce::var mesurerPourChef (const juce::AudioBuffer<float>& capture, double frequence, const juce::String& nomPiste,
                           const juce::var& requete, const TramesSilences& silences)
{
    OptionsAnalyse options;
    options.profondeurMax = 15.0; // the leader's voice ranges stay between -12 and -15 dB
    const auto [instrument, impose] = instrumentDepuisRole (requete[champs::instrument].toString());
    options.instrumentImpose = impose;
    options.instrument = instrument;

    const auto analyse = analyserPiste (capture, frequence, nomPiste, &silences, &options);
    const auto resultat = creerResultat (analyse);
    // A refusal carries only the error field.
    if (resultat.erreur.isNotEmpty())
        return brivane::reseau::creerObjet ({ { champs::erreur, resultat.erreur } });

    std::vector<std::pair<const char*, juce::var>> reglages;
    // The pointers from toRawUTF8 belong to strings in resultat, which lives until after the
    // creerObjet call below.
    for (const auto& [id, valeur] : resultat.valeurs)
        reglages.emplace_back (id.toRawUTF8(), (double) valeur);

    return brivane::reseau::creerObjet ({
        { champs::instrument, nomInstrument (analyse.instrument) },
        { champs::batterie, estBatterie (analyse.instrument) },
        { champs::bruit, analyse.bruit },
        { champs::utile, analyse.utile },
        { champs::seuil, analyse.seuil },
        { champs::ouvertBruit, analyse.ouvertBruit },
        { champs::coupeUtile, analyse.coupeUtile },
        { champs::reglages, brivane::reseau::creerObjet (reglages) },
        { champs::resume, resultat.message },
    });
}
