/*
 * Turns numbers into display strings. formaterNombre formats every digit in the classic locale and
 * swaps the decimal point for a comma. The others pick decimals or units by range and add signs,
 * units or special texts such as minus infinity.
 */
#include "Formats.h"

#include "Dessin.h"
#include "processor/FichesParametres.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace brivane::theme
{
juce::String formaterNombre (double x, int decimales)
{
    // The classic locale: a host's numeric locale must not bring its own separators.
    std::ostringstream flux;
    flux.imbue (std::locale::classic());
    if (decimales >= 1)
        flux << std::fixed << std::setprecision (decimales) << x;
    else
        flux << std::setprecision (6) << x;
    return juce::String (flux.str()).replaceCharacter ('.', ',');
}

juce::String formaterSigne (double x)
{
    // Rounding to tenths first makes the sign follow the shown digits: −0.04 rounds to −0.0, which
    // is not below zero, so it reads "0,0" with no sign.
    const auto r = std::round (x * 10.0) / 10.0;
    const auto chiffres = formaterNombre (std::abs (r), 1);
    if (r > 0.0)
        return "+" + chiffres;
    if (r < 0.0)
        return texteUtf8 (moins) + chiffres;
    return chiffres;
}

juce::String formaterDb (double x)
{
    if (estCoupureTotale (x))
        return moinsInfini();
    return formaterSigne (x) + " dB";
}

juce::String formaterRatio (double x)
{
    if (estPorteFranche (x))
        return texteUtf8 ("∞ · GATE");
    return "1:" + formaterNombre (x, x < 9.95 ? 1 : 0);
}

juce::String formaterTemps (double x)
{
    // The cutoffs sit where rounding would carry: 0.996 ms would read "1,00" at two decimals, so
    // it takes one decimal instead, "1,0 ms"; 120.4 reads "120 ms".
    if (x < 0.995)
        return formaterNombre (x, 2) + " ms";
    if (x < 9.95)
        return formaterNombre (x, 1) + " ms";
    return juce::String (juce::roundToInt (x)) + " ms";
}

juce::String formaterFrequence (double x)
{
    if (x >= 1000.0)
        return formaterNombre (x / 1000.0, x < 9950.0 ? 1 : 0) + " kHz";
    return juce::String (juce::roundToInt (x)) + " Hz";
}
} // namespace brivane::theme
