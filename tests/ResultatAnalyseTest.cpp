#include "autosetting/ResultatAnalyse.h"
#include "support/CapturesSynthetiques.h"

#include <gtest/gtest.h>

namespace
{
juce::String utf8 (const char* t) { return juce::String::fromUTF8 (t); }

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
    a.reglages.ecoute = true; // never applied as such
    a.reglages.mix = 40.0f;
    return a;
}
} // namespace

TEST (ResultatAnalyse, RefusalGivesOnlyTheReason)
{
    Analyse a = voixType();
    a.erreur = "trop calme";
    const auto r = creerResultat (a);
    EXPECT_EQ (r.erreur, "trop calme");
    EXPECT_TRUE (r.valeurs.empty());
    EXPECT_TRUE (r.message.isEmpty());
}

TEST (ResultatAnalyse, FifteenPairsWithTheFourFixedOnes)
{
    const auto r = creerResultat (voixType());
    const char* ids[] = { "seuil",     "plage", "ratio", "attaque", "maintien", "relache", "hysteresis", "anticipation",
                          "detection", "hpf",   "lpf",   "ecoute",  "externe",  "mix",     "sortie" };
    ASSERT_EQ (r.valeurs.size(), 15u);
    for (size_t i = 0; i < 15; ++i)
        EXPECT_EQ (r.valeurs[i].first, ids[i]);
    EXPECT_EQ (r.valeurs[0].second, -52.0f);
    EXPECT_EQ (r.valeurs[5].second, 220.0f);
    EXPECT_EQ (r.valeurs[11].second, 0.0f);
    EXPECT_EQ (r.valeurs[12].second, 0.0f);
    EXPECT_EQ (r.valeurs[13].second, 100.0f);
    EXPECT_EQ (r.valeurs[14].second, 0.0f);
}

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

    const std::pair<Analyse, const char*> cas[] = {
        { voix, "Voix : fond \u221262 dB, chant \u221230 dB \u2192 Threshold \u221252 dB, Range \u221217 dB (1:3,0), "
                "Release 220 ms" },
        { batterie, "Batterie (d'apr\u00e8s le son) : repisse \u221241,5 dB, coups \u22129 dB \u2192 Threshold "
                    "\u221227 dB, Range \u221240 dB, Release 62 ms" },
        { basse, "Basse : fond \u221262 dB, son \u221230 dB \u2192 Threshold \u221252 dB, Range \u221217 dB (1:2,0), "
                 "Release 220 ms" },
    };
    for (const auto& [analyse, ligne] : cas)
        EXPECT_EQ (creerResultat (analyse).message, utf8 (ligne));
}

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
    };
    for (const auto& r : roles)
    {
        const auto [instrument, impose] = instrumentDepuisRole (r.mot);
        EXPECT_EQ (impose, r.impose) << "'" << r.mot << "'";
        if (r.impose)
        {
            EXPECT_EQ (instrument, r.instrument) << r.mot;
        }
    }
}

TEST (ResultatAnalyse, LeaderReplies)
{
    TramesSilences aucune {};
    const auto requete = [] (const char* instrument) {
        auto* o = new juce::DynamicObject();
        o->setProperty ("type", "ecoute-chef");
        o->setProperty ("instrument", instrument);
        return juce::var (o);
    };

    // Too little heard: "erreur" alone.
    const auto court =
        mesurerPourChef (captures::voixSurBruit (0.4, -12.0, -50.0), 48000.0, "Lead Vox", requete ("voix"), aucune);
    ASSERT_TRUE (court.isObject());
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
