#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace brivane::theme
{
/** Each entry's index, named after what the widgets draw with it. Entries 0, 2, 8, 22, 33 and
    34 draw nothing and have no name. */
enum class Teinte : int
{
    fondControle = 1,       // selector box, switch body, display's meter and closed pill
    contour = 3,            // outline of the display and of the controls panel
    bordure = 4,            // borders and hover fills, tooltip outline
    texte = 5,              // titles, labels, tooltip text
    texteSecondaire = 6,    // also the knobs' major ticks
    texteAttenue = 7,       // end labels, captions, sub-labels; also the knobs' minor ticks
    alerte = 9,             // warning amber
    panneauHaut = 10,       // controls panel gradient, top
    panneauBas = 11,        // its bottom
    ecranHaut = 12,         // display background gradient, top; also the hint's box
    ecranBas = 13,          // its bottom
    grille = 14,            // display grid lines
    ligneZero = 15,         // display zero lines
    barreEntree = 16,       // input level bars
    pisteBouton = 17,       // knob track
    seuil = 18,             // threshold lines and label
    detecteur = 19,         // detector trace
    texteRouge = 20,        // knob values, active captions, status texts
    accent = 21,            // value arcs, lights, open gate, highlights
    libelleAuto = 23,       // the status line's AUTO label, read from the dark record
    degradeDebut = 24,      // accent gradient, start
    degradeFin = 25,        // its end
    texteSurDegrade = 26,   // text over that gradient
    pastilleOuverte = 27,   // gate pill while the gate is open
    pointPastille = 28,     // gate pill's dot and text while the gate is closed
    fondBanniere = 29,      // display banner
    sortieFermee = 30,      // output bars while the gate is closed
    bandeGain = 31,         // gain strip fill
    voyantEnAttente = 32,   // switch on, its light not lit
    eteint = 35,            // switch light off, idle AUTO dot
    ombreBouton = 36,       // knob shadow
    refletPanneau = 37,     // light line along the controls panel's top
    separateur = 38,        // separator lines
    separateurPanneau = 39, // the controls panel's horizontal separator
    bordSeparateur = 40,    // light lines beside the separators
    marque = 41,            // logo wordmark, read from the dark record
    logoDebut = 42,         // logo icon gradient, read from the dark record
    logoFin = 43,           // its end
    fondBulle = 44          // tooltip background, read from the light record
};

/** One colour record of the editor: 45 colours addressed by index and the intensity that
    scales the translucent accents drawn through avecIntensite. Widgets read it by Teinte. */
struct Palette
{
    static constexpr int nombreCouleurs = 45;

    std::array<juce::Colour, nombreCouleurs> couleurs {}; // all transparent black until filled
    float intensite = 1.0f;

    const juce::Colour& operator[] (int i) const { return couleurs[(std::size_t) i]; }
    juce::Colour& operator[] (int i) { return couleurs[(std::size_t) i]; }
    const juce::Colour& operator[] (Teinte t) const { return (*this)[(int) t]; }
};

// Built while the module loads, the dark one first (the light one copies four of its entries),
// and never changed afterwards.
extern Palette sombre;
extern Palette clair;

/** The record in use: the dark one until the first editor window, the light one from then on. */
extern Palette* courante;

void creerPaletteSombre();
void creerPaletteClaire();

inline const Palette& paletteCourante() { return *courante; }

/** couleur's red, green and blue with the alpha min(alpha × the current intensity, 1); the
    colour's own alpha plays no part. */
juce::Colour avecIntensite (juce::Colour couleur, float alpha);
} // namespace brivane::theme
