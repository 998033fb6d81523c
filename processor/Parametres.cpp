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

constexpr int versionParametres = 1;

String texteUneDecimale (float v, int) { return String (v, 1); }

String texteSigne (float v, int)
{
    return v > 0.04f ? "+" + String (v, 1) : String (v, 1);
}

String textePlage (float v, int)
{
    return static_cast<double> (v) <= -79.999999 ? String ("-inf") : String (v, 1);
}

String texteRatio (float v, int)
{
    if (static_cast<double> (v) >= 29.999999)
        return "1:inf";

    return "1:" + (v < 9.95f ? String (v, 1) : String (v));
}

String texteMs (float v, int)
{
    if (v < 9.95f)
        return String (v, v < 0.995f ? 2 : 1);

    return String (juce::roundToInt (v));
}

String texteEntier (float v, int) { return String (juce::roundToInt (v)); }

String texteLpf (float v, int)
{
    return v >= 19999.5f ? String ("Off") : texteEntier (v, 0);
}

// The number the text begins with, read in double and narrowed. A magnitude beyond
// float becomes an infinity, which the parameter's range then clamps to its bound.
float nombreEnTete (const String& texte)
{
    const auto d = texte.getDoubleValue();
    constexpr auto plusGrand = static_cast<double> (std::numeric_limits<float>::max());

    if (d > plusGrand)
        return std::numeric_limits<float>::infinity();
    if (d < -plusGrand)
        return -std::numeric_limits<float>::infinity();

    return static_cast<float> (d);
}

float valeurPlage (const String& texte)
{
    return texte.containsIgnoreCase ("inf") ? -80.0f : nombreEnTete (texte);
}

float valeurRatio (const String& texte)
{
    if (texte.containsIgnoreCase ("inf"))
        return 30.0f;

    if (texte.contains (":"))
        return nombreEnTete (texte.fromLastOccurrenceOf (":", false, false));

    return nombreEnTete (texte);
}

float valeurLpf (const String& texte)
{
    return texte.containsIgnoreCase ("off") ? 20000.0f : nombreEnTete (texte);
}

Attributs attributs (const char* label, TexteDepuisValeur texte, ValeurDepuisTexte valeur = nombreEnTete)
{
    return Attributs().withLabel (label)
                      .withStringFromValueFunction (std::move (texte))
                      .withValueFromStringFunction (std::move (valeur));
}

juce::NormalisableRange<float> plageAvecCentre (float debut, float fin, float pas, float centre)
{
    juce::NormalisableRange<float> plage (debut, fin, pas);
    plage.setSkewForCentre (centre);
    return plage;
}

// JUCE reads "nan" as a number, and neither the clamp nor the snap of the range removes it:
// a text that reads as NaN gives the parameter's default instead.
std::unique_ptr<juce::AudioParameterFloat> flottant (const char* id, const char* nom,
                                                     juce::NormalisableRange<float> plage,
                                                     float defaut, const Attributs& base)
{
    auto lecteur = base.getValueFromStringFunction();
    auto sur = base.withValueFromStringFunction ([lecteur, defaut] (const String& texte)
    {
        const auto v = lecteur (texte);
        return std::isnan (v) ? defaut : v;
    });

    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionParametres },
                                                        nom, plage, defaut, sur);
}

std::unique_ptr<juce::AudioParameterChoice> creerDetection()
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "detection", versionParametres },
                                                         "Detection", juce::StringArray { "Peak", "RMS" }, 0);
}

std::unique_ptr<juce::AudioParameterBool> creerEcoute()
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "ecoute", versionParametres },
                                                       "Key Listen", false);
}

std::unique_ptr<juce::AudioParameterBool> creerExterne()
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "externe", versionParametres },
                                                       "SC Ext", false);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout creerParametres()
{
    const auto dbUneDecimale = attributs ("dB", texteUneDecimale);
    const auto dbSigne = attributs ("dB", texteSigne);
    const auto dbPlage = attributs ("dB", textePlage, valeurPlage);
    const auto ratio = attributs ("", texteRatio, valeurRatio);
    const auto millisecondes = attributs ("ms", texteMs);
    const auto hertz = attributs ("Hz", texteEntier);
    const auto hertzLpf = attributs ("Hz", texteLpf, valeurLpf);
    const auto pourcent = attributs ("%", texteEntier);

    using Plage = juce::NormalisableRange<float>;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (flottant ("seuil", "Threshold", Plage (-80.0f, 0.0f, 0.1f), -40.0f, dbUneDecimale),
                flottant ("plage", "Range", Plage (-80.0f, -6.0f, 0.1f), -40.0f, dbPlage),
                flottant ("ratio", "Ratio", plageAvecCentre (1.5f, 30.0f, 0.01f, 4.0f), 30.0f, ratio),
                flottant ("attaque", "Attack", plageAvecCentre (0.1f, 50.0f, 0.01f, 2.0f), 1.0f, millisecondes),
                flottant ("maintien", "Hold", plageAvecCentre (0.0f, 500.0f, 0.1f, 50.0f), 30.0f, millisecondes),
                flottant ("relache", "Release", plageAvecCentre (5.0f, 2000.0f, 0.1f, 150.0f), 150.0f, millisecondes),
                flottant ("hysteresis", "Hysteresis", Plage (0.0f, 12.0f, 0.1f), 4.0f, dbUneDecimale),
                flottant ("anticipation", "Lookahead", Plage (0.0f, 5.0f, 0.1f), 2.0f, millisecondes),
                creerDetection(),
                flottant ("hpf", "SC HPF", plageAvecCentre (20.0f, 2000.0f, 1.0f, 200.0f), 20.0f, hertz),
                flottant ("lpf", "SC LPF", plageAvecCentre (100.0f, 20000.0f, 1.0f, 1414.0f), 20000.0f, hertzLpf),
                creerEcoute(),
                creerExterne(),
                flottant ("mix", "Mix", Plage (0.0f, 100.0f, 1.0f), 100.0f, pourcent),
                flottant ("sortie", "Output", Plage (-12.0f, 12.0f, 0.1f), 0.0f, dbSigne));

    return layout;
}
