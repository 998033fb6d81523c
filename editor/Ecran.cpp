#include "Ecran.h"

#include "Dessin.h"
#include "Formats.h"
#include "Palette.h"
#include "processor/FichesParametres.h"
#include "processor/GateProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace brivane::theme;

namespace
{
const char* const bulle =
    "L'onde qui défile (en dB : on voit le souffle). En gris ce qui arrive, en ROUGE ce qui passe ; les moments où "
    "la porte est ouverte sont surlignés. La ligne blanche est le Threshold : GLISSE-LA à la "
    "souris (double-clic : −40 dB). La ligne fine en dessous : là où la porte se referme (Threshold − "
    "Hysteresis). En bas, le gain ; à droite, la réduction en ce moment.";

const char* const banniereEcoute = "KEY LISTEN : tu entends ce que le détecteur entend (la clé filtrée)";

const char* const indiceSilence =
    "Joue ta piste : l'onde défile ici, la porte s'ouvre en rouge sur ce qui dépasse la ligne du Threshold.";

constexpr auto& ficheSeuil = ficheParametre ("seuil");
static_assert (ficheSeuil.defaut == -40.0f, "the tooltip names the double-click's value");

// The plot's dB scale is the threshold's range: every threshold has its line, and a drag reaches
// every threshold.
constexpr auto basEchelleDb = (float) ficheSeuil.min;  // on the centre line
constexpr auto hautEchelleDb = (float) ficheSeuil.max; // at the plot's edges
constexpr auto etendueDb = hautEchelleDb - basEchelleDb;

juce::RangedAudioParameter& parametreSeuil (GateProcessor& p)
{
    auto* parametre = p.apvts.getParameter ("seuil");
    jassert (parametre != nullptr); // the processor always declares it
    return *parametre;
}

/** A level's share of the half-height: 0 dBFS reaches the edge, the scale's bottom and below the
    centre. */
float fractionNiveau (float v)
{
    if (! (v > 0.0001f))
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (20.0f * std::log10 (v) - basEchelleDb) / etendueDb);
}

float fractionSeuil (float db) { return juce::jlimit (0.0f, 1.0f, (db - basEchelleDb) / etendueDb); }

float demiHauteur (const juce::Rectangle<float>& onde) { return onde.getHeight() / 2.0f; }

float centreOnde (const juce::Rectangle<float>& onde) { return onde.getY() + demiHauteur (onde); }

/** The upper line of a threshold in dB; the lower one is its mirror about the centre. */
float yHaut (const juce::Rectangle<float>& onde, float db)
{
    return centreOnde (onde) - demiHauteur (onde) * fractionSeuil (db);
}

/** Dashes across [x0, x1) centred on y, a dash first, each a rectangle of the path. */
void ajouterTirets (juce::Path& chemin, float x0, float x1, float y, float tiret, float espace, float epaisseur)
{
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

void ajouterPoint (juce::Path& chemin, bool& premier, float x, float y)
{
    if (premier)
        chemin.startNewSubPath (x, y);
    else
        chemin.lineTo (x, y);
    premier = false;
}
} // namespace

GateEditor::Ecran::Ecran (GateProcessor& p)
    : processeur (p),
      attache (
          parametreSeuil (p), [this] (float) { repaint(); }, nullptr)
{
    setTooltip (texteUtf8 (bulle));
}

GateEditor::Ecran::~Ecran()
{
    // A host must not be left inside a gesture that nobody will end.
    if (glisse)
        attache.endGesture();
}

void GateEditor::Ecran::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    zoneOnde = { 46.0f, 36.0f, w - 128.0f, h - 102.0f };
    zoneGain = { 46.0f, zoneOnde.getBottom() + 22.0f, w - 128.0f, 30.0f };
    zoneReduction = { w - 50.0f, 36.0f, 14.0f, zoneOnde.getHeight() + 52.0f };
}

juce::String GateEditor::Ecran::texteReduction (float reductionDb)
{
    if (reductionDb >= 99.0f)
        return moinsInfini();
    if (reductionDb > 0.05f)
        return texteUtf8 (moins) + formaterNombre (reductionDb, 1) + " dB";
    return "0,0 dB";
}

juce::RectangleList<int> GateEditor::Ecran::decoupeOnde() const
{
    juce::RectangleList<int> decoupe;
    decoupe.add (zoneOnde.toNearestInt());
    decoupe.add (zoneGain.toNearestInt());
    return decoupe;
}

void GateEditor::Ecran::dessinerGrille (juce::Graphics& g)
{
    const auto& pal = paletteCourante();
    const auto demi = demiHauteur (zoneOnde);
    const auto centre = centreOnde (zoneOnde);
    const auto gauche = zoneOnde.getX();
    const auto couleurEtiquette = avecIntensite (pal[Teinte::texteAttenue], 0.45f);

    const auto ligne = [&] (const juce::Rectangle<float>& zone, float y) {
        if (zone.getWidth() > 0.0f)
            g.fillRect (juce::Rectangle<float> (zone.getX(), (float) juce::roundToInt (y), zone.getWidth(), 1.0f));
    };
    const auto etiquette = [&] (const juce::String& texte, float y) {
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
    ligne (zoneGain, zoneGain.getY() + zoneGain.getHeight() * (1.0f / 3.0f));
    g.setColour (couleurEtiquette);
    etiquette ("0", zoneGain.getY());
    etiquette (texteUtf8 (moins) + "60", zoneGain.getBottom());
    g.setColour (avecIntensite (pal[Teinte::texteAttenue], 0.6f));
    g.setFont (policeTitre (9.0f));
    g.drawText ("GAIN DU GATE", juce::Rectangle<float> (zoneGain.getX(), zoneGain.getY() - 15.0f, 160.0f, 12.0f),
                juce::Justification::centredLeft, true);
}

float GateEditor::Ecran::dessinerColonnes (juce::Graphics& g, float mixF, std::int32_t debut, std::int32_t fin,
                                           float x0, const juce::RectangleList<int>& decoupe, Detecteur detecteur)
{
    const auto& pal = paletteCourante();
    const auto demi = demiHauteur (zoneOnde);
    const auto centre = centreOnde (zoneOnde);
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
        const auto ouvert = c.ouvert > 0.5f;

        entreeMax = juce::jmax (entreeMax, c.entree);
        if (ouvert && zoneOnde.getHeight() > 0.0f)
            surlignage.addWithoutMerging ({ x, zoneOnde.getY(), 1.0f, zoneOnde.getHeight() });

        const auto a = fractionNiveau (c.entree) * demi;
        if (a > 0.0f)
            entrees.addWithoutMerging ({ x, centre - a, 1.0f, 2.0f * a });

        const auto b = fractionNiveau (c.sortie) * demi;
        if (b > 0.0f)
            (ouvert || gain > 0.5f ? sortiesOuvertes : sortiesFermees)
                .addWithoutMerging ({ x, centre - b, 1.0f, 2.0f * b });

        ajouterPoint (trace, premierDetecteur, x, centre - fractionNiveau (c.cle) * demi);

        const auto g0 = gain * mixF + (1.0f - mixF);
        const auto db = g0 <= 0.001f ? -60.0f : juce::jmax (20.0f * std::log10 (g0), -60.0f);
        const auto y = zoneGain.getY() + zoneGain.getHeight() * juce::jlimit (0.0f, 1.0f, db / -60.0f);
        if (y > zoneGain.getY() + 0.5f)
            gains.addWithoutMerging ({ x, zoneGain.getY(), 1.0f, y - zoneGain.getY() });
        ajouterPoint (courbeGain, premierGain, x, y);
    }

    const auto avecTrace =
        detecteur == Detecteur::toujours || (detecteur == Detecteur::siSignal && entreeMax > 0.00001f);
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

bool GateEditor::Ecran::dessinerOnde (juce::Graphics& g, const Reglages& r)
{
    dessinerGrille (g);

    // Pixel column i shows column fin − n + i; columns never written (below 0) are skipped.
    const auto n = (int) zoneOnde.getWidth();
    const auto fin = processeur.colonnesLisibles();
    const auto debut = (std::int32_t) juce::jmax<std::int64_t> (0, (std::int64_t) fin - n);
    const auto x0 = zoneOnde.getX() + (float) ((std::int64_t) debut - ((std::int64_t) fin - n));
    return dessinerColonnes (g, juce::jlimit (0.0f, 1.0f, r.mix / 100.0f), debut, fin, x0, decoupeOnde(),
                             Detecteur::siSignal)
           > 0.00001f;
}

namespace
{
// A column's paths reach at most this many columns either side (a 1.5-pixel stroke's mitre
// goes 4.5 pixels out): redrawn columns take their neighbours' paths this far.
constexpr int voisinage = 8;
} // namespace

void GateEditor::Ecran::rendreTranche (std::int64_t debutChemins, std::int64_t fin, std::int32_t colonnes, float mixF,
                                       Detecteur detecteur, int echelle)
{
    // Drawn where the full plot draws them, at the same coordinates: a path's outline rounds
    // differently elsewhere.
    if (! brouillon.isValid() || brouillon.getWidth() != getWidth() * echelle
        || brouillon.getHeight() != getHeight() * echelle)
        brouillon = juce::Image (juce::Image::ARGB, getWidth() * echelle, getHeight() * echelle, false);

    const auto premiere = (std::int64_t) colonnes - (int) zoneOnde.getWidth();
    const auto xDe = [&] (std::int64_t j) { return juce::roundToInt (zoneOnde.getX()) + (int) (j - premiere); };
    const auto finChemins = juce::jmin<std::int64_t> (colonnes, fin + voisinage);
    // A clip cuts every path that crosses its right edge into its last pixel: the slice ends
    // there only where the full plot ends too, after the newest column.
    const auto gauche = xDe (debutChemins) - voisinage;
    const auto droite = finChemins == colonnes ? xDe (colonnes) : xDe (finChemins) + voisinage;
    juce::RectangleList<int> decoupe;
    for (const auto& z : decoupeOnde())
        decoupe.add (juce::Rectangle<int> (gauche, z.getY(), droite - gauche, z.getHeight()));

    juce::Graphics gc (brouillon);
    gc.reduceClipRegion (decoupe.getBounds() * echelle);
    gc.drawImageAt (fixe, 0, 0);
    gc.addTransform (juce::AffineTransform::scale ((float) echelle));
    dessinerColonnes (gc, mixF, (std::int32_t) debutChemins, (std::int32_t) finChemins, (float) xDe (debutChemins),
                      decoupe, detecteur);
}

void GateEditor::Ecran::mettreAJourAnneau (Anneau& a, bool detecteur, const Cle& cle, float mixF, int echelle,
                                           std::int32_t fin)
{
    const auto n = (int) zoneOnde.getWidth();
    const auto gauchePx = juce::roundToInt (zoneOnde.getX()) * echelle;
    if (! (a.cle == cle) || ! a.image.isValid() || fin < a.fin)
    {
        // Nothing to keep: the whole ring goes back to the plot's background.
        // Opaque: copied to the screen without blending.
        a.image = juce::Image (juce::Image::RGB, n * echelle, getHeight() * echelle, false);
        juce::Graphics gc (a.image);
        gc.drawImageAt (fixe, -gauchePx, 0);
        a.cle = cle;
        a.colonnes.assign ((std::size_t) n, -1);
        a.valeurs.assign ((std::size_t) n, {});
        a.sales.assign ((std::size_t) n, 0);
    }
    a.fin = fin;

    // A shown column is drawn again when the ring holds another column or other values at its
    // place, and so are its neighbours that its paths reach, unwritten ones included.
    const auto premiere = (std::int64_t) fin - n; // the column at the plot's left edge
    std::fill (a.sales.begin(), a.sales.end(), (std::uint8_t) 0);
    for (int i = (int) juce::jmax<std::int64_t> (0, -premiere); i < n; ++i)
    {
        const auto j = (std::int32_t) (premiere + i);
        const auto p = (std::size_t) (j % n);
        const auto c = processeur.lireColonne (j);
        if (a.colonnes[p] == j && std::memcmp (&a.valeurs[p], &c, sizeof c) == 0)
            continue;
        a.colonnes[p] = j;
        a.valeurs[p] = c;
        for (auto k = juce::jmax (0, i - voisinage); k <= juce::jmin (n - 1, i + voisinage); ++k)
            a.sales[(std::size_t) k] = 1;
    }

    const auto mode = detecteur ? Detecteur::toujours : Detecteur::jamais;
    for (int i = 0; i < n;)
    {
        if (a.sales[(std::size_t) i] == 0)
        {
            ++i;
            continue;
        }
        auto i1 = i;
        while (i1 < n && a.sales[(std::size_t) i1] != 0)
            ++i1;
        // One slice per stretch of the ring: it wraps after its last place.
        for (auto d = premiere + i; d < premiere + i1;)
        {
            const auto p = (int) (((d % n) + n) % n);
            const auto longueur = (int) juce::jmin<std::int64_t> (premiere + i1 - d, n - p);
            rendreTranche (juce::jmax<std::int64_t> (0, d - voisinage), d + longueur, fin, mixF, mode, echelle);
            const auto x = juce::roundToInt (zoneOnde.getX()) + (int) (d - premiere);
            juce::Graphics gc (a.image);
            gc.reduceClipRegion (p * echelle, 0, longueur * echelle, a.image.getHeight());
            gc.drawImageAt (brouillon, (p - x) * echelle, 0);
            d += longueur;
        }
        i = i1;
    }
}

bool GateEditor::Ecran::peindreAvecCache (juce::Graphics& g, const Reglages& r, int echelle)
{
    const auto& pal = paletteCourante();
    Cle cle { getWidth(), getHeight(), echelle, &pal, pal.intensite, 0.0f };
    if (! (cleFixe == cle) || ! fixe.isValid())
    {
        fixe = juce::Image (juce::Image::ARGB, getWidth() * echelle, getHeight() * echelle, true);
        juce::Graphics gc (fixe);
        gc.addTransform (juce::AffineTransform::scale ((float) echelle));
        dessinerFond (gc);
        dessinerGrille (gc);
        dessinerCadreReduction (gc);
        dessinerEchelleReduction (gc);
        dessinerLegende (gc);
        cleFixe = cle;
    }

    const auto versEcran = juce::AffineTransform::scale (1.0f / (float) echelle);
    const juce::Graphics::ScopedSaveState etat (g);
    g.setOpacity (1.0f);
    const auto n = (int) zoneOnde.getWidth();
    const auto decoupe = decoupeOnde();
    {
        // The ring covers the plot and the strip: the fixed layer is copied around them.
        const juce::Graphics::ScopedSaveState etatFixe (g);
        if (n > 0)
            for (const auto& z : decoupe)
                g.excludeClipRegion (z);
        g.drawImageTransformed (fixe, versEcran);
    }
    if (n <= 0)
        return false;
    const auto fin = processeur.colonnesLisibles();
    const auto premiere = (std::int64_t) fin - n; // the column at the plot's left edge
    auto entreeMax = 0.0f;
    for (auto j = juce::jmax<std::int64_t> (0, premiere); j < fin; ++j)
        entreeMax = juce::jmax (entreeMax, processeur.lireColonne ((std::int32_t) j).entree);
    const auto signal = entreeMax > 0.00001f;
    const auto mode = signal ? Detecteur::toujours : Detecteur::jamais;

    const auto mixF = juce::jlimit (0.0f, 1.0f, r.mix / 100.0f);
    cle.mix = mixF;
    auto& a = anneaux[signal ? 1 : 0];
    mettreAJourAnneau (a, signal, cle, mixF, echelle, fin);

    const auto gauche = juce::roundToInt (zoneOnde.getX());
    const auto poser = [&] (const juce::Image& image, int x, int largeur, int decalage) {
        if (largeur <= 0)
            return;
        const juce::Graphics::ScopedSaveState etatMorceau (g);
        auto zone = decoupe;
        zone.clipTo (juce::Rectangle<int> (x, 0, largeur, getHeight()));
        g.reduceClipRegion (zone);
        g.drawImageTransformed (image, versEcran.translated ((float) decalage, 0.0f));
    };

    // The ring in two pieces around the wrap point: the plot's left edge shows ring place r0.
    const auto r0 = (int) (((premiere % n) + n) % n);
    poser (a.image, gauche, n - r0, gauche - r0);
    poser (a.image, gauche + n - r0, r0, gauche + n - r0);

    // Both paths start at the left edge, where the ring holds their earlier points.
    if (premiere > 0)
    {
        rendreTranche (premiere, premiere + voisinage, fin, mixF, mode, echelle);
        poser (brouillon, gauche, voisinage, 0);
    }
    return signal;
}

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

void GateEditor::Ecran::dessinerCadreReduction (juce::Graphics& g)
{
    const auto& pal = paletteCourante();
    const auto& zr = zoneReduction;
    g.setColour (pal[Teinte::fondControle]);
    g.fillRoundedRectangle (zr, 3.0f);
    g.setColour (pal[Teinte::bordure]);
    g.drawRoundedRectangle (zr.getX() + 0.5f, zr.getY() + 0.5f, juce::jmax (zr.getWidth() - 1.0f, 0.0f),
                            juce::jmax (zr.getHeight() - 1.0f, 0.0f), 3.0f, 1.0f);
}

void GateEditor::Ecran::dessinerEchelleReduction (juce::Graphics& g)
{
    const auto& pal = paletteCourante();
    const auto& zr = zoneReduction;
    g.setFont (police (9.5f, juce::Font::plain));
    for (const int v : { 0, 20, 40, 60 })
    {
        g.setColour (avecIntensite (pal[Teinte::texteAttenue], 0.5f));
        const auto y = zr.getY() + 2.0f + (zr.getHeight() - 4.0f) * (float) v / 60.0f - 6.0f;
        g.drawText (v == 0 ? juce::String ("0") : texteUtf8 (moins) + juce::String (v),
                    juce::Rectangle<float> (zr.getRight() + 3.0f, y, 30.0f, 12.0f), juce::Justification::centredLeft,
                    true);
    }
}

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
    const auto w = (float) getWidth();

    // The cached layers hold whole pixels, up to the window's largest cached scale: at any other
    // scale every step is drawn anew.
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto echelle = juce::roundToInt (s);
    const auto parCache = avecCache && echelle >= 1 && echelle <= echelleCacheMax
                          && std::abs (s - (float) echelle) < 0.001f && getWidth() > 0 && getHeight() > 0;

    const auto r = processeur.lireReglages();
    bool signal;
    if (parCache)
    {
        signal = peindreAvecCache (g, r, echelle);
    }
    else
    {
        dessinerFond (g);
        signal = dessinerOnde (g, r);
    }
    const auto chaud = survol || glisse;
    const auto centre = centreOnde (zoneOnde);
    const auto gauche = zoneOnde.getX();
    const auto droite = gauche + juce::jmax (zoneOnde.getWidth(), 0.0f);

    if (r.hysteresis > 0.05f)
    {
        const auto y = yHaut (zoneOnde, r.seuil - r.hysteresis);
        juce::Path fermeture;
        ajouterTirets (fermeture, gauche, droite, y, 1.5f, 3.0f, 1.0f);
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
        const auto L = fonte.getStringWidthFloat (texte) + 26.0f;
        // Near the top of the plot the label goes below the line, where it still shows.
        const auto yb = zoneOnde.getY() > yS - 18.0f ? yS + 3.0f : yS - 18.0f;
        const auto xb = zoneOnde.getRight() - L - 4.0f;
        g.setColour (chaud ? pal[Teinte::seuil] : pal[Teinte::ecranHaut].withAlpha (0.9f));
        g.fillRoundedRectangle (xb, yb, L, 15.0f, 3.0f);
        g.setColour (chaud ? pal[Teinte::ecranBas] : pal[Teinte::seuil]);
        for (int k = 0; k < 3; ++k)
            g.fillRect (juce::Rectangle<float> (xb + 6.0f, yb + 4.0f + 3.0f * (float) k, 8.0f, 1.2f));
        g.setFont (fonte);
        g.drawText (texte, juce::Rectangle<float> (xb + 18.0f, yb, juce::jmax (L - 18.0f, 0.0f), 15.0f),
                    juce::Justification::centredLeft, true);
    }

    // The meter's frame and scale and the legend lie clear of everything drawn between them and
    // the grid, so the cache holds them with it.
    const auto& zr = zoneReduction;
    if (! parCache)
        dessinerCadreReduction (g);

    const auto l = juce::jlimit (0.0f, 1.0f, reduction / 60.0f);
    if (l > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (pal[Teinte::degradeDebut], 0.0f, zr.getY(), pal[Teinte::degradeFin],
                                                 0.0f, zr.getBottom(), false));
        g.fillRoundedRectangle (zr.getX() + 2.0f, zr.getY() + 2.0f, zr.getWidth() - 4.0f, (zr.getHeight() - 4.0f) * l,
                                2.0f);
    }

    if (crete > 0.05f)
    {
        const auto yp = zr.getY() + 2.0f + (zr.getHeight() - 4.0f) * juce::jlimit (0.0f, 1.0f, crete / 60.0f);
        g.setColour (pal[Teinte::texte]);
        g.fillRect (juce::Rectangle<float> (zr.getX() + 1.0f, yp - 1.0f, zr.getWidth() - 2.0f, 2.0f));
    }

    if (! parCache)
    {
        dessinerEchelleReduction (g);
        dessinerLegende (g);
    }

    // The readout, "réduction" and the pill fill the same row from the right.
    auto R = w - 32.0f;
    {
        const auto texte = texteReduction (reduction);
        const auto fonte = policeChiffres (12.0f, juce::Font::bold);
        g.setColour (reduction > 0.05f ? pal[Teinte::texteRouge] : pal[Teinte::texteAttenue]);
        g.setFont (fonte);
        g.drawText (texte, juce::Rectangle<float> (16.0f, 10.0f, R, 16.0f), juce::Justification::centredRight, true);
        R -= juce::jmin (R, fonte.getStringWidthFloat (texte) + 8.0f);
    }
    {
        const auto texte = texteUtf8 ("réduction");
        const auto fonte = police (11.0f, juce::Font::plain);
        g.setColour (pal[Teinte::texteAttenue]);
        g.setFont (fonte);
        g.drawText (texte, juce::Rectangle<float> (16.0f, 10.0f, R, 16.0f), juce::Justification::centredRight, true);
        R -= juce::jmin (R, fonte.getStringWidthFloat (texte) + 14.0f);
    }
    {
        // Silence cannot be "open", whatever the engine's last state says.
        const auto ouverte = processeur.porte.ouvert.load (std::memory_order_relaxed) && signal;
        const auto texte = ouverte ? juce::String ("OUVERTE") : texteUtf8 ("FERMÉE");
        const auto fonte = policeTitre (9.5f);
        const auto P = fonte.getStringWidthFloat (texte) + 24.0f;
        const auto xp = 16.0f + R - P;
        g.setColour (ouverte ? pal[Teinte::pastilleOuverte] : pal[Teinte::fondControle]);
        g.fillRoundedRectangle (xp, 10.0f, P, 16.0f, 8.0f);
        g.setColour (ouverte ? pal[Teinte::accent] : pal[Teinte::bordure]);
        g.drawRoundedRectangle (xp + 0.5f, 10.5f, juce::jmax (P - 1.0f, 0.0f), 15.0f, 8.0f, 1.0f);
        g.setColour (ouverte ? juce::Colours::white : pal[Teinte::pointPastille]);
        g.fillEllipse (xp + 7.5f, 15.5f, 5.0f, 5.0f);
        g.setFont (fonte);
        g.drawText (texte, juce::Rectangle<float> (xp + 14.0f, 10.0f, juce::jmax (P - 14.0f, 0.0f), 16.0f),
                    juce::Justification::centred, true);
    }

    if (r.ecoute)
        dessinerBulle (g, texteUtf8 (banniereEcoute), police (12.0f, juce::Font::bold), 28.0f, zoneOnde.getCentreX(),
                       zoneOnde.getY() + 6.0f, 24.0f, pal[Teinte::fondBanniere], pal[Teinte::accent],
                       pal[Teinte::texte]);

    if (! signal)
        dessinerBulle (g, texteUtf8 (indiceSilence), police (13.0f, juce::Font::plain), 36.0f, zoneOnde.getCentreX(),
                       centre + 15.0f, 30.0f, pal[Teinte::ecranHaut], pal[Teinte::bordure],
                       pal[Teinte::texteSecondaire]);
}

juce::RectangleList<int> GateEditor::Ecran::zonesChangeantes (bool colonnes, bool metre) const
{
    juce::RectangleList<int> zones;
    if (colonnes || metre)
        zones.add (juce::Rectangle<int> (16, 10, getWidth() - 32, 16));
    // A pixel more on each side: strokes and anti-aliased edges reach past the areas.
    if (colonnes)
        zones.add (zoneOnde.getUnion (zoneGain).getSmallestIntegerContainer().expanded (1));
    if (metre)
        zones.add (zoneReduction.getSmallestIntegerContainer().expanded (1));
    return zones;
}

void GateEditor::Ecran::redessinerZones (bool colonnes, bool metre)
{
    for (const auto& zone : zonesChangeantes (colonnes, metre))
        repaint (zone);
}

float GateEditor::Ecran::ySeuil() const { return yHaut (zoneOnde, processeur.lireReglages().seuil); }

bool GateEditor::Ecran::surLigne (juce::Point<float> p) const
{
    const juce::Rectangle<float> zone { zoneOnde.getX(), zoneOnde.getY() - 8.0f, juce::jmax (zoneOnde.getWidth(), 0.0f),
                                        juce::jmax (zoneOnde.getHeight() + 16.0f, 0.0f) };
    if (! zone.contains (p))
        return false;
    const auto haut = ySeuil();
    const auto bas = 2.0f * centreOnde (zoneOnde) - haut;
    return std::abs (p.y - haut) <= 8.0f || std::abs (p.y - bas) <= 8.0f;
}

bool GateEditor::Ecran::saisir (juce::Point<float> p)
{
    // A second pointer must not open a second gesture on the same parameter.
    if (glisse || ! surLigne (p))
        return false;
    const auto haut = ySeuil();
    const auto bas = 2.0f * centreOnde (zoneOnde) - haut;
    ligneBasse = std::abs (p.y - haut) > std::abs (p.y - bas);
    prise = p.y - (ligneBasse ? bas : haut);
    attache.beginGesture();
    glisse = true;
    repaint();
    return true;
}

void GateEditor::Ecran::glisser (juce::Point<float> p)
{
    const auto demi = demiHauteur (zoneOnde);
    // Without a plot height there is no scale to read a value from.
    if (! glisse || ! (demi > 0.0f))
        return;
    const auto v = juce::jlimit (basEchelleDb, hautEchelleDb,
                                 std::abs (p.y - prise - centreOnde (zoneOnde)) / demi * etendueDb + basEchelleDb);
    attache.setValueAsPartOfGesture (std::round (2.0f * v) / 2.0f);
}

void GateEditor::Ecran::mouseMove (const juce::MouseEvent& e)
{
    const auto h = surLigne (e.position);
    if (h == survol)
        return;
    survol = h;
    setMouseCursor (h ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void GateEditor::Ecran::mouseExit (const juce::MouseEvent&)
{
    if (! survol)
        return;
    survol = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void GateEditor::Ecran::mouseDown (const juce::MouseEvent& e) { saisir (e.position); }

void GateEditor::Ecran::mouseDrag (const juce::MouseEvent& e) { glisser (e.position); }

void GateEditor::Ecran::mouseUp (const juce::MouseEvent&)
{
    if (glisse)
        attache.endGesture();
    glisse = false;
    repaint();
}

void GateEditor::Ecran::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (surLigne (e.position))
        attache.setValueAsCompleteGesture (ficheSeuil.defaut);
}
