/*
 * Builds and runs the plugin window. The constructor creates the screen, one knob per entry of
 * fichesBoutons, the detection selector, two switches and the auto button, then sets the fixed
 * size and starts a 33 ms timer. resized places everything at fixed offsets and records the cards
 * whose shadows the background bakes. Each tick polls the processor's atomics and gain history,
 * updates the screen's meter and peak state, and repaints only what changed, counting repaints by
 * kind in redessins. paint draws the cached background, the header, the panel's decoration behind
 * the controls and the status line.
 */
#include "GateEditor.h"

#include "Bouton.h"
#include "BoutonAuto.h"
#include "Dessin.h"
#include "Ecran.h"
#include "Formats.h"
#include "Interrupteur.h"
#include "Logo.h"
#include "Palette.h"
#include "Selecteur.h"
#include "processor/GateProcessor.h"

#include <RessourcesDormella.h>

#include <cmath>

using namespace brivane::theme;

namespace
{
/** One knob of the window: its parameter, texts, size class, value text and the end labels that
    `etiquette` writes from the ends of the parameter's range. */
struct FicheBouton
{
    // Which of the editor's knob slots this entry fills; the constructor writes through
    // this->*membre.
    std::unique_ptr<GateEditor::Bouton> GateEditor::*membre;
    const char* id;
    const char* titre;
    bool grand;
    int modeCouleur;
    juce::String (*formater) (double);
    // Called only on the parameter's minimum and maximum, giving the knob's end labels.
    juce::String (*etiquette) (double);
    // Null in every entry except the threshold.
    const char* sousTitre;
    const char* bulle;
};

// Also used for the output knob, so both show a signed value in dB.
juce::String texteSeuil (double v) { return formaterSigne (v) + " dB"; }
juce::String texteHysteresis (double v) { return formaterNombre (v, 1) + " dB"; }
juce::String texteLpf (double v) { return estLpfDesactive (v) ? juce::String ("Off") : formaterFrequence (v); }
juce::String texteAnticipation (double v) { return formaterNombre (v, 1) + " ms"; }
juce::String texteMix (double v) { return juce::String (juce::roundToInt (v)) + " %"; }

// The ends of the scales, with as few digits as they need.
juce::String etiquetteNombre (double v)
{
    // Uses the fewest digits needed, through formaterNombre with 0 decimals: −60 gives "−60", 0.5
    // gives "0,5", 20 gives "20".
    return (v < 0.0 ? texteUtf8 (moins) : juce::String()) + formaterNombre (std::abs (v), 0);
}
// 12 gives "+12"; zero and negatives get no plus.
juce::String etiquetteSignee (double v) { return (v > 0.0 ? "+" : "") + etiquetteNombre (v); }
juce::String etiquettePlage (double v) { return estCoupureTotale (v) ? moinsInfini() : etiquetteNombre (v); }
juce::String etiquetteRatio (double v) { return estPorteFranche (v) ? texteUtf8 ("∞") : "1:" + etiquetteNombre (v); }
juce::String etiquetteTemps (double v)
{
    // From 1000 ms the label switches to seconds: 2000 gives "2 s", 500 gives "500".
    return v >= 1000.0 ? etiquetteNombre (v / 1000.0) + " s" : etiquetteNombre (v);
}
juce::String etiquetteFrequence (double v)
{
    // 20000 gives "20k".
    return v >= 1000.0 ? etiquetteNombre (v / 1000.0) + "k" : etiquetteNombre (v);
}
juce::String etiquetteLpf (double v) { return estLpfDesactive (v) ? juce::String ("Off") : etiquetteFrequence (v); }
// The mix range's ends read as words: a positive end reads WET, a zero end reads DRY.
juce::String etiquetteMix (double v) { return v > 0.0 ? "WET" : "DRY"; }

// The constructor walks this table in order to create the knobs, set their tooltips and add them,
// so the order here is the order the children are added.
const FicheBouton fichesBoutons[] = {
    { &GateEditor::boutonSeuil, "seuil", "THRESHOLD", true, 0, texteSeuil, etiquetteNombre, "en dessous, c'est baissé",
      "Threshold : le seuil. Quand la piste le dépasse, la porte s'ouvre et le son passe tel quel ; en dessous, il "
      "est baissé (de Range au plus). Place-le entre le souffle et ta voix — tu peux aussi glisser la ligne blanche "
      "sur l'onde." },
    { &GateEditor::boutonPlage, "plage", "RANGE", false, 0, formaterDb, etiquettePlage, nullptr,
      "Range : de combien la porte fermée baisse le son. −6 dB : en douceur (le souffle reste, plus discret) ; tout "
      "en bas, −∞ : le silence complet." },
    { &GateEditor::boutonRatio, "ratio", "RATIO", false, 0, formaterRatio, etiquetteRatio, nullptr,
      "Ratio : la pente sous le seuil. 1:2 = expandeur doux (chaque dB sous le seuil en retire un de plus : très "
      "naturel sur une voix) ; plus haut, plus franc ; tout en haut, ∞ = le gate franc (Range d'un coup)." },
    { &GateEditor::boutonAttaque, "attaque", "ATTACK", false, 0, formaterTemps, etiquetteNombre, nullptr,
      "Attack : la vitesse d'ouverture (le temps pour s'ouvrir à 90 %). Court pour une batterie, quelques ms pour "
      "une voix. Avec Lookahead, la porte s'ouvre AVANT le son : rien n'est coupé." },
    { &GateEditor::boutonMaintien, "maintien", "HOLD", false, 0, formaterTemps, etiquetteNombre, nullptr,
      "Hold : une fois le son retombé sous le seuil, la porte reste encore ouverte ce temps-là avant de se fermer "
      "(elle ne se ferme pas entre deux syllabes)." },
    { &GateEditor::boutonRelache, "relache", "RELEASE", false, 0, formaterTemps, etiquetteTemps, nullptr,
      "Release : la vitesse de fermeture (le temps pour se fermer à 90 % : −20 dB). Court : la batterie est "
      "resserrée ; 150 à 250 ms sur une voix : le souffle s'efface en douceur." },
    { &GateEditor::boutonHysteresis, "hysteresis", "HYSTERESIS", false, 0, texteHysteresis, etiquetteNombre, nullptr,
      "Hysteresis : la porte s'ouvre au Threshold, mais ne se referme que plus bas (Threshold − Hysteresis) : pas "
      "de « mitraillette » quand le son hésite autour du seuil." },
    { &GateEditor::boutonHpf, "hpf", "SC HPF", false, 0, formaterFrequence, etiquetteFrequence, nullptr,
      "SC HPF : le détecteur n'écoute pas le grave sous cette fréquence (un grondement, la clim, le kick dans le "
      "micro de la caisse claire). Le son, lui, n'est pas filtré." },
    { &GateEditor::boutonLpf, "lpf", "SC LPF", false, 0, texteLpf, etiquetteLpf, nullptr,
      "SC LPF : le détecteur n'écoute pas l'aigu au-dessus de cette fréquence (isoler le kick : 150 Hz ; pas de "
      "déclenchement sur le charley). Off : tout est écouté. Le son, lui, n'est pas filtré." },
    { &GateEditor::boutonAnticipation, "anticipation", "LOOKAHEAD", false, 0, texteAnticipation, etiquetteNombre,
      nullptr,
      "Lookahead : le détecteur entend chaque son jusqu'à 5 ms avant qu'il n'arrive : la porte est déjà ouverte, le "
      "début des mots et des coups n'est jamais coupé. (Le plugin a toujours 5 ms de latence, compensées par le "
      "logiciel.)" },
    { &GateEditor::boutonMix, "mix", "MIX", false, 1, texteMix, etiquetteMix, nullptr,
      "Mix : le mélange avec le son d'origine. DRY = la piste sans le gate, WET = tout traité (en dessous de 100 %, "
      "le bruit est baissé moins fort)." },
    { &GateEditor::boutonSortie, "sortie", "OUTPUT", false, 1, texteSeuil, etiquetteSignee, nullptr,
      "Output : le volume de sortie." },
};

const char* const bulleSelecteur = "Detection : PEAK réagit aux crêtes (rapide et sûr : rien n'est coupé ; "
                                   "conseillé), RMS au niveau moyen (plus doux, ignore les petits clics).";
const char* const bulleEcoute = "Key Listen : pour régler SC HPF et SC LPF. Tu entends ce que le détecteur entend "
                                "(la clé filtrée). Pense à l'éteindre ensuite !";
const char* const bulleExterne = "SC Ext : la porte écoute l'entrée sidechain externe (une autre piste, branchée "
                                 "dans ton logiciel) au lieu de la piste elle-même — par exemple, ouvrir une basse "
                                 "au rythme du kick. La diode s'allume quand une entrée est branchée.";

/** The reduction one gain entry stands for, in dB; a gain that is not a number reduces nothing. */
float reductionDe (float gain)
{
    if (! std::isfinite (gain))
        return 0.0f;
    // A gain at or below 0.00001 stands for 100 dB, which the readout shows as minus infinity.
    // Otherwise the result is −20·log10 of the gain: 0.5 gives 6.02 dB, and gains above 1 give 0.
    return gain <= 0.00001f ? 100.0f : juce::jmax (-20.0f * std::log10 (gain), 0.0f);
}

/** Different, a value that is not a number counting as different. */
bool differe (float a, float b) { return ! (a == b); }
} // namespace

GateEditor::GateEditor (GateProcessor& p)
    : juce::AudioProcessorEditor (p),
      processeur (p),
      bulles (this, 500),
      suivi ([this] (bool) { appliquerTheme(); })
{
    courante = &clair;
    // Holds the embedded JPEG bytes and their size. The picture is decoded only when dessinerFond
    // first needs it; the cards come from resized and the cache from dessinerFond.
    fond = std::make_unique<Fond> (
        Fond { brivane::ressources::fond_jpg, (std::size_t) brivane::ressources::fond_jpgSize, {}, {}, {} });

    ecran = std::make_unique<Ecran> (processeur);
    addAndMakeVisible (*ecran);

    // Each knob goes into the member slot its entry names, with end labels built from the
    // parameter's range as given by ficheParametre.
    for (const auto& f : fichesBoutons)
    {
        const auto& fiche = ficheParametre (f.id);
        const auto min = f.etiquette (fiche.min), max = f.etiquette (fiche.max);
        this->*f.membre = std::make_unique<Bouton> (processeur.apvts, f.id, f.titre, f.grand, f.modeCouleur, f.formater,
                                                    min.toRawUTF8(), max.toRawUTF8(), f.sousTitre);
    }
    for (const auto& f : fichesBoutons)
        (this->*f.membre)->setTooltip (texteUtf8 (f.bulle));
    for (const auto& f : fichesBoutons)
        addAndMakeVisible (*(this->*f.membre));

    // Each id passed to getParameter must name a parameter of apvts, since the result is
    // dereferenced without a check.
    selecteur = std::make_unique<Selecteur> (*processeur.apvts.getParameter ("detection"));
    selecteur->setTooltip (texteUtf8 (bulleSelecteur));

    interrupteurEcoute = std::make_unique<Interrupteur> (*processeur.apvts.getParameter ("ecoute"), "KEY LISTEN");
    interrupteurEcoute->legende = [this] (bool on) { return legendeEcoute (on); };
    interrupteurEcoute->setTooltip (texteUtf8 (bulleEcoute));

    interrupteurExterne = std::make_unique<Interrupteur> (*processeur.apvts.getParameter ("externe"), "SC EXT");
    // The indicator queries cleBranchee each time it asks, so it follows the external key input
    // state that the timer watches.
    interrupteurExterne->indicateur = [this] { return cleBranchee(); };
    interrupteurExterne->legende = [this] (bool on) { return legendeExterne (on); };
    interrupteurExterne->setTooltip (texteUtf8 (bulleExterne));

    addAndMakeVisible (*selecteur);
    addAndMakeVisible (*interrupteurEcoute);
    addAndMakeVisible (*interrupteurExterne);

    boutonAuto = std::make_unique<BoutonAuto> (processeur);
    // A click repaints the status line at once, rather than waiting for the status text to change
    // on a later tick.
    boutonAuto->apresClic = [this] { redessinerStatut(); };
    addAndMakeVisible (*boutonAuto);

    // The size is fixed; resized lays everything out with offsets chosen for 1040 × 680.
    setSize (1040, 680);
    bulles.setLookAndFeel (&apparenceBulles);
    appliquerTheme();
    // Every 33 ms, about 30 ticks a second.
    startTimer (33);
}

GateEditor::~GateEditor()
{
    stopTimer();
    bulles.setLookAndFeel (nullptr); // no component may use apparenceBulles as it goes
}

juce::String GateEditor::legendeEcoute (bool on) const
{
    return texteUtf8 (on ? "tu entends la clé" : "écouter la clé");
}

bool GateEditor::cleBranchee() const { return processeur.porte.cleExterne.load(); }

juce::String GateEditor::legendeExterne (bool on) const
{
    if (! on)
        return texteUtf8 ("la piste elle-même");
    return texteUtf8 (cleBranchee() ? "entrée branchée" : "aucune entrée");
}

void GateEditor::redessinerStatut()
{
    // Counts every status repaint, whatever triggered it.
    ++redessins.statut;
    repaint (zoneStatut);
}

void GateEditor::resized()
{
    const auto w = getWidth();
    // The zones are set first so paint has them even when the children are not there yet. The
    // panel ends at 602 and the status line starts at 608.
    zoneEntete = { 16, 12, w - 32, 36 };
    zoneEcran = { 16, 56, w - 32, 236 };
    zonePanneau = { 16, 302, w - 32, 300 };
    zoneStatut = { 22, 608, w - 44, 18 };
    if (ecran == nullptr)
        return;

    const auto& e = zoneEntete;
    const auto& p = zonePanneau;
    // The auto button is right-aligned in the header and centred on its height.
    boutonAuto->setBounds (e.getX() + e.getWidth() - 196, e.getY() + e.getHeight() / 2 - 16, 196, 32);
    ecran->setBounds (zoneEcran);
    boutonSeuil->setBounds (p.getX() + 22, p.getY() + 6, 226, 222);
    selecteur->setBounds (p.getX() + 40, p.getY() + 232, 190, 62);

    // Two rows of 117-pixel columns from P.x + 288; the switches take the fourth column of the second.
    Bouton* const rangHaut[] = { boutonPlage.get(),    boutonRatio.get(),   boutonAttaque.get(),
                                 boutonMaintien.get(), boutonRelache.get(), boutonHysteresis.get() };
    // The null third slot leaves that column of the lower row empty; the two switches at P.x + 528
    // sit within it, between 522 and 639.
    Bouton* const rangBas[] = { boutonHpf.get(),          boutonLpf.get(), nullptr,
                                boutonAnticipation.get(), boutonMix.get(), boutonSortie.get() };
    for (int i = 0; i < 6; ++i)
    {
        const auto x = p.getX() + 288 + 117 * i;
        // The upper row is at +14 and the lower row at +164, on either side of the line
        // dessinerPanneau draws at +150.
        rangHaut[i]->setBounds (x, p.getY() + 14, 117, 116);
        if (rangBas[i] != nullptr)
            rangBas[i]->setBounds (x, p.getY() + 164, 117, 116);
    }
    interrupteurEcoute->setBounds (p.getX() + 528, p.getY() + 166, 105, 58);
    interrupteurExterne->setBounds (p.getX() + 528, p.getY() + 228, 105, 58);

    const auto carte = [] (juce::Rectangle<int> r, float rayon) {
        return Carte { (float) r.getX(), (float) r.getY(), (float) r.getWidth(), (float) r.getHeight(), rayon };
    };
    // The screen, the panel and the auto button become window-space cards whose shadows
    // dessinerFond bakes. Clearing the cache makes the next paint rebuild it with this layout.
    fond->carte = { carte (zoneEcran, 10.0f), carte (zonePanneau, 10.0f), carte (boutonAuto->getBounds(), 7.0f) };
    fond->cache = {};
}

void GateEditor::timerCallback()
{
    // Every 30 ticks, about once a second, darkModeSettingChanged is called on suivi, whose
    // callback set in the constructor runs appliquerTheme.
    if (++tics >= 30)
    {
        tics = 0;
        suivi.darkModeSettingChanged();
    }

    // The status line is repainted only when the link state flips.
    const auto relie = processeur.membre.relie.load();
    if (relie != relieVu)
    {
        relieVu = relie;
        redessinerStatut();
    }

    // A change of external key input repaints just the switch, whose indicator and caption depend
    // on it.
    const auto cle = processeur.porte.cleExterne.load();
    if (cle != cleVue)
    {
        cleVue = cle;
        ++redessins.externe;
        interrupteurExterne->repaint();
    }

    rafraichirEcran();
    boutonAuto->rafraichir();

    // The auto status text is compared by value, so an unchanged text costs no repaint.
    const auto texte = processeur.reglageAuto.lireStatut();
    if (texte != statut)
    {
        statut = texte;
        redessinerStatut();
    }
}

// Copies the settings and column count into the screen, then derives the meter's reduction and
// held peak from the latest gain history. It repaints the whole screen when a drawn setting
// changed, or else only the columns and meter zones that moved.
void GateEditor::rafraichirEcran()
{
    const auto r = processeur.lireReglages();
    const auto n = processeur.colonnesLisibles();
    auto& e = *ecran;
    const auto& vus = e.reglages;
    // Only the settings the screen draws are compared; changes to other settings do not repaint
    // it.
    const auto reglagesChanges = differe (r.seuil, vus.seuil) || differe (r.hysteresis, vus.hysteresis)
                                 || differe (r.plage, vus.plage) || r.ecoute != vus.ecoute || differe (r.mix, vus.mix);
    const auto colonnesBougees = n != e.colonnesVues;
    e.reglages = r;
    e.colonnesVues = n;

    // The six latest columns, one tick's worth at 5 ms a column.
    auto m = 0.0f;
    // Takes the worst reduction among the latest columns: with n = 100 these are 94 to 99, and
    // with fewer than six columns the range starts at 0.
    for (auto c = juce::jmax (n - 6, 0); c < n; ++c)
        m = juce::jmax (m, reductionDe (processeur.historiqueGain[GateProcessor::entreeDeColonne (c)].load (
                               std::memory_order_relaxed)));

    const auto ancienne = e.reduction;
    // The meter rises at once but falls at most 1 dB a tick, about 30 dB a second: from 20 dB with
    // a new value of 5, it shows 19.
    auto nouvelle = juce::jmax (ancienne - 1.0f, m);
    // Below 0.05 dB it snaps to zero, so the readout's "0,0 dB" and the meter's empty bar agree.
    if (nouvelle < 0.05f)
        nouvelle = 0.0f;
    e.reduction = nouvelle;

    const auto ancienneCrete = e.crete;
    // The peak follows any rise and is held for 45 ticks, about 1.5 s. It then falls 1 dB a tick,
    // never below the meter.
    if (nouvelle >= e.crete)
    {
        e.crete = nouvelle;
        e.maintienCrete = 45;
    }
    else if (--e.maintienCrete <= 0)
    {
        e.crete = juce::jmax (e.crete - 1.0f, nouvelle);
    }

    const auto metreBouge = std::abs (ancienne - nouvelle) > 0.0001f;
    if (reglagesChanges || colonnesBougees || metreBouge)
    {
        ++redessins.ecran;
        // Any settings change repaints the whole screen, since the threshold lines and banners are
        // drawn from those settings.
        if (reglagesChanges)
            e.repaint();
        else // the held peak falls on its own once its hold is over: its meter goes too
            e.redessinerZones (colonnesBougees, metreBouge || std::abs (ancienneCrete - e.crete) > 0.0001f);
    }
}

// Points courante at clair, copies its tooltip colours into apparenceBulles, pushes the change to
// bulles and repaints the whole editor.
void GateEditor::appliquerTheme()
{
    courante = &clair;
    apparenceBulles.setColour (juce::TooltipWindow::backgroundColourId, clair[Teinte::fondBulle]);
    apparenceBulles.setColour (juce::TooltipWindow::textColourId, paletteCourante()[Teinte::texte]);
    apparenceBulles.setColour (juce::TooltipWindow::outlineColourId, paletteCourante()[Teinte::bordure]);
    bulles.sendLookAndFeelChange();
    ++redessins.theme;
    repaint();
}

void GateEditor::paint (juce::Graphics& g)
{
    dessinerFond (g);
    dessinerEntete (g);
    dessinerPanneau (g);
    dessinerStatut (g);
}

void GateEditor::dessinerFond (juce::Graphics& g)
{
    // Rendered once per size at the screen's pixel density, then only copied. Past four
    // times the window's size the picture gains no detail, only memory: it is stretched.
    const auto s = juce::jlimit (1.0f, (float) echelleCacheMax, g.getInternalContext().getPhysicalPixelScaleFactor());
    // The scale is clamped between 1 and echelleCacheMax. At 2, a 1040 × 680 window caches 2080 ×
    // 1360 pixels; below 1, the cache stays at window size.
    const auto largeur = juce::roundToInt ((float) getWidth() * s);
    const auto hauteur = juce::roundToInt ((float) getHeight() * s);
    if (largeur < 1 || hauteur < 1)
        return;

    auto& f = *fond;
    // Rebuilt only when the cache is missing or its size differs; resized clears it, so a new
    // layout rebuilds it too.
    if (! (f.cache.isValid() && f.cache.getWidth() == largeur && f.cache.getHeight() == hauteur))
    {
        // Not through juce::ImageCache: its purge timer would be destroyed when the module
        // unloads, on the host's thread rather than the plug-in's message thread.
        if (! f.image.isValid() && f.donnees != nullptr)
            f.image = juce::ImageFileFormat::loadFrom (f.donnees, f.taille);
        f.cache = juce::Image (juce::Image::RGB, largeur, hauteur, false);
        juce::Graphics gc (f.cache);
        const juce::Rectangle<float> cible { (float) largeur, (float) hauteur };
        // Under the picture too: its resampling leaves part of the last column uncovered.
        gc.fillAll (juce::Colour (0xff1a1a22));
        // fillDestination covers the whole cache, cropping whatever overflows.
        if (f.image.isValid())
            gc.drawImageTransformed (f.image, juce::RectanglePlacement (juce::RectanglePlacement::fillDestination)
                                                  .getTransformToFit (f.image.getBounds().toFloat(), cible));

        // The cards are in window units, so the context is scaled to cache pixels before the
        // shadows are drawn.
        gc.addTransform (juce::AffineTransform::scale (s));
        const juce::DropShadow ombre { juce::Colours::black.withAlpha ((juce::uint8) 107), 20, { 0, 6 } };
        for (const auto& c : f.carte)
        {
            juce::Path p;
            p.addRoundedRectangle (c.x, c.y, c.largeur, c.hauteur, c.rayon);
            ombre.drawForPath (gc, p);
        }
    }

    juce::Graphics::ScopedSaveState etat (g);
    g.setOpacity (1.0f);
    // stretchToFit maps the cache back onto the window, stretching it when the screen's scale is
    // above the clamp.
    g.drawImageTransformed (f.cache,
                            juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                                .getTransformToFit (f.cache.getBounds().toFloat(), getLocalBounds().toFloat()));
}

// The header logo and tagline take their colours from sombre; the tagline starts 141 pixels right
// of the header's left edge, past the logo.
void GateEditor::dessinerEntete (juce::Graphics& g)
{
    const auto& e = zoneEntete;
    brivane::logo::dessinerLogo (g, { (float) e.getX(), (float) (e.getY() + e.getHeight() / 2) }, 15.0f,
                                 sombre[Teinte::marque], 1.0f, sombre[Teinte::logoDebut], sombre[Teinte::logoFin]);
    g.setColour (sombre[Teinte::texteAttenue]);
    g.setFont (police (12.0f, juce::Font::plain));
    g.drawText (texteUtf8 ("le gate / expandeur : coupe le bruit entre les phrases, resserre la batterie"),
                juce::Rectangle<int> (e.getX() + 141, e.getY(), juce::jmax (e.getWidth() - 141, 0), e.getHeight()),
                juce::Justification::centredLeft, false);
}

// Paints the panel card behind the child controls: gradient fill, a soft accent glow behind the
// threshold knob, outline and a 1-pixel highlight along the top. It then adds a vertical separator
// right of the threshold column, a double line between the two knob rows, a separator left of the
// mix knob and the three section titles.
void GateEditor::dessinerPanneau (juce::Graphics& g)
{
    const auto& pal = paletteCourante();
    const auto p = zonePanneau.toFloat();

    g.setGradientFill (juce::ColourGradient (pal[Teinte::panneauHaut], 0.0f, p.getY(), pal[Teinte::panneauBas], 0.0f,
                                             p.getBottom(), false));
    g.fillRoundedRectangle (p, 10.0f);

    {
        juce::Graphics::ScopedSaveState etat (g);
        g.reduceClipRegion (zonePanneau);
        // The glow centres on the threshold knob's middle, 96 pixels below its top, and fades out
        // over 130 pixels; the clip keeps it inside the panel.
        const juce::Point<float> c { (float) boutonSeuil->getX() + (float) boutonSeuil->getWidth() / 2.0f,
                                     (float) boutonSeuil->getY() + 96.0f };
        g.setGradientFill (juce::ColourGradient (pal[Teinte::accent].withAlpha ((juce::uint8) 18), c,
                                                 pal[Teinte::accent].withAlpha ((juce::uint8) 0),
                                                 c.translated (130.0f, 0.0f), true));
        g.fillEllipse (c.x - 130.0f, c.y - 130.0f, 260.0f, 260.0f);
    }

    g.setColour (pal[Teinte::contour]);
    g.drawRoundedRectangle (p.getX() + 0.5f, p.getY() + 0.5f, juce::jmax (p.getWidth() - 1.0f, 0.0f),
                            juce::jmax (p.getHeight() - 1.0f, 0.0f), 10.0f, 1.0f);

    g.setColour (pal[Teinte::refletPanneau]);
    // The highlight is drawn only if some width remains after its 10-pixel insets.
    if (p.getRight() - 10.0f > p.getX() + 10.0f)
        g.fillRect (p.getX() + 10.0f, std::trunc (p.getY()) + 1.0f, p.getWidth() - 20.0f, 1.0f);

    dessinerSeparateur (g, p.getX() + 272.0f, p.getY() + 20.0f, p.getBottom() - 20.0f);

    const auto y0 = p.getY() + 150.0f;
    const auto x1 = p.getX() + 292.0f;
    const auto x2 = p.getRight() - 20.0f;
    if (x2 > x1)
    {
        g.setColour (pal[Teinte::separateurPanneau]);
        g.fillRect (x1, std::trunc (y0), x2 - x1, 1.0f);
        g.setColour (pal[Teinte::bordSeparateur]);
        g.fillRect (x1, std::trunc (y0) + 1.0f, x2 - x1, 1.0f);
    }

    const auto xMix = (float) boutonMix->getX();
    // Placed from the mix knob's own position, so it follows the layout in resized.
    dessinerSeparateur (g, xMix - 1.0f, y0 + 14.0f, p.getBottom() - 14.0f);

    g.setColour (avecIntensite (pal[Teinte::texteAttenue], 0.55f));
    g.setFont (policeTitre (8.5f));
    const auto titre = [&] (const char* texte, float x, float y, float largeur) {
        g.drawText (texteUtf8 (texte), juce::Rectangle<float> (x, y, largeur, 11.0f), juce::Justification::centredLeft,
                    true);
    };
    titre ("LE DÉTECTEUR", (float) boutonHpf->getX() + 8.0f, y0 + 3.0f, 335.0f);
    titre ("LA SORTIE", xMix + 8.0f, y0 + 3.0f, 218.0f);
    titre ("LA PORTE", (float) boutonPlage->getX() + 8.0f, p.getY() + 3.0f, 300.0f);
}

// Two 1-pixel lines side by side at a whole-pixel x, a dark one and then a lighter edge; an empty
// or inverted span draws nothing.
void GateEditor::dessinerSeparateur (juce::Graphics& g, float x, float y1, float y2)
{
    if (y2 <= y1)
        return;
    const auto& pal = paletteCourante();
    g.setColour (pal[Teinte::separateur]);
    g.fillRect (std::trunc (x), y1, 1.0f, y2 - y1);
    g.setColour (pal[Teinte::bordSeparateur]);
    g.fillRect (std::trunc (x) + 1.0f, y1, 1.0f, y2 - y1);
}

juce::String GateEditor::texteLatence() const
{
    const auto frequence = processeur.getSampleRate();
    // Converts the reported latency from samples to ms: 240 samples at 48000 Hz give 5,0. With no
    // sample rate yet, it shows 5,0.
    const auto ms = frequence > 0.0 ? (double) processeur.porte.latence.load() * 1000.0 / frequence : 5.0;
    return formaterNombre (ms, 1);
}

void GateEditor::dessinerStatut (juce::Graphics& g)
{
    const auto& s = zoneStatut;
    const auto lien = processeur.membre.relie.load() ? texteUtf8 (" · relié à Pelvorin") : juce::String();
    const auto petite = police (11.0f, juce::Font::plain);
    g.setColour (sombre[Teinte::texteAttenue]);
    g.setFont (petite);

    // With no auto status, one line holds the description, the latency and the link note, shrunk
    // as far as 0.85 to fit.
    if (statut.isEmpty())
    {
        g.drawFittedText (texteUtf8 ("Détection liée en stéréo, anticipée de Lookahead : le début des mots n'est "
                                     "jamais coupé · latence ")
                              + texteLatence() + texteUtf8 (" ms (compensée par le logiciel)") + lien,
                          s, juce::Justification::centredLeft, 1, 0.85f);
        return;
    }

    const auto droite = "latence " + texteLatence() + " ms" + lien;
    // Otherwise the latency is right-aligned in its measured width plus 4 pixels, capped at the
    // zone, with a 16-pixel gap kept before it. With a 996-pixel zone and a 120-pixel latency, 860
    // pixels remain.
    const auto w1 = juce::jmin (juce::roundToInt (petite.getStringWidthFloat (droite)) + 4, s.getWidth());
    g.drawText (droite, juce::Rectangle<int> (s.getRight() - w1, s.getY(), w1, s.getHeight()),
                juce::Justification::centredRight, false);
    auto reste = s.getWidth() - w1;
    reste -= juce::jmin (reste, 16);

    // In the error state the AUTO label is left out and the status text is drawn plain in the
    // alert colour; otherwise the text follows the label in bold.
    const auto erreur = processeur.reglageAuto.etat.load() == brivane::autoreglage::Auto::erreur;
    auto x = s.getX();
    if (! erreur)
    {
        const auto titre = policeTitre (10.5f);
        const juce::String libelle ("AUTO  ");
        const auto w2 = juce::jmin (juce::roundToInt (titre.getStringWidthFloat (libelle)) + 2, reste);
        g.setColour (sombre[Teinte::libelleAuto]);
        g.setFont (titre);
        g.drawText (libelle, juce::Rectangle<int> (s.getX(), s.getY(), w2, s.getHeight()),
                    juce::Justification::centredLeft, false);
        x += w2;
        reste -= w2;
    }
    g.setColour (erreur ? sombre[Teinte::alerte] : sombre[Teinte::texte]);
    g.setFont (police (11.5f, erreur ? juce::Font::plain : juce::Font::bold));
    g.drawFittedText (statut, juce::Rectangle<int> (x, s.getY(), reste, s.getHeight()),
                      juce::Justification::centredLeft, 1, 0.8f);
}
