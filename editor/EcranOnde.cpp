/*
 * Paints the waveform screen: background, dBFS grid, one pixel column per history column read from
 * the processor, the threshold lines with their label, the legend and the two help banners, plus
 * the meter and readout. paint first decides whether the cached layers can serve this frame, which
 * needs a whole-number pixel scale no larger than echelleCacheMax; otherwise it draws background
 * and waveform directly. Threshold, meter, readout and banners are drawn on top on every frame
 * either way. dessinerOnde aligns the newest readable column with the plot's right edge, and
 * dessinerColonnes gathers every column into rectangle lists and paths before filling them under
 * one clip. The peak input it returns becomes the signal flag that shows the silence hint and lets
 * the pill read open.
 */
#include "Ecran.h"

#include "Dessin.h"
#include "EchelleEcran.h"
#include "Formats.h"
#include "Palette.h"
#include "processor/GateProcessor.h"

#include <cmath>

using namespace brivane::theme;
using namespace brivane::ecran;

namespace
{
// Shown as a banner across the top of the plot while the listen setting is on.
const char* const banniereEcoute = "KEY LISTEN : tu entends ce que le détecteur entend (la clé filtrée)";

// Shown centred below the plot's middle when the visible columns carry no input.
const char* const indiceSilence =
    "Joue ta piste : l'onde défile ici, la porte s'ouvre en rouge sur ce qui dépasse la ligne du Threshold.";

/** Dashes across [x0, x1) centred on y, a dash first, each a rectangle of the path. */
void ajouterTirets (juce::Path& chemin, float x0, float x1, float y, float tiret, float espace, float epaisseur)
{
    // Steps by dash plus gap and cuts the last dash at x1: from 0 to 10, with 5-pixel dashes and
    // 3-pixel gaps, this adds [0, 5) and [8, 10).
    for (auto x = x0; x < x1; x += tiret + espace)
        chemin.addRectangle (x, y - epaisseur / 2.0f, juce::jmin (tiret, x1 - x), epaisseur);
}

/** A text on one line in a rounded box as high as its corners are round, centred on centreX:
    the box as wide as the text plus marge, filled, then outlined half a pixel in. */
void dessinerBulle (juce::Graphics& g, const juce::String& texte, const juce::Font& fonte, float marge, float centreX,
                    float y, float hauteur, juce::Colour fond, juce::Colour contour, juce::Colour couleurTexte)
{
    const auto largeur = fonte.getStringWidthFloat (texte) + marge;
    const juce::Rectangle<float> boite { centreX - largeur / 2.0f, y, largeur, hauteur };
    const auto rayon = hauteur / 2.0f;
    g.setColour (fond);
    g.fillRoundedRectangle (boite, rayon);
    g.setColour (contour);
    g.drawRoundedRectangle (boite.getX() + 0.5f, boite.getY() + 0.5f, largeur - 1.0f, hauteur - 1.0f, rayon, 1.0f);
    g.setColour (couleurTexte);
    g.setFont (fonte);
    g.drawText (texte, boite, juce::Justification::centred, true);
}

// The first point of a path starts a sub-path and clears premier, so each path needs its own flag,
// which the caller keeps across its loop.
void ajouterPoint (juce::Path& chemin, bool& premier, float x, float y)
{
    if (premier)
        chemin.startNewSubPath (x, y);
    else
        chemin.lineTo (x, y);
    premier = false;
}
} // namespace

// Mirrors each reference level above and below the centre line at demi times fractionSeuil of that
// level. Both copies are labelled except at 0, which is labelled above only. The method also draws
// the gain strip's own 0, −20 and −60 dB lines and its title.
void GateEditor::Ecran::dessinerGrille (juce::Graphics& g)
{
    const auto& pal = paletteCourante();
    const auto demi = demiHauteur (zoneOnde);
    const auto centre = centreOnde (zoneOnde);
    const auto gauche = zoneOnde.getX();
    const auto couleurEtiquette = avecIntensite (pal[Teinte::texteAttenue], 0.45f);

    const auto ligne = [&] (const juce::Rectangle<float>& zone, float y) {
        // Rows snap to whole pixels so the 1-pixel lines stay sharp; a zone with no width draws
        // nothing.
        if (zone.getWidth() > 0.0f)
            g.fillRect (juce::Rectangle<float> (zone.getX(), (float) juce::roundToInt (y), zone.getWidth(), 1.0f));
    };
    const auto etiquette = [&] (const juce::String& texte, float y) {
        // Labels sit in a 36-pixel box right-aligned 6 pixels left of the plot.
        g.drawText (texte, juce::Rectangle<float> (gauche - 42.0f, y - 7.0f, 36.0f, 13.0f),
                    juce::Justification::centredRight, true);
    };

    g.setFont (police (10.0f, juce::Font::plain));
    for (const int niveau : { 0, -20, -40, -60 })
    {
        const auto d = demi * fractionSeuil ((float) niveau);
        g.setColour (niveau == 0 ? pal[Teinte::ligneZero] : pal[Teinte::grille]);
        ligne (zoneOnde, centre - d);
        ligne (zoneOnde, centre + d);
        g.setColour (couleurEtiquette);
        const auto texte = niveau == 0 ? juce::String ("0") : texteUtf8 (moins) + juce::String (-niveau);
        etiquette (texte, centre - d);
        if (niveau != 0)
            etiquette (texte, centre + d);
    }

    g.setColour (pal[Teinte::grille]);
    ligne (zoneOnde, centre);
    g.setColour (couleurEtiquette);
    g.drawText ("dBFS", juce::Rectangle<float> (gauche - 44.0f, centre - 7.0f, 38.0f, 13.0f),
                juce::Justification::centredRight, true);

    g.setColour (pal[Teinte::ligneZero]);
    ligne (zoneGain, zoneGain.getY());
    g.setColour (pal[Teinte::grille]);
    ligne (zoneGain, zoneGain.getBottom());
    // A third of the way down is −20 dB, matching the db / −60 mapping in dessinerColonnes.
    ligne (zoneGain, zoneGain.getY() + zoneGain.getHeight() * (1.0f / 3.0f));
    g.setColour (couleurEtiquette);
    etiquette ("0", zoneGain.getY());
    etiquette (texteUtf8 (moins) + "60", zoneGain.getBottom());
    g.setColour (avecIntensite (pal[Teinte::texteAttenue], 0.6f));
    g.setFont (policeTitre (9.0f));
    g.drawText ("GAIN DU GATE", juce::Rectangle<float> (zoneGain.getX(), zoneGain.getY() - 15.0f, 160.0f, 12.0f),
                juce::Justification::centredLeft, true);
}

// Reads columns debut to fin − 1, one pixel each starting at x0, and collects them first so each
// kind is filled in a single call. The drawing order is fixed: open highlight, input bars, output
// bars, detector trace, gain band, gain curve, each covering the ones before. Returns the largest
// input level among the columns, or 0 when there are none.
float GateEditor::Ecran::dessinerColonnes (juce::Graphics& g, float mixF, std::int32_t debut, std::int32_t fin,
                                           float x0, const juce::RectangleList<int>& decoupe, Detecteur detecteur)
{
    const auto& pal = paletteCourante();
    const auto demi = demiHauteur (zoneOnde);
    const auto centre = centreOnde (zoneOnde);
    // Clamped so an empty or reversed range reserves nothing, and the loop does not run.
    const auto montrees = juce::jmax (0, fin - debut);

    juce::RectangleList<float> surlignage, entrees, sortiesOuvertes, sortiesFermees, gains;
    for (auto* liste : { &surlignage, &entrees, &sortiesOuvertes, &sortiesFermees, &gains })
        liste->ensureStorageAllocated (montrees);
    juce::Path trace, courbeGain;
    trace.preallocateSpace (3 * montrees);
    courbeGain.preallocateSpace (3 * montrees);
    auto premierDetecteur = true, premierGain = true;
    auto entreeMax = 0.0f;

    for (auto j = debut; j < fin; ++j)
    {
        const auto c = processeur.lireColonne (j);
        const auto x = x0 + (float) (j - debut);
        // A gain that is not a number draws as no reduction rather than poisoning the path.
        const auto gain = std::isfinite (c.gain) ? c.gain : 1.0f;
        // The open state is stored as a float; anything above 0.5 counts as open.
        const auto ouvert = c.ouvert > 0.5f;

        entreeMax = juce::jmax (entreeMax, c.entree);
        if (ouvert && zoneOnde.getHeight() > 0.0f)
            surlignage.addWithoutMerging ({ x, zoneOnde.getY(), 1.0f, zoneOnde.getHeight() });

        // Input and output bars are symmetric about the centre line, 2·a pixels tall.
        const auto a = fractionNiveau (c.entree) * demi;
        if (a > 0.0f)
            entrees.addWithoutMerging ({ x, centre - a, 1.0f, 2.0f * a });

        const auto b = fractionNiveau (c.sortie) * demi;
        // An output column counts as open when the gate is open or still passes more than half the
        // gain, so a closing gate keeps the open colour until then.
        if (b > 0.0f)
            (ouvert || gain > 0.5f ? sortiesOuvertes : sortiesFermees)
                .addWithoutMerging ({ x, centre - b, 1.0f, 2.0f * b });

        // The detector trace follows only the key level above the centre, with no mirrored half.
        ajouterPoint (trace, premierDetecteur, x, centre - fractionNiveau (c.cle) * demi);

        // This is the gain as heard after the mix. With gain 0.1 and a 50 % mix, g0 = 0.55, about
        // −5.2 dB, so y lies 8.7 % of the strip's height below its top. A 0 % mix gives g0 = 1,
        // which is 0 dB and no band.
        const auto g0 = gain * mixF + (1.0f - mixF);
        // At or below 0.001, which is −60 dB, the level is pinned to −60, keeping log10 away from
        // zero; the strip then shows a full band.
        const auto db = g0 <= 0.001f ? -60.0f : juce::jmax (20.0f * std::log10 (g0), -60.0f);
        const auto y = zoneGain.getY() + zoneGain.getHeight() * juce::jlimit (0.0f, 1.0f, db / -60.0f);
        // The band hangs from the strip's top down to y, and only when it would be more than half
        // a pixel tall.
        if (y > zoneGain.getY() + 0.5f)
            gains.addWithoutMerging ({ x, zoneGain.getY(), 1.0f, y - zoneGain.getY() });
        ajouterPoint (courbeGain, premierGain, x, y);
    }

    // toujours always draws the trace; siSignal draws it only if some column's input exceeded
    // 0.00001.
    const auto avecTrace =
        detecteur == Detecteur::toujours || (detecteur == Detecteur::siSignal && entreeMax > 0.00001f);
    // The saved state restores the clip, narrowed below, once the method returns.
    const juce::Graphics::ScopedSaveState etat (g);
    g.reduceClipRegion (decoupe);
    g.setColour (pal[Teinte::accent].withAlpha ((juce::uint8) 0x21));
    g.fillRectList (surlignage);
    g.setColour (pal[Teinte::barreEntree].withAlpha ((juce::uint8) 0x6b));
    g.fillRectList (entrees);
    g.setColour (pal[Teinte::accent].withAlpha ((juce::uint8) 0xeb));
    g.fillRectList (sortiesOuvertes);
    g.setColour (pal[Teinte::sortieFermee].withAlpha ((juce::uint8) 0xf2));
    g.fillRectList (sortiesFermees);
    if (avecTrace)
    {
        g.setColour (pal[Teinte::detecteur].withAlpha ((juce::uint8) 0x8c));
        g.strokePath (trace, juce::PathStrokeType (1.0f));
    }
    g.setColour (pal[Teinte::bandeGain]);
    g.fillRectList (gains);
    g.setColour (pal[Teinte::accent]);
    g.strokePath (courbeGain, juce::PathStrokeType (1.5f));
    return entreeMax;
}

// Draws the grid and the history's columns, and returns whether any visible column carried input
// above 0.00001.
bool GateEditor::Ecran::dessinerOnde (juce::Graphics& g, const Reglages& r)
{
    dessinerGrille (g);

    // Pixel column i shows column fin − n + i; columns never written (below 0) are skipped.
    const auto n = (int) zoneOnde.getWidth();
    const auto fin = processeur.colonnesLisibles();
    // With 600 pixels and fin = 250, debut = 0 and x0 = left + 350, so the 250 columns fill the
    // right edge. With fin = 1000, debut = 400 and x0 = left. The difference is taken in 64 bits
    // before clamping at 0.
    const auto debut = (std::int32_t) juce::jmax<std::int64_t> (0, (std::int64_t) fin - n);
    const auto x0 = zoneOnde.getX() + (float) ((std::int64_t) debut - ((std::int64_t) fin - n));
    // Mix arrives in percent and is clamped to a 0–1 fraction for the gain curve.
    return dessinerColonnes (g, juce::jlimit (0.0f, 1.0f, r.mix / 100.0f), debut, fin, x0, decoupeOnde(),
                             Detecteur::siSignal)
           > 0.00001f;
}

// Rounded card with a top-to-bottom gradient and a 1-pixel outline inset half a pixel.
void GateEditor::Ecran::dessinerFond (juce::Graphics& g)
{
    const auto& pal = paletteCourante();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.setGradientFill (
        juce::ColourGradient (pal[Teinte::ecranHaut], 0.0f, 0.0f, pal[Teinte::ecranBas], 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 10.0f);
    g.setColour (pal[Teinte::contour]);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 10.0f, 1.0f);
}

// Each call shrinks legende from the left, so the four items follow each other along one row; only
// the last draws a line swatch, like the detector trace.
void GateEditor::Ecran::dessinerLegende (juce::Graphics& g)
{
    const auto& pal = paletteCourante();
    auto legende = juce::Rectangle<float> (16.0f, 10.0f, (float) getWidth() - 32.0f, 16.0f);
    elementLegende (g, legende, pal[Teinte::barreEntree].withAlpha (0.6f), "ce qui arrive", false);
    elementLegende (g, legende, pal[Teinte::accent], "ce qui passe, porte ouverte", false);
    elementLegende (g, legende, pal[Teinte::sortieFermee], texteUtf8 ("porte fermée"), false);
    elementLegende (g, legende, pal[Teinte::detecteur].withAlpha (0.7f), texteUtf8 ("ce que le détecteur entend"),
                    true);
}

// Draws an 8-pixel rounded square, or a 10×2 line when trait is set, then the text 15 pixels
// further right. The zone then loses the text width plus 33 pixels, never more than its width, so
// the next item starts after this one.
void GateEditor::Ecran::elementLegende (juce::Graphics& g, juce::Rectangle<float>& zone, juce::Colour couleur,
                                        const juce::String& texte, bool trait)
{
    const auto ax = zone.getX();
    const auto ay = zone.getY();
    const auto aw = zone.getWidth();
    const auto ah = zone.getHeight();

    g.setColour (couleur);
    if (trait)
        g.fillRect (juce::Rectangle<float> (ax, ay + ah / 2.0f - 1.0f, 10.0f, 2.0f));
    else
        g.fillRoundedRectangle (ax, ay + ah / 2.0f - 4.0f, 8.0f, 8.0f, 2.0f);

    const auto fonte = police (11.5f, juce::Font::plain);
    g.setColour (paletteCourante()[Teinte::texteSecondaire]);
    g.setFont (fonte);
    g.drawText (texte, juce::Rectangle<float> (ax + 15.0f, ay, juce::jmax (aw - 15.0f, 0.0f), ah),
                juce::Justification::centredLeft, true);
    zone.removeFromLeft (juce::jmin (aw, fonte.getStringWidthFloat (texte) + 33.0f));
}

void GateEditor::Ecran::paint (juce::Graphics& g)
{
    const auto& pal = paletteCourante();

    // The cached layers hold whole pixels, up to the window's largest cached scale: at any other
    // scale every step is drawn anew.
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto echelle = juce::roundToInt (s);
    // At s = 2.0 the cache serves at scale 2 if echelleCacheMax allows it. At s = 1.5 the rounded
    // scale is 2 but differs by 0.5, so the frame is drawn directly. A zero-sized screen also
    // draws directly.
    const auto parCache = avecCache && echelle >= 1 && echelle <= echelleCacheMax
                          && std::abs (s - (float) echelle) < 0.001f && getWidth() > 0 && getHeight() > 0;

    const auto r = processeur.lireReglages();
    bool signal;
    if (parCache)
    {
        // The cached path supplies the signal flag in place of dessinerOnde.
        signal = peindreAvecCache (g, r, echelle);
    }
    else
    {
        dessinerFond (g);
        signal = dessinerOnde (g, r);
    }
    // The threshold follows the settings and the hover state, so it is drawn over either path on
    // each frame.
    dessinerSeuil (g, r);

    // The meter's frame and scale and the legend lie clear of everything drawn between them and
    // the grid, so the cache holds them with it.
    dessinerMetre (g, ! parCache);
    if (! parCache)
        dessinerLegende (g);
    // The readout takes the signal flag so that silence shows a closed gate.
    dessinerLecture (g, signal);

    if (r.ecoute)
        dessinerBulle (g, texteUtf8 (banniereEcoute), police (12.0f, juce::Font::bold), 28.0f, zoneOnde.getCentreX(),
                       zoneOnde.getY() + 6.0f, 24.0f, pal[Teinte::fondBanniere], pal[Teinte::accent],
                       pal[Teinte::texte]);

    // The hint appears when no visible column carried input, whatever the gate's state.
    if (! signal)
        dessinerBulle (g, texteUtf8 (indiceSilence), police (13.0f, juce::Font::plain), 36.0f, zoneOnde.getCentreX(),
                       centreOnde (zoneOnde) + 15.0f, 30.0f, pal[Teinte::ecranHaut], pal[Teinte::bordure],
                       pal[Teinte::texteSecondaire]);
}

// When hysteresis exceeds 0.05 dB, draws the closing level (threshold minus hysteresis) as faint
// short dashes. The threshold follows as longer dashes, both mirrored about the centre, then a
// label box at the plot's right. Hover or drag (survol, glisse) thickens the line to 2 pixels,
// makes it opaque and fills the label with the threshold colour.
void GateEditor::Ecran::dessinerSeuil (juce::Graphics& g, const Reglages& r)
{
    const auto& pal = paletteCourante();
    const auto chaud = survol || glisse;
    const auto centre = centreOnde (zoneOnde);
    const auto gauche = zoneOnde.getX();
    const auto droite = gauche + juce::jmax (zoneOnde.getWidth(), 0.0f);

    if (r.hysteresis > 0.05f)
    {
        const auto y = yHaut (zoneOnde, r.seuil - r.hysteresis);
        juce::Path fermeture;
        ajouterTirets (fermeture, gauche, droite, y, 1.5f, 3.0f, 1.0f);
        // Mirrored about the centre: with centre 120 and y 80, the lower line sits at 160.
        ajouterTirets (fermeture, gauche, droite, 2.0f * centre - y, 1.5f, 3.0f, 1.0f);
        g.setColour (pal[Teinte::seuil].withAlpha (0.35f));
        g.fillPath (fermeture);
    }

    const auto yS = yHaut (zoneOnde, r.seuil);
    {
        juce::Path seuil;
        const auto epaisseur = chaud ? 2.0f : 1.3f;
        ajouterTirets (seuil, gauche, droite, yS, 5.0f, 3.0f, epaisseur);
        ajouterTirets (seuil, gauche, droite, 2.0f * centre - yS, 5.0f, 3.0f, epaisseur);
        g.setColour (pal[Teinte::seuil].withAlpha (chaud ? 1.0f : 0.85f));
        g.fillPath (seuil);
    }

    {
        const auto texte = "THRESHOLD " + formaterSigne (r.seuil) + " dB";
        const auto fonte = policeChiffres (10.5f, juce::Font::bold);
        // Text width plus 26 pixels: 18 go to the left of the text for the three bars, the rest is
        // margin.
        const auto L = fonte.getStringWidthFloat (texte) + 26.0f;
        // Near the top of the plot the label goes below the line, where it still shows.
        const auto yb = zoneOnde.getY() > yS - 18.0f ? yS + 3.0f : yS - 18.0f;
        const auto xb = zoneOnde.getRight() - L - 4.0f;
        g.setColour (chaud ? pal[Teinte::seuil] : pal[Teinte::ecranHaut].withAlpha (0.9f));
        g.fillRoundedRectangle (xb, yb, L, 15.0f, 3.0f);
        g.setColour (chaud ? pal[Teinte::ecranBas] : pal[Teinte::seuil]);
        // Three 8-pixel bars, 3 pixels apart, left of the text, in the colour opposite the box
        // fill.
        for (int k = 0; k < 3; ++k)
            g.fillRect (juce::Rectangle<float> (xb + 6.0f, yb + 4.0f + 3.0f * (float) k, 8.0f, 1.2f));
        g.setFont (fonte);
        g.drawText (texte, juce::Rectangle<float> (xb + 18.0f, yb, juce::jmax (L - 18.0f, 0.0f), 15.0f),
                    juce::Justification::centredLeft, true);
    }
}
