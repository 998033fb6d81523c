/*
 * Tests the editor's theme helpers: French-style number formatting, the two colour records and
 * their derived entries, alpha scaled by the current record's intensity, the dark-mode watcher
 * that calls back once per change, and small drawing conversions. Tests that depend on global
 * state swap it in and put it back afterwards: AvecPalette does this for the current record, and
 * the Suivi test does it for the dark-mode source by saving a copy.
 */
#include "editor/Dessin.h"
#include "editor/Formats.h"
#include "editor/Palette.h"
#include "editor/Suivi.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace brivane::theme;

// Builds a juce::String from UTF-8 bytes, so expected strings holding multibyte characters compare
// equal to the formatters' output.
juce::String u (const char* texte) { return juce::String (juce::CharPointer_UTF8 (texte)); }

/** Puts a record in use for one test and the previous one back after it. */
struct AvecPalette
{
    // Keeps the record that was current before switching, so nested scopes restore correctly when
    // they are destroyed in reverse order.
    explicit AvecPalette (Palette& p)
        : avant (courante)
    {
        courante = &p;
    }
    ~AvecPalette() { courante = avant; }
    Palette* avant;
};

// One formatting case: a label for the failure message, the formatter under test, its input and
// the expected UTF-8 text.
struct CasFormat
{
    const char* nom;
    std::function<juce::String (double)> formater;
    double x;
    const char* attendu; // UTF-8
};

TEST (Formats, ecriventLesNombresALaFrancaise)
{
    const auto signe = [] (double x) { return formaterSigne (x); };
    const auto db = [] (double x) { return formaterDb (x); };
    const auto ratio = [] (double x) { return formaterRatio (x); };
    const auto temps = [] (double x) { return formaterTemps (x); };
    const auto frequence = [] (double x) { return formaterFrequence (x); };
    const auto general = [] (double x) { return formaterNombre (x, 0); };
    const auto deux = [] (double x) { return formaterNombre (x, 2); };

    // The cases sit at rounding and unit boundaries. For example, temps gives two decimals below
    // 0.995 ms and one decimal up to 9.95 ms, and frequence switches to kHz at 1000. Escaped byte
    // runs are split from the following digits into separate literals because a \x escape would
    // otherwise take in the hex digits 0 and 1 that follow it.
    const CasFormat cas[] = {
        { "signe", signe, 0.04, "0,0" },
        { "signe", signe, -0.04, "0,0" },
        { "signe", signe, -0.05,
          "\xe2\x88\x92"
          "0,1" },
        { "signe", signe, 2.25, "+2,3" },
        { "signe", signe, 12.0, "+12,0" },
        { "signe", signe, -12.34,
          "\xe2\x88\x92"
          "12,3" },
        { "db", db, -80.0, "\xe2\x88\x92\xe2\x88\x9e" },
        { "db", db, -79.9999995, "\xe2\x88\x92\xe2\x88\x9e" },
        { "db", db, -79.9,
          "\xe2\x88\x92"
          "79,9 dB" },
        { "db", db, 0.0, "0,0 dB" },
        { "ratio", ratio, 4.0, "1:4,0" },
        { "ratio", ratio, 9.94, "1:9,9" },
        { "ratio", ratio, 9.95, "1:9,95" },
        { "ratio", ratio, 12.0, "1:12" },
        { "ratio", ratio, 12.34, "1:12,34" },
        { "ratio", ratio, 29.9999995, "\xe2\x88\x9e \xc2\xb7 GATE" },
        { "ratio", ratio, 30.0, "\xe2\x88\x9e \xc2\xb7 GATE" },
        { "temps", temps, 0.5, "0,50 ms" },
        { "temps", temps, 0.994, "0,99 ms" },
        { "temps", temps, 0.995, "1,0 ms" },
        { "temps", temps, 9.94, "9,9 ms" },
        { "temps", temps, 9.95, "10 ms" },
        { "temps", temps, 150.5, "150 ms" },
        { "temps", temps, 151.5, "152 ms" },
        { "frequence", frequence, 999.4, "999 Hz" },
        { "frequence", frequence, 999.6, "1000 Hz" },
        { "frequence", frequence, 20.5, "20 Hz" },
        { "frequence", frequence, 1000.0, "1,0 kHz" },
        { "frequence", frequence, 9949.0, "9,9 kHz" },
        { "frequence", frequence, 9950.0, "9,95 kHz" },
        { "frequence", frequence, 12000.0, "12 kHz" },
        { "frequence", frequence, 12345.0, "12,345 kHz" },
        { "general", general, 12.0, "12" },
        { "general", general, 1234567.0, "1,23457e+06" },
        { "general", general, 0.000123, "0,000123" },
        { "deux", deux, 0.125, "0,12" },
    };
    for (const auto& c : cas)
        EXPECT_EQ (c.formater (c.x), u (c.attendu)) << c.nom << " " << c.x;
}

// Pairs each record with an index and the exact ARGB expected there, alpha byte included.
TEST (Palettes, lesEntreesDeriveesSontCellesDeLaTable)
{
    struct Cas
    {
        const Palette& palette;
        int index;
        juce::uint32 argb;
    };
    const Cas cas[] = {
        { sombre, 22, 0xffd3202b }, { sombre, 25, 0xffd3202b }, { sombre, 29, 0xf04a1015 }, { sombre, 30, 0xff865f63 },
        { sombre, 31, 0xe64a1015 }, { sombre, 32, 0xff8d696c }, { sombre, 34, 0xff4a1015 }, { sombre, 36, 0x73000000 },
        { sombre, 37, 0x0fffffff }, { sombre, 38, 0x8c000000 }, { sombre, 39, 0x73000000 }, { sombre, 40, 0x0dffffff },
        { sombre, 41, 0xffffffff }, { sombre, 43, 0xffd3202b }, { clair, 24, 0xffff8f86 },  { clair, 25, 0xffd3202b },
        { clair, 26, 0xff1a0507 },  { clair, 27, 0xffcf1d27 },  { clair, 36, 0x38000000 },  { clair, 37, 0xe6ffffff },
        { clair, 38, 0x1a000000 },  { clair, 39, 0x14000000 },  { clair, 40, 0xe6ffffff },  { clair, 42, 0xffd3202b },
        { clair, 43, 0xff83141a },
    };
    for (const auto& c : cas)
        EXPECT_EQ (c.palette[c.index].getARGB(), c.argb) << (&c.palette == &sombre ? "sombre " : "clair ") << c.index;

    // A few constants at both ends of each record, and the intensities.
    EXPECT_EQ (sombre[0].getARGB(), 0xff0f1012u);
    EXPECT_EQ (sombre[44].getARGB(), 0xff18191cu);
    EXPECT_EQ (clair[0].getARGB(), 0xfff4f3f8u);
    EXPECT_EQ (clair[44].getARGB(), 0xffffffffu);
    EXPECT_FLOAT_EQ (sombre.intensite, 1.0f);
    EXPECT_FLOAT_EQ (clair.intensite, 2.25f);
}

TEST (Palettes, unRecordParDefautEstTransparentEtLaCouranteEstSombreAuChargement)
{
    // A default-constructed Palette is checked entry by entry over its nombreCouleurs entries.
    const Palette vide;
    for (int i = 0; i < Palette::nombreCouleurs; ++i)
        EXPECT_EQ (vide[i].getARGB(), 0u) << i;
    // No window has been built in this program.
    EXPECT_EQ (&paletteCourante(), &sombre);
}

TEST (Palettes, avecIntensiteSuitLeRecordCourant)
{
    {
        AvecPalette p (clair);
        // Under clair the factor is multiplied by its intensity of 2.25 before it becomes alpha.
        // Here 0.5 × 2.25 = 1.125, which caps at ff, and zero or negative factors give alpha 0.
        EXPECT_EQ (avecIntensite (clair[7], 0.5f).getARGB(), 0xff6d6a80u);
        EXPECT_EQ (avecIntensite (juce::Colour (0x00123456), 0.2f).getARGB(), 0x73123456u); // 0.45 × 255
        EXPECT_EQ (avecIntensite (clair[7], 0.0f).getAlpha(), 0);
        EXPECT_EQ (avecIntensite (clair[7], -1.0f).getAlpha(), 0);
    }
    AvecPalette p (sombre);
    EXPECT_EQ (avecIntensite (sombre[7], 0.5f).getARGB(), 0x80eeeff1u); // 127.5 goes to the even 128
    EXPECT_EQ (avecIntensite (juce::Colour (0xffabcdef), 0.5f / 255.0f).getARGB(), 0x00abcdefu);
    EXPECT_EQ (avecIntensite (juce::Colour (0x00abcdef), 1.5f).getARGB(), 0xffabcdefu);
}

TEST (Suivi, rappelleUneFoisParChangement)
{
    // sourceSombre returns a reference. Replacing it with a lambda over a local flag lets the test
    // drive what darkModeSettingChanged reads. The desktop source is copied first and restored at
    // the end so later tests see it.
    auto& source = sourceSombre();
    const auto sourceDesktop = source;
    bool valeur = false;
    source = [&] { return valeur; };

    std::vector<bool> recus;
    {
        // The watcher is built while valeur is false, so the first call reports nothing. Switching
        // to true reports once despite two calls, and switching back reports once more, which
        // gives {true, false}.
        Suivi suivi ([&] (bool v) { recus.push_back (v); });
        suivi.darkModeSettingChanged();
        valeur = true;
        suivi.darkModeSettingChanged();
        suivi.darkModeSettingChanged();
        valeur = false;
        suivi.darkModeSettingChanged();
    }
    EXPECT_EQ (recus, (std::vector<bool> { true, false }));

    // Built in dark mode, it starts from there; an empty callback only records.
    valeur = true;
    Suivi muet ({});
    EXPECT_TRUE (muet.valeurVue());
    valeur = false;
    muet.darkModeSettingChanged();
    EXPECT_FALSE (muet.valeurVue());

    source = sourceDesktop;
}

TEST (Dessin, conversions)
{
    // A null pointer yields an empty string, and the escaped two-byte pair counts as one
    // character, so 7 bytes give a length of 6.
    EXPECT_TRUE (texteUtf8 (nullptr).isEmpty());
    EXPECT_EQ (texteUtf8 ("cr\xc3\xaates").length(), 6);

    // halfPi turns a quarter turn clockwise, so radius 5 from (10, 20) lands at x 15 on the same
    // y.
    const auto p = pointSurArc ({ 10.0f, 20.0f }, juce::MathConstants<float>::halfPi, 5.0f);
    EXPECT_NEAR (p.x, 15.0f, 1e-5f);
    EXPECT_NEAR (p.y, 20.0f, 1e-5f);
    const auto haut = pointSurArc ({ 10.0f, 20.0f }, 0.0f, 5.0f);
    EXPECT_NEAR (haut.y, 15.0f, 1e-5f); // angle 0 is 12 o'clock, above the centre

    EXPECT_TRUE (policeTitre (15.0f).isBold());
    EXPECT_FLOAT_EQ (policeTitre (15.0f).getExtraKerningFactor(), 0.16f);
    EXPECT_EQ (policeChiffres (12.0f, juce::Font::bold).getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
}
} // namespace
