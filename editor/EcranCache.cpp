#include "Ecran.h"

#include "Palette.h"
#include "processor/GateProcessor.h"

#include <algorithm>
#include <cstring>

using namespace brivane::theme;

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

void GateEditor::Ecran::mettreAJourAnneau (Anneau& a, bool detecteur, const ConditionsCalque& conditions, float mixF,
                                           int echelle, std::int32_t fin)
{
    const auto n = (int) zoneOnde.getWidth();
    const auto gauchePx = juce::roundToInt (zoneOnde.getX()) * echelle;
    if (! (a.conditions == conditions) || ! a.image.isValid() || fin < a.fin)
    {
        // Nothing to keep: the whole ring goes back to the plot's background.
        // Opaque: copied to the screen without blending.
        a.image = juce::Image (juce::Image::RGB, n * echelle, getHeight() * echelle, false);
        juce::Graphics gc (a.image);
        gc.drawImageAt (fixe, -gauchePx, 0);
        a.conditions = conditions;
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
    ConditionsCalque conditions { getWidth(), getHeight(), echelle, &pal, pal.intensite, 0.0f };
    if (! (conditionsFixe == conditions) || ! fixe.isValid())
    {
        fixe = juce::Image (juce::Image::ARGB, getWidth() * echelle, getHeight() * echelle, true);
        juce::Graphics gc (fixe);
        gc.addTransform (juce::AffineTransform::scale ((float) echelle));
        dessinerFond (gc);
        dessinerGrille (gc);
        dessinerCadreReduction (gc);
        dessinerEchelleReduction (gc);
        dessinerLegende (gc);
        conditionsFixe = conditions;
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
    conditions.mix = mixF;
    auto& a = anneaux[signal ? 1 : 0];
    mettreAJourAnneau (a, signal, conditions, mixF, echelle, fin);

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
