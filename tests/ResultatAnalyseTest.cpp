/*
 * Checks how an analysis becomes proposed settings and a one-line summary, how instrument kinds
 * and role words map, and what the leader is sent back. voixType builds one fully filled voice
 * analysis, and each test copies and alters it before passing it to creerResultat. That call
 * yields either only the refusal reason, or fifteen id/value pairs plus a message. mesurerPourChef
 * runs on synthetic captures, and its reply is compared field by field with analyserPiste followed
 * by creerResultat, using the role's instrument imposed.
 */
#include "autosetting/ResultatAnalyse.h"
#include "autosetting/ReglagesProposes.h"
#include "support/CapturesSynthetiques.h"

#include <gtest/gtest.h>

namespace
{
// The expected lines hold a U+2212 minus, an arrow and accented letters, so they must be read as
// UTF-8 to equal the juce::String that creerResultat builds.
juce::String utf8 (const char* t) { return juce::String::fromUTF8 (t); }

// Every setting gets its own value, so a swapped position in the output list shows. The noise
// (-62) lies below the useful level (-30), with the threshold between them.
Analyse voixType()
{
    Analyse a;
    a.instrument = Instrument::voix;
    a.instrumentConnu = true;
    a.bruit = -62.0;
    a.utile = -30.0;
    a.seuil = -52.0;
    a.reglages.seuil = -52.0f;
    a.reglages.plage = -17.0f;
    a.reglages.ratio = 3.0f;
    a.reglages.relache = 220.0f;
    a.reglages.attaque = 2.0f;
    a.reglages.maintien = 40.0f;
    a.reglages.hysteresis = 4.0f;
    a.reglages.anticipation = 3.0f;
    a.reglages.detection = 1;
    a.reglages.hpf = 100.0f;
    a.reglages.lpf = 18000.0f;
    a.reglages.ecoute = true; // these four are never applied as such
    a.reglages.externe = true;
    a.reglages.mix = 40.0f;
    a.reglages.sortie = -6.0f;
    return a;
}
} // namespace

// The settings stay filled, yet a set erreur must empty both the values and the message.
TEST (ResultatAnalyse, RefusalGivesOnlyTheReason)
{
    Analyse a = voixType();
    a.erreur = "trop calme";
    const auto r = creerResultat (a);
    EXPECT_EQ (r.erreur, "trop calme");
    EXPECT_TRUE (r.valeurs.empty());
    EXPECT_TRUE (r.message.isEmpty());
}

// The order of these fifteen ids is checked by index. voixType sets ecoute and externe true, mix
// 40 and sortie -6, so any of them copied through would fail. Booleans and the choice come out as
// floats such as 0.0f and 1.0f.
TEST (ResultatAnalyse, FifteenPairsWithTheFourFixedOnes)
{
    const auto r = creerResultat (voixType());
    const char* ids[] = { "seuil",     "plage", "ratio", "attaque", "maintien", "relache", "hysteresis", "anticipation",
                          "detection", "hpf",   "lpf",   "ecoute",  "externe",  "mix",     "sortie" };
    // Key listen and the external key off, full mix and 0 dB out, whatever the analysis holds.
    const float valeurs[] = { -52.0f, -17.0f, 3.0f,     2.0f, 40.0f, 220.0f, 4.0f, 3.0f,
                              1.0f,   100.0f, 18000.0f, 0.0f, 0.0f,  100.0f, 0.0f };
    // Asserted rather than expected, so the indexed loop below never reads past the end.
    ASSERT_EQ (r.valeurs.size(), 15u);
    for (size_t i = 0; i < 15; ++i)
    {
        EXPECT_EQ (r.valeurs[i].first, ids[i]);
        EXPECT_EQ (r.valeurs[i].second, valeurs[i]) << ids[i];
    }
}

// Drum kinds label their two levels "repisse" and "coups", the others "fond" with "chant" for the
// voice or "son" otherwise. "(d'après le son)" appears only when instrumentConnu is false. Numbers
// use a comma and a U+2212 minus, and whole values print without decimals. The ratio in
// parentheses appears on the three non-drum lines only. Release is rounded to whole ms: 62.5 gives
// 62, 41.5 gives 42, 237.6 gives 238.
TEST (ResultatAnalyse, SummaryLines)
{
    auto voix = voixType();
    auto batterie = voixType();
    batterie.instrument = Instrument::batterie;
    batterie.instrumentConnu = false;
    batterie.bruit = -41.5;
    batterie.utile = -9.0;
    batterie.seuil = -27.0;
    batterie.reglages.plage = -40.0f;
    batterie.reglages.ratio = 30.0f;
    batterie.reglages.relache = 62.5f; // halves to even
    auto basse = voixType();
    basse.instrument = Instrument::basse;
    basse.reglages.ratio = 2.0f;
    auto instrument = voixType();
    instrument.instrument = Instrument::instrument;
    instrument.reglages.relache = 237.6f; // to the nearest ms
    // Copied from batterie, so it keeps the drum levels, threshold and range; setting
    // instrumentConnu back to true drops the "(d'après le son)" part.
    auto toms = batterie;
    toms.instrument = Instrument::toms;
    toms.instrumentConnu = true;
    toms.reglages.relache = 41.5f; // halves to even

    const std::pair<Analyse, const char*> cas[] = {
        { voix, "Voix : fond \u221262 dB, chant \u221230 dB \u2192 Threshold \u221252 dB, Range \u221217 dB (1:3,0), "
                "Release 220 ms" },
        { batterie, "Batterie (d'apr\u00e8s le son) : repisse \u221241,5 dB, coups \u22129 dB \u2192 Threshold "
                    "\u221227 dB, Range \u221240 dB, Release 62 ms" },
        { basse, "Basse : fond \u221262 dB, son \u221230 dB \u2192 Threshold \u221252 dB, Range \u221217 dB (1:2,0), "
                 "Release 220 ms" },
        { instrument, "Instrument : fond \u221262 dB, son \u221230 dB \u2192 Threshold \u221252 dB, Range \u221217 dB "
                      "(1:3,0), Release 238 ms" },
        { toms, "Toms : repisse \u221241,5 dB, coups \u22129 dB \u2192 Threshold \u221227 dB, Range \u221240 dB, "
                "Release 42 ms" },
    };
    for (const auto& [analyse, ligne] : cas)
        EXPECT_EQ (creerResultat (analyse).message, utf8 (ligne));
}

// Any value outside the enumerators, here 42, falls back to the name "Instrument". Role words
// match case-insensitively but only as the whole word: a leading or trailing space, the plural
// "toms" and the empty word impose nothing. Synonyms map too: caisse, sub, effets, lead, accords
// and choeurs.
TEST (ResultatAnalyse, NamesAndRoleWords)
{
    const std::pair<Instrument, const char*> noms[] = {
        { Instrument::voix, "Voix" },
        { Instrument::batterie, "Batterie" },
        { Instrument::kick, "Kick" },
        { Instrument::caisseClaire, "Caisse claire" },
        { Instrument::charley, "Charley" },
        { Instrument::basse, "Basse" },
        { Instrument::instrument, "Instrument" },
        { Instrument::toms, "Toms" },
        { (Instrument) 42, "Instrument" },
    };
    for (const auto& [i, nom] : noms)
        EXPECT_EQ (nomInstrument (i), nom);

    struct Role
    {
        const char* mot;
        bool impose;
        Instrument instrument;
    };
    const Role roles[] = {
        { "Voix", true, Instrument::voix },
        { "VOIX", true, Instrument::voix },
        { "voix ", false, Instrument::voix },
        { "toms", false, Instrument::voix },
        { "tom", true, Instrument::toms },
        { "", false, Instrument::voix },
        { "caisse", true, Instrument::caisseClaire },
        { "sub", true, Instrument::basse },
        { "effets", true, Instrument::instrument },
        { "choeurs", true, Instrument::voix },
        { "kick", true, Instrument::kick },
        { "Charley", true, Instrument::charley },
        { "batterie", true, Instrument::batterie },
        { "basse", true, Instrument::basse },
        { "instrument", true, Instrument::instrument },
        { "lead", true, Instrument::instrument },
        { "accords", true, Instrument::instrument },
        { "toms ", false, Instrument::voix },
        { " kick", false, Instrument::voix },
    };
    for (const auto& r : roles)
    {
        const auto [instrument, impose] = instrumentDepuisRole (r.mot);
        EXPECT_EQ (impose, r.impose) << "'" << r.mot << "'";
        // Only the rows that impose a kind have their returned instrument checked.
        if (r.impose)
        {
            EXPECT_EQ (instrument, r.instrument) << r.mot;
        }
    }
}

// A 0.4 s capture is too short and yields an object holding "erreur" alone. A 4 s capture yields
// nine keys in a fixed order. In that reply, "batterie" follows the imposed kind, "reglages"
// repeats the top-level threshold as its "seuil", and the summary starts with the kind's name.
TEST (ResultatAnalyse, LeaderReplies)
{
    // Value-initialised to all zeros, so no quiet-level counts from the leader's listening take
    // part.
    TramesSilences aucune {};
    const auto requete = [] (const char* instrument) {
        // The returned var takes a reference-counted hold on the object, so the request outlives
        // the lambda.
        auto* o = new juce::DynamicObject();
        o->setProperty ("type", "ecoute-chef");
        o->setProperty ("instrument", instrument);
        return juce::var (o);
    };

    // Too little heard: "erreur" alone.
    const auto court =
        mesurerPourChef (captures::voixSurBruit (0.4, -12.0, -50.0), 48000.0, "Lead Vox", requete ("voix"), aucune);
    ASSERT_TRUE (court.isObject());
    // A size of exactly one proves no partial measurements travel with the refusal.
    EXPECT_EQ (court.getDynamicObject()->getProperties().size(), 1);
    EXPECT_EQ (court["erreur"].toString(), utf8 ("je n'ai pas assez entendu : relance la lecture"));

    const auto capture = captures::voixSurBruit (4.0, -12.0, -55.0);
    const char* cles[] = { "instrument",  "batterie",   "bruit",    "utile", "seuil",
                           "ouvertBruit", "coupeUtile", "reglages", "resume" };
    for (const auto& [role, nom, batterie] :
         { std::tuple { "basse", "Basse", false }, std::tuple { "caisse", "Caisse claire", true } })
    {
        const auto r = mesurerPourChef (capture, 48000.0, "Audio 1", requete (role), aucune);
        ASSERT_TRUE (r.isObject()) << role;
        ASSERT_FALSE (r.hasProperty ("erreur")) << r["erreur"].toString();
        const auto& proprietes = r.getDynamicObject()->getProperties();
        // Names are compared by index below, so both the count and the order of keys are part of
        // the reply's form.
        ASSERT_EQ (proprietes.size(), 9);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ (proprietes.getName (i).toString(), cles[i]);
        EXPECT_EQ (r["instrument"].toString(), nom);
        EXPECT_EQ ((bool) r["batterie"], batterie);
        EXPECT_EQ (r["reglages"].getDynamicObject()->getProperties().size(), 15);
        EXPECT_EQ (r["reglages"].getDynamicObject()->getProperties().getName (0).toString(), "seuil");
        EXPECT_EQ ((double) r["reglages"]["seuil"], (double) r["seuil"]);
        EXPECT_TRUE (r["resume"].toString().startsWith (nom));
    }

    // The leader's voice ranges stay between -12 and -15 dB.
    const auto voix = mesurerPourChef (capture, 48000.0, "Audio 1", requete ("VOIX"), aucune);
    EXPECT_GE ((double) voix["reglages"]["plage"], -15.0);
}

// Both runs use the track name "Lead Vox" while the role says bass or snare, so the reply has to
// follow the imposed role. Exact equality means mesurerPourChef applies the same options as those
// built below.
TEST (ResultatAnalyse, LeaderReplyValuesAreThoseOfTheAnalysisOfTheImposedKind)
{
    // The drum capture's proposed gate turns a little of its hits down and never opens on its
    // background: its two shares differ, so a swap shows.
    const auto voix = captures::voixSurBruit (4.0, -12.0, -55.0);
    const auto coups = captures::batterie (4.0, -6.0, -24.0);
    TramesSilences aucune {};
    struct Cas
    {
        const char* role;
        Instrument instrument;
        // A reference to the two buffers above, which live for the whole loop.
        const juce::AudioBuffer<float>& capture;
    };
    for (const auto& [role, instrument, capture] :
         { Cas { "basse", Instrument::basse, voix }, Cas { "caisse", Instrument::caisseClaire, coups } })
    {
        SCOPED_TRACE (role);
        auto* requete = new juce::DynamicObject();
        requete->setProperty ("type", "ecoute-chef");
        requete->setProperty ("instrument", role);
        const auto r = mesurerPourChef (capture, 48000.0, "Lead Vox", juce::var (requete), aucune);

        OptionsAnalyse options;
        options.instrumentImpose = true;
        options.instrument = instrument;
        // With these options the direct analysis must give exactly the leader's values; any other
        // depth limit would change the range and the summary.
        options.profondeurMax = 15.0;
        const auto a = analyserPiste (capture, 48000.0, "Lead Vox", &aucune, &options);
        ASSERT_TRUE (a.erreur.isEmpty()) << a.erreur;
        ASSERT_LT (a.bruit, a.utile);
        if (instrument == Instrument::caisseClaire)
        {
            ASSERT_NE (a.ouvertBruit, a.coupeUtile);
        }

        EXPECT_EQ ((double) r["bruit"], a.bruit);
        EXPECT_EQ ((double) r["utile"], a.utile);
        EXPECT_EQ ((double) r["seuil"], a.seuil);
        EXPECT_EQ ((double) r["ouvertBruit"], a.ouvertBruit);
        EXPECT_EQ ((double) r["coupeUtile"], a.coupeUtile);
        const auto attendu = creerResultat (a);
        EXPECT_EQ (r["resume"].toString(), attendu.message);
        const auto& reglages = r["reglages"].getDynamicObject()->getProperties();
        ASSERT_EQ (reglages.size(), 15);
        for (int i = 0; i < 15; ++i)
        {
            EXPECT_EQ (reglages.getName (i).toString(), attendu.valeurs[(size_t) i].first);
            // Stored as floats in the result and read as a double from the var; the comparison is
            // exact, not approximate.
            EXPECT_EQ ((double) reglages.getValueAt (i), (double) attendu.valeurs[(size_t) i].second)
                << attendu.valeurs[(size_t) i].first;
        }
    }
}

// With null options the plug-in's own voice range comes from plageVoix, while the leader's reply
// limits it to -15 dB. The leader's quiet-level histogram can also turn a valid capture into a
// refusal.
TEST (ResultatAnalyse, TheLeadersVoiceRangesAreShallowerAndItsSilencesCount)
{
    TramesSilences aucune {};
    auto* objet = new juce::DynamicObject();
    objet->setProperty ("type", "ecoute-chef");
    objet->setProperty ("instrument", "voix");
    const juce::var requete (objet);

    // A gap near 30 dB: a depth of 18 dB, -18 for the plug-in's own setting, -15 for the leader.
    const auto capture = captures::voixSurBruit (4.0, -20.0, -50.0);
    const auto propre = analyserPiste (capture, 48000.0, "Lead Vox", &aucune, nullptr);
    ASSERT_TRUE (propre.erreur.isEmpty()) << propre.erreur;
    ASSERT_LT (propre.reglages.plage, -16.0f);
    // Cast to float because the settings are stored as floats while plageVoix is fed the gap as a
    // double.
    EXPECT_EQ (propre.reglages.plage, (float) plageVoix (propre.utile - propre.bruit, 12.0, 20.0));
    const auto chef = mesurerPourChef (capture, 48000.0, "Lead Vox", requete, aucune);
    EXPECT_EQ ((double) chef["reglages"]["plage"], -15.0);

    // The quiet-level histogram of the leader's listening weighs in: 4 s of digital silence.
    TramesSilences muettes {};
    // Only the first bin is filled, so every counted frame of the leader's listening sits at the
    // quietest level.
    muettes[0] = 400.0;
    const auto muet = mesurerPourChef (capture, 48000.0, "Lead Vox", requete, muettes);
    EXPECT_EQ (
        muet["erreur"].toString(),
        utf8 ("pas de bruit \u00e0 couper sur cette piste : ses silences sont d\u00e9j\u00e0 parfaitement muets"));
}

// estBatterie and the summary wording must agree: exactly the kinds counted as drums get the
// "repisse " label.
TEST (ResultatAnalyse, DrumKinds)
{
    const std::pair<Instrument, bool> cas[] = {
        { Instrument::voix, false },        { Instrument::batterie, true }, { Instrument::kick, true },
        { Instrument::caisseClaire, true }, { Instrument::charley, true },  { Instrument::basse, false },
        { Instrument::instrument, false },  { Instrument::toms, true },
    };
    for (const auto& [instrument, batterie] : cas)
    {
        EXPECT_EQ (estBatterie (instrument), batterie) << nomInstrument (instrument);
        auto a = voixType();
        a.instrument = instrument;
        EXPECT_EQ (creerResultat (a).message.contains ("repisse "), batterie) << nomInstrument (instrument);
    }
}
