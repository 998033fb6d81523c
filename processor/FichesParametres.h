#pragma once

#include <array>
#include <cstddef>
#include <string_view>

/** What a parameter holds. */
enum class GenreParametre
{
    reel,        // a float over a range
    choix,       // an index into `choix`
    interrupteur // off or on
};

/** How a parameter's value reads as the host's text (the functions are in Parametres.cpp). */
enum class TexteParametre
{
    uneDecimale, // -40.0
    signe,       // +3.0 above 0.04
    plage,       // -inf at the bottom
    ratio,       // 1:4.0, 1:inf at the top
    millisecondes,
    entier,
    lpf,  // Off at the top
    aucun // the choice's or the switch's own texts
};

/** The facts of one parameter, read by everything that needs them: the host's parameters, the
    defaults of Reglages, the steps of the snapshot, the engine's bounds, the automatic setting's
    list and the network's. */
struct FicheParametre
{
    const char* id;
    const char* nom; // the host's name
    GenreParametre genre;
    double min, max; // exact bounds: the engine clamps to these, the host's range is their float
    float pas;
    float centre; // the value at the middle of the host's range; 0 for a linear range
    float defaut;
    const char* label;
    TexteParametre texte;
    std::array<const char*, 2> choix;
};

/** The table's rows, by kind. */
namespace fiche
{
/** A float parameter. */
constexpr FicheParametre reel (const char* id, const char* nom, double min, double max, float pas, float centre,
                               float defaut, const char* label, TexteParametre texte)
{
    return { id, nom, GenreParametre::reel, min, max, pas, centre, defaut, label, texte, {} };
}

/** A choice of two, the first by default. */
constexpr FicheParametre choix (const char* id, const char* nom, std::array<const char*, 2> textes)
{
    return { id, nom, GenreParametre::choix, 0.0, 1.0, 1.0f, 0.0f, 0.0f, "", TexteParametre::aucun, textes };
}

/** A switch, off by default. */
constexpr FicheParametre interrupteur (const char* id, const char* nom)
{
    return { id, nom, GenreParametre::interrupteur, 0.0, 1.0, 1.0f, 0.0f, 0.0f, "", TexteParametre::aucun, {} };
}
} // namespace fiche

/** The fifteen, in the processor's parameter order. */
inline constexpr std::array<FicheParametre, 15> fichesParametres { {
    fiche::reel ("seuil", "Threshold", -80.0, 0.0, 0.1f, 0.0f, -40.0f, "dB", TexteParametre::uneDecimale),
    fiche::reel ("plage", "Range", -80.0, -6.0, 0.1f, 0.0f, -40.0f, "dB", TexteParametre::plage),
    fiche::reel ("ratio", "Ratio", 1.5, 30.0, 0.01f, 4.0f, 30.0f, "", TexteParametre::ratio),
    fiche::reel ("attaque", "Attack", 0.1, 50.0, 0.01f, 2.0f, 1.0f, "ms", TexteParametre::millisecondes),
    fiche::reel ("maintien", "Hold", 0.0, 500.0, 0.1f, 50.0f, 30.0f, "ms", TexteParametre::millisecondes),
    fiche::reel ("relache", "Release", 5.0, 2000.0, 0.1f, 150.0f, 150.0f, "ms", TexteParametre::millisecondes),
    fiche::reel ("hysteresis", "Hysteresis", 0.0, 12.0, 0.1f, 0.0f, 4.0f, "dB", TexteParametre::uneDecimale),
    fiche::reel ("anticipation", "Lookahead", 0.0, 5.0, 0.1f, 0.0f, 2.0f, "ms", TexteParametre::millisecondes),
    fiche::choix ("detection", "Detection", { "Peak", "RMS" }),
    fiche::reel ("hpf", "SC HPF", 20.0, 2000.0, 1.0f, 200.0f, 20.0f, "Hz", TexteParametre::entier),
    fiche::reel ("lpf", "SC LPF", 100.0, 20000.0, 1.0f, 1414.0f, 20000.0f, "Hz", TexteParametre::lpf),
    fiche::interrupteur ("ecoute", "Key Listen"),
    fiche::interrupteur ("externe", "SC Ext"),
    fiche::reel ("mix", "Mix", 0.0, 100.0, 1.0f, 0.0f, 100.0f, "%", TexteParametre::entier),
    fiche::reel ("sortie", "Output", -12.0, 12.0, 0.1f, 0.0f, 0.0f, "dB", TexteParametre::signe),
} };

/** The index of a parameter in the table; at compile time, an unknown ID does not compile. */
constexpr std::size_t indexParametre (std::string_view id)
{
    for (std::size_t i = 0; i < fichesParametres.size(); ++i)
        if (id == fichesParametres[i].id)
            return i;
    throw "unknown parameter ID";
}

constexpr const FicheParametre& ficheParametre (std::string_view id) { return fichesParametres[indexParametre (id)]; }

/** The parameter IDs in the processor's parameter order. */
inline constexpr std::array<const char*, 15> idsParametres = [] {
    std::array<const char*, 15> ids {};
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = fichesParametres[i].id;
    return ids;
}();

/** Each parameter's index in the table and in the processor's order. */
namespace rangParametre
{
inline constexpr std::size_t seuil = indexParametre ("seuil"), plage = indexParametre ("plage"),
                             ratio = indexParametre ("ratio"), attaque = indexParametre ("attaque"),
                             maintien = indexParametre ("maintien"), relache = indexParametre ("relache"),
                             hysteresis = indexParametre ("hysteresis"), anticipation = indexParametre ("anticipation"),
                             detection = indexParametre ("detection"), hpf = indexParametre ("hpf"),
                             lpf = indexParametre ("lpf"), ecoute = indexParametre ("ecoute"),
                             externe = indexParametre ("externe"), mix = indexParametre ("mix"),
                             sortie = indexParametre ("sortie");
} // namespace rangParametre

/** What the ends of three ranges stand for, read by the engine, the host's texts, the window and
    the automatic setting. */
namespace extremite
{
inline constexpr float ratioPorteFranche = (float) fichesParametres[rangParametre::ratio].max;  // a hard gate
inline constexpr float plageCoupureTotale = (float) fichesParametres[rangParametre::plage].min; // minus infinity
inline constexpr float lpfDesactive = (float) fichesParametres[rangParametre::lpf].max;         // the filter Off

// The ratio and the range count as their end within 1e-6 of it, the low-pass from half a step
// under it: what a value that reads as the end may be after its rounding.
inline constexpr double marge = 1.0e-6;
inline constexpr double debutPorteFranche = (double) ratioPorteFranche - marge;
inline constexpr double finCoupureTotale = (double) plageCoupureTotale + marge;
inline constexpr double debutLpfDesactive = (double) lpfDesactive - 0.5 * fichesParametres[rangParametre::lpf].pas;
} // namespace extremite

/** A ratio at the top of its range makes a hard gate. */
constexpr bool estPorteFranche (double ratio) noexcept { return ratio >= extremite::debutPorteFranche; }

/** A range at the bottom of its range cuts fully. */
constexpr bool estCoupureTotale (double plage) noexcept { return plage <= extremite::finCoupureTotale; }

/** A key low-pass at the top of its range is Off; compared in the value's own precision. */
template<typename T>
constexpr bool estLpfDesactive (T lpf) noexcept
{
    return lpf >= static_cast<T> (extremite::debutLpfDesactive);
}
