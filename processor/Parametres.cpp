/*
 * Builds the plugin's parameter layout from the records in fichesParametres and sets parameters as
 * host gestures. creerParametres passes each record to creer, which makes a choice, a bool or a
 * float parameter by its genre. A float parameter gets a range skewed around its centre when that
 * is nonzero, and a pair of text functions picked by the record's text kind. Text that reads as
 * NaN gives the default, and both setters ignore NaN, because JUCE's range lets it through.
 * reglerParGeste clamps and snaps through versNormalise, then reglerNormaliseParGeste sets the
 * value between the begin and end of one gesture.
 */
#include "Parametres.h"

#include <cmath>
#include <limits>
#include <memory>

namespace
{
using juce::String;
using Attributs = juce::AudioParameterFloatAttributes;
using TexteDepuisValeur = std::function<String (float, int)>;
using ValeurDepuisTexte = std::function<float (const String&)>;

// Every ParameterID is made with this version number.
constexpr int versionParametres = 1;

String texteUneDecimale (float v, int) { return String (v, 1); }

// The plus sign appears only above 0.04, so a value near zero such as 0.03 shows as 0.0 with no
// sign.
String texteSigne (float v, int) { return v > 0.04f ? "+" + String (v, 1) : String (v, 1); }

String textePlage (float v, int) { return estCoupureTotale (v) ? String ("-inf") : String (v, 1); }

String texteRatio (float v, int)
{
    if (estPorteFranche (v))
        return "1:inf";

    // Below 9.95 the ratio keeps one decimal, as in 4.5 giving "1:4.5". From 9.95 up, where one
    // decimal would show 10.0, it uses String's default formatting of the float.
    return "1:" + (v < 9.95f ? String (v, 1) : String (v));
}

String texteMs (float v, int)
{
    // The thresholds sit at the rounding edges. For example, 0.5 gives "0.50", 5 gives "5.0" and
    // 12.4 gives "12", so 0.996 shows as "1.0" rather than "1.00".
    if (v < 9.95f)
        return String (v, v < 0.995f ? 2 : 1);

    return String (juce::roundToInt (v));
}

String texteEntier (float v, int) { return String (juce::roundToInt (v)); }

String texteLpf (float v, int) { return estLpfDesactive (v) ? String ("Off") : texteEntier (v, 0); }

// The number the text begins with, read in double and narrowed. A magnitude beyond
// float becomes an infinity, which the parameter's range then clamps to its bound.
float nombreEnTete (const String& texte)
{
    const auto d = texte.getDoubleValue();
    constexpr auto plusGrand = static_cast<double> (std::numeric_limits<float>::max());

    // Comparing in double keeps a value such as 1e300 from narrowing to a finite or undefined
    // float.
    if (d > plusGrand)
        return std::numeric_limits<float>::infinity();
    if (d < -plusGrand)
        return -std::numeric_limits<float>::infinity();

    return static_cast<float> (d);
}

float valeurPlage (const String& texte)
{
    return texte.containsIgnoreCase ("inf") ? extremite::plageCoupureTotale : nombreEnTete (texte);
}

float valeurRatio (const String& texte)
{
    // Any text containing "inf", such as "1:inf" or "inf", maps to the end value whatever else it
    // holds.
    if (texte.containsIgnoreCase ("inf"))
        return extremite::ratioPorteFranche;

    // "1:4" is read from after its last colon, which gives 4. Text without a colon, such as "4",
    // is read whole.
    if (texte.contains (":"))
        return nombreEnTete (texte.fromLastOccurrenceOf (":", false, false));

    return nombreEnTete (texte);
}

float valeurLpf (const String& texte)
{
    return texte.containsIgnoreCase ("off") ? extremite::lpfDesactive : nombreEnTete (texte);
}

Attributs attributs (const FicheParametre& f)
{
    TexteDepuisValeur texte = texteUneDecimale;
    ValeurDepuisTexte valeur = nombreEnTete;
    // The defaults, one decimal and the leading number, stay in place for uneDecimale and aucun.
    // Other cases replace the display, the reader, or both.
    switch (f.texte)
    {
        case TexteParametre::uneDecimale: break;
        case TexteParametre::signe: texte = texteSigne; break;
        case TexteParametre::plage:
            texte = textePlage;
            valeur = valeurPlage;
            break;
        case TexteParametre::ratio:
            texte = texteRatio;
            valeur = valeurRatio;
            break;
        case TexteParametre::millisecondes: texte = texteMs; break;
        case TexteParametre::entier: texte = texteEntier; break;
        case TexteParametre::lpf:
            texte = texteLpf;
            valeur = valeurLpf;
            break;
        case TexteParametre::aucun: break;
    }
    return Attributs()
        .withLabel (f.label)
        .withStringFromValueFunction (std::move (texte))
        .withValueFromStringFunction (std::move (valeur));
}

// JUCE reads "nan" as a number, and neither the clamp nor the snap of the range removes it:
// a text that reads as NaN gives the parameter's default instead.
std::unique_ptr<juce::AudioParameterFloat> flottant (const FicheParametre& f)
{
    juce::NormalisableRange<float> plage ((float) f.min, (float) f.max, f.pas);
    // A centre of 0 leaves the range linear.
    if (f.centre != 0.0f)
        plage.setSkewForCentre (f.centre);

    const auto base = attributs (f);
    auto lecteur = base.getValueFromStringFunction();
    // The wrapper keeps the chosen reader and only replaces its NaN result with the record's
    // default.
    auto sur = base.withValueFromStringFunction ([lecteur, defaut = f.defaut] (const String& texte) {
        const auto v = lecteur (texte);
        return std::isnan (v) ? defaut : v;
    });

    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { f.id, versionParametres }, f.nom, plage,
                                                        f.defaut, sur);
}

std::unique_ptr<juce::RangedAudioParameter> creer (const FicheParametre& f)
{
    const juce::ParameterID id { f.id, versionParametres };
    switch (f.genre)
    {
        case GenreParametre::choix:
            return std::make_unique<juce::AudioParameterChoice> (
                id, f.nom, juce::StringArray { f.choix[0], f.choix[1] }, (int) f.defaut);
        case GenreParametre::interrupteur:
            return std::make_unique<juce::AudioParameterBool> (id, f.nom, f.defaut > 0.5f);
        case GenreParametre::reel: break;
    }
    return flottant (f);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout creerParametres()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& f : fichesParametres)
        layout.add (creer (f));
    return layout;
}

void reglerParGeste (juce::RangedAudioParameter& parametre, float valeur)
{
    // JUCE's range would let a NaN through its clamp and snap.
    if (std::isnan (valeur))
        return;
    reglerNormaliseParGeste (parametre, versNormalise (parametre, valeur));
}

float versNormalise (const juce::RangedAudioParameter& parametre, float valeur)
{
    const auto& plage = parametre.getNormalisableRange();
    // The value is clamped before it is snapped, so an infinity lands on the range's start or end.
    return plage.convertTo0to1 (plage.snapToLegalValue (juce::jlimit (plage.start, plage.end, valeur)));
}

void reglerNormaliseParGeste (juce::RangedAudioParameter& parametre, float valeur)
{
    if (std::isnan (valeur))
        return;
    parametre.beginChangeGesture();
    // The clamp also catches infinities passed in already normalised.
    parametre.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, valeur));
    parametre.endChangeGesture();
}
