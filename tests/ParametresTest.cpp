/*
 * Checks that the gate builds fifteen host parameters with the expected ids, order, names, ranges,
 * steps, skews, defaults, labels and types, both against a local table of the twelve float ones
 * and against the shared fichesParametres table. It also fixes how values turn into text and typed
 * text back into values. Each test builds a fresh GateProcessor and looks parameters up by id
 * through essais::parametre.
 */
#include "processor/Parametres.h"
#include "processor/GateProcessor.h"

#include "support/ParametresEssai.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using essais::parametre;

// A nonzero centre is the plain value the normalised midpoint must give.
struct Definition
{
    const char* id;
    const char* nom;
    float debut, fin, pas, centre; // centre 0: linear
    float defaut;
    const char* label;
};

// Float parameters, in parameter order.
const Definition flottants[] = {
    { "seuil", "Threshold", -80.0f, 0.0f, 0.1f, 0.0f, -40.0f, "dB" },
    { "plage", "Range", -80.0f, -6.0f, 0.1f, 0.0f, -40.0f, "dB" },
    { "ratio", "Ratio", 1.5f, 30.0f, 0.01f, 4.0f, 30.0f, "" },
    { "attaque", "Attack", 0.1f, 50.0f, 0.01f, 2.0f, 1.0f, "ms" },
    { "maintien", "Hold", 0.0f, 500.0f, 0.1f, 50.0f, 30.0f, "ms" },
    { "relache", "Release", 5.0f, 2000.0f, 0.1f, 150.0f, 150.0f, "ms" },
    { "hysteresis", "Hysteresis", 0.0f, 12.0f, 0.1f, 0.0f, 4.0f, "dB" },
    { "anticipation", "Lookahead", 0.0f, 5.0f, 0.1f, 0.0f, 2.0f, "ms" },
    { "hpf", "SC HPF", 20.0f, 2000.0f, 1.0f, 200.0f, 20.0f, "Hz" },
    { "lpf", "SC LPF", 100.0f, 20000.0f, 1.0f, 1414.0f, 20000.0f, "Hz" },
    { "mix", "Mix", 0.0f, 100.0f, 1.0f, 0.0f, 100.0f, "%" },
    { "sortie", "Output", -12.0f, 12.0f, 0.1f, 0.0f, 0.0f, "dB" },
};
} // namespace

TEST (Parametres, FifteenInProcessorOrderWithVersionHintOne)
{
    GateProcessor p;
    const auto& params = p.getParameters();
    // Fifteen: the twelve floats below plus the detection choice and the two switches.
    ASSERT_EQ (params.size(), 15);

    for (int i = 0; i < params.size(); ++i)
    {
        auto* avecId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (avecId, nullptr);
        EXPECT_EQ (avecId->getParameterID(), idsParametres[(size_t) i]);
        EXPECT_EQ (avecId->getVersionHint(), 1) << idsParametres[(size_t) i];
    }
}

TEST (Parametres, TheTableAndTheBuiltParametersAgree)
{
    GateProcessor p;
    const auto& params = p.getParameters();
    // The table must list exactly as many entries as the processor builds, or the index-wise walk
    // below would pair the wrong entries.
    ASSERT_EQ ((size_t) params.size(), fichesParametres.size());
    const Reglages defauts;

    for (size_t i = 0; i < fichesParametres.size(); ++i)
    {
        const auto& f = fichesParametres[i];
        SCOPED_TRACE (f.id);
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), f.id);
        EXPECT_EQ (param->getName (100), f.nom);
        EXPECT_EQ (param->getLabel(), f.label);

        const auto& plage = param->getNormalisableRange();
        EXPECT_EQ (plage.start, (float) f.min);
        EXPECT_EQ (plage.end, (float) f.max);
        EXPECT_EQ (plage.interval, f.pas);
        // A nonzero centre must land at the normalised midpoint; a zero centre means linear, so
        // the midpoint is the mean of min and max.
        EXPECT_FLOAT_EQ (plage.convertFrom0to1 (0.5f), f.centre != 0.0f ? f.centre : (float) (f.min + f.max) / 2.0f);
        EXPECT_FLOAT_EQ (param->convertFrom0to1 (param->getDefaultValue()), f.defaut);
        // A default-constructed Reglages must hold the same default as the table, read by
        // parameter index.
        EXPECT_EQ (valeurReglage (defauts, i), f.defaut);

        switch (f.genre)
        {
            case GenreParametre::reel: EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (param), nullptr); break;
            case GenreParametre::interrupteur:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (param), nullptr);
                break;
            case GenreParametre::choix:
                auto* choix = dynamic_cast<juce::AudioParameterChoice*> (param);
                ASSERT_NE (choix, nullptr);
                EXPECT_EQ (choix->choices, juce::StringArray (f.choix[0], f.choix[1]));
                break;
        }
    }
}

TEST (Parametres, FloatRangesStepsSkewsDefaultsAndLabels)
{
    GateProcessor p;

    for (const auto& d : flottants)
    {
        SCOPED_TRACE (d.id);
        auto* f = dynamic_cast<juce::AudioParameterFloat*> (&parametre (p, d.id));
        ASSERT_NE (f, nullptr);
        EXPECT_EQ (f->getName (100), d.nom);
        EXPECT_EQ (f->getLabel(), d.label);
        EXPECT_EQ (f->range.start, d.debut);
        EXPECT_EQ (f->range.end, d.fin);
        EXPECT_EQ (f->range.interval, d.pas);
        // The default is stored normalised; converting it back must give the plain default, such
        // as −40 dB for seuil.
        EXPECT_FLOAT_EQ (f->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (f)->getDefaultValue()),
                         d.defaut);
        EXPECT_TRUE (f->isAutomatable());

        // A centred range is checked with a tolerance relative to its centre; an uncentred one
        // must have no skew at all.
        if (d.centre > 0.0f)
            EXPECT_NEAR (f->range.convertFrom0to1 (0.5f), d.centre, d.centre * 1.0e-4f);
        else
            EXPECT_EQ (f->range.skew, 1.0f);
    }
}

TEST (Parametres, SkewsAreTheCentredOnes)
{
    GateProcessor p;
    // Each skew is the power that sends 0.5 to the centre, ln 0.5 / ln((centre − start) / (end −
    // start)); for ratio, (4 − 1.5) / (30 − 1.5) ≈ 0.0877, and −0.693 / −2.434 ≈ 0.2848.
    const std::pair<const char*, float> skews[] = {
        { "ratio", 0.2848f },   { "attaque", 0.2121f }, { "maintien", 0.3010f },
        { "relache", 0.2644f }, { "hpf", 0.2891f },     { "lpf", 0.2551f },
    };

    for (const auto& [id, skew] : skews)
        EXPECT_NEAR (dynamic_cast<juce::AudioParameterFloat&> (parametre (p, id)).range.skew, skew, 1.0e-4f) << id;
}

TEST (Parametres, ChoiceAndSwitches)
{
    GateProcessor p;

    auto* detection = dynamic_cast<juce::AudioParameterChoice*> (&parametre (p, "detection"));
    ASSERT_NE (detection, nullptr);
    EXPECT_EQ (detection->getName (100), "Detection");
    EXPECT_EQ (detection->choices, juce::StringArray ({ "Peak", "RMS" }));
    EXPECT_EQ (detection->getIndex(), 0);
    EXPECT_EQ (detection->getLabel(), "");

    for (const auto& [id, nom] : { std::pair { "ecoute", "Key Listen" }, std::pair { "externe", "SC Ext" } })
    {
        auto* b = dynamic_cast<juce::AudioParameterBool*> (&parametre (p, id));
        ASSERT_NE (b, nullptr) << id;
        EXPECT_EQ (b->getName (100), nom);
        EXPECT_FALSE (b->get());
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (b)->getDefaultValue(), 0.0f);
    }
}

TEST (Parametres, ValueTexts)
{
    GateProcessor p;
    struct Cas
    {
        const char* id;
        float valeur;
        const char* texte;
    };
    // These cases fix the texts: ratio prints as 1:x and shows inf at its 30 maximum, plage shows
    // −inf at its −80 floor, lpf shows Off at 20000, and sortie puts a + on positive values.
    // attaque uses two decimals under 1 and fewer as it grows, with 9.94 and 9.95 pinning where
    // 9.9 gives way to 10. Whole-number texts send 12.5 to 12 and 13.5 to 14.
    const Cas cas[] = {
        { "ratio", 30.0f, "1:inf" },  { "ratio", 29.99f, "1:29.99" },  { "ratio", 9.9f, "1:9.9" },
        { "ratio", 4.0f, "1:4.0" },   { "ratio", 10.0f, "1:10" },      { "ratio", 9.95f, "1:9.95" },
        { "ratio", 12.5f, "1:12.5" }, { "ratio", 1.5f, "1:1.5" },      { "plage", -80.0f, "-inf" },
        { "plage", -79.9f, "-79.9" }, { "plage", -6.0f, "-6.0" },      { "lpf", 20000.0f, "Off" },
        { "lpf", 19999.0f, "19999" }, { "lpf", 100.0f, "100" },        { "attaque", 0.1f, "0.10" },
        { "attaque", 0.99f, "0.99" }, { "attaque", 1.0f, "1.0" },      { "attaque", 9.9f, "9.9" },
        { "attaque", 50.0f, "50" },   { "relache", 12.5f, "12" },      { "relache", 13.5f, "14" },
        { "maintien", 0.0f, "0.00" }, { "anticipation", 2.0f, "2.0" }, { "sortie", 0.0f, "0.0" },
        { "sortie", 0.1f, "+0.1" },   { "sortie", -0.1f, "-0.1" },     { "sortie", 12.0f, "+12.0" },
        { "seuil", -40.0f, "-40.0" }, { "seuil", -39.9f, "-39.9" },    { "hysteresis", 4.0f, "4.0" },
        { "hpf", 20.0f, "20" },       { "hpf", 2000.0f, "2000" },      { "mix", 100.0f, "100" },
        { "mix", 0.0f, "0" },         { "ratio", 9.94f, "1:9.9" },     { "attaque", 9.94f, "9.9" },
        { "attaque", 9.95f, "10" },   { "attaque", 0.98f, "0.98" },
    };

    for (const auto& c : cas)
    {
        auto& param = parametre (p, c.id);
        // Each value is turned into its normalised form first, as a host would hand it to getText.
        EXPECT_EQ (param.getText (param.convertTo0to1 (c.valeur), 0), c.texte) << c.id << " at " << c.valeur;
    }

    // The choice and the switch at their defaults: the first choice, and Off for a false switch.
    EXPECT_EQ (parametre (p, "detection").getCurrentValueAsText(), "Peak");
    EXPECT_EQ (parametre (p, "ecoute").getCurrentValueAsText(), "Off");
}

TEST (Parametres, TypedTextsGiveValues)
{
    GateProcessor p;
    struct Cas
    {
        const char* id;
        const char* texte;
        float valeur;
    };
    // Typed text is read leniently: units after the number are ignored, inf, off and nan are
    // matched in any case, a ratio takes the number after its last colon, and text with no number
    // reads as 0 before clamping. So 'abc' for plage gives its −6 top, and '1:' for ratio gives
    // its 1.5 bottom.
    const Cas cas[] = {
        { "plage", "INF", -80.0f },
        { "plage", "-inf", -80.0f },
        { "plage", "Inf dB", -80.0f },
        { "plage", "-20 dB", -20.0f },
        { "plage", "abc", -6.0f }, // no number reads as 0, clamped
        { "ratio", "1:8", 8.0f },
        { "ratio", "8", 8.0f },
        { "ratio", "2:1:12", 12.0f },
        { "ratio", "1:Inf", 30.0f },
        { "ratio", "INF", 30.0f },
        { "ratio", "1:", 1.5f },
        { "lpf", "OFF", 20000.0f },
        { "lpf", "5000 Hz", 5000.0f },
        { "lpf", "off", 20000.0f },
        { "seuil", " -35.5", -35.5f },
        { "seuil", "500", 0.0f },
        { "mix", "50 %", 50.0f },
        { "attaque", "10ms", 10.0f },
        { "hpf", "1e9", 2000.0f },
        { "sortie", "-1e300", -12.0f },
        // An infinity clamps like any value out of range...
        { "seuil", "inf", 0.0f },
        { "seuil", "-inf", -80.0f },
        { "relache", "inf", 2000.0f },
        // ...while a text read as NaN gives the parameter's default.
        { "seuil", "nan", -40.0f },
        { "hysteresis", "NaN", 4.0f },
        { "ratio", "1:nan", 30.0f },
        { "attaque", "nan", 1.0f },
        { "lpf", "nan", 20000.0f },
        { "mix", "nan", 100.0f },
        { "sortie", "-nan", 0.0f },
        { "plage", "nan", -40.0f },
        { "hpf", "nan", 20.0f },
    };

    for (const auto& c : cas)
    {
        auto& param = parametre (p, c.id);
        const auto normalise = param.getValueForText (c.texte);
        // Whatever is typed, the normalised result must be finite, so inf and NaN never reach the
        // host.
        ASSERT_TRUE (std::isfinite (normalise)) << c.id << " '" << c.texte << "'";
        EXPECT_NEAR (param.convertFrom0to1 (normalise), c.valeur, 1.0e-3f) << c.id << " '" << c.texte << "'";
    }
}
