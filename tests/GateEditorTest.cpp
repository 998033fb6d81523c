/*
 * Tests for GateEditor, the gate plugin's window, built on a real GateProcessor. The fixture swaps
 * the dark-mode source for a flag the test controls and stops the member thread before it builds
 * the window. The tests then read the window's members directly: layout rectangles, knob
 * formatters and labels, tooltips, repaint counters, the gain meter and the cached background.
 * Most tests drive the window by calling its timer callback through tic() instead of running the
 * message loop, so each tick is counted exactly. colonnes() writes the gain history and column
 * count that the window reads from the processor on each tick.
 */
#include "editor/GateEditor.h"
#include "editor/Bouton.h"
#include "editor/BoutonAuto.h"
#include "editor/Ecran.h"
#include "editor/Interrupteur.h"
#include "editor/Palette.h"
#include "editor/Selecteur.h"
#include "editor/Suivi.h"
#include "processor/GateProcessor.h"

#include "support/Attente.h"
#include "support/CompteurAllocations.h"
#include "support/ParametresEssai.h"
#include "support/Rendu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <malloc.h>

namespace
{
// Builds a juce::String from UTF-8 bytes, so expected texts holding characters such as "−", "∞" or
// "é" compare equal to the editor's strings.
juce::String u (const char* texte) { return juce::String (juce::CharPointer_UTF8 (texte)); }

struct GateEditorTest : ::testing::Test
{
    // The initialiser copies the current dark-mode source before the body replaces it, so the
    // destructor can put it back.
    GateEditorTest()
        : sourceDesktop (brivane::theme::sourceSombre())
    {
        // From here the theme asks sombreDesktop, so a test flips dark mode by setting that field.
        // The lambda captures this, so it must not outlive the fixture.
        brivane::theme::sourceSombre() = [this] { return sombreDesktop; };
        // The link flag is the test's to set: the member's thread, unconnected, would clear it.
        processeur.membre.stopThread (5000);
        // The window is built only after the member thread has stopped, so it never sees a link
        // flag that the thread has changed.
        fenetre = std::make_unique<GateEditor> (processeur);
    }
    ~GateEditorTest() override
    {
        // The window goes first, while the lambda it may call still points at a live fixture; only
        // then is the saved source restored.
        fenetre.reset();
        brivane::theme::sourceSombre() = sourceDesktop;
    }

    /** Ticks as the timer would, and what the display's counter says they repainted. */
    int tic (int n = 1)
    {
        // Calling timerCallback directly makes each tick happen at once and be counted exactly.
        // The return value is how far the display's repaint counter moved, for example 1 when one
        // of three ticks repainted.
        const auto avant = fenetre->redessins.ecran;
        for (int i = 0; i < n; ++i)
            fenetre->timerCallback();
        return fenetre->redessins.ecran - avant;
    }

    // Fills every slot of the gain history with one gain and sets how many columns count as
    // written. For example, colonnes(0.5f, 100) makes the last columns before 100 all read 0.5.
    void colonnes (float gain, std::int32_t compte)
    {
        for (auto& g : processeur.historiqueGain)
            g.store (gain);
        processeur.colonnesEcrites.store (compte);
    }

    // What the replaced dark-mode source returns; false gives the light palette.
    bool sombreDesktop = false;
    std::function<bool()> sourceDesktop;
    // Declared before fenetre, so the editor that refers to it is destroyed first.
    GateProcessor processeur;
    std::unique_ptr<GateEditor> fenetre;
};

// Window 1040 by 680, fixed size. The zones keep a 16 px margin on each side (1040 − 2·16 = 1008)
// and stack down the window: header from 12 to 48, display from 56 to 292, panel from 302 to 602,
// then the status line from 608, inset a further 6 px.
TEST_F (GateEditorTest, zonesEtPlacesALaTailleDeLaFenetre)
{
    auto& f = *fenetre;
    EXPECT_EQ (f.getWidth(), 1040);
    EXPECT_EQ (f.getHeight(), 680);
    EXPECT_FALSE (f.isResizable());
    EXPECT_EQ (f.zoneEntete, juce::Rectangle<int> (16, 12, 1008, 36));
    EXPECT_EQ (f.zoneEcran, juce::Rectangle<int> (16, 56, 1008, 236));
    EXPECT_EQ (f.zonePanneau, juce::Rectangle<int> (16, 302, 1008, 300));
    EXPECT_EQ (f.zoneStatut, juce::Rectangle<int> (22, 608, 996, 18));

    // The six small knobs in each row are 117 px apart from x 304 (304, 421, … 889, ending at
    // 1006). The two switches are stacked in the gap of the lower row's third column.
    const std::pair<juce::Component*, juce::Rectangle<int>> places[] = {
        { f.boutonAuto.get(), { 828, 14, 196, 32 } },           { f.ecran.get(), { 16, 56, 1008, 236 } },
        { f.boutonSeuil.get(), { 38, 308, 226, 222 } },         { f.selecteur.get(), { 56, 534, 190, 62 } },
        { f.boutonPlage.get(), { 304, 316, 117, 116 } },        { f.boutonRatio.get(), { 421, 316, 117, 116 } },
        { f.boutonAttaque.get(), { 538, 316, 117, 116 } },      { f.boutonMaintien.get(), { 655, 316, 117, 116 } },
        { f.boutonRelache.get(), { 772, 316, 117, 116 } },      { f.boutonHysteresis.get(), { 889, 316, 117, 116 } },
        { f.boutonHpf.get(), { 304, 466, 117, 116 } },          { f.boutonLpf.get(), { 421, 466, 117, 116 } },
        { f.interrupteurEcoute.get(), { 544, 468, 105, 58 } },  { f.interrupteurExterne.get(), { 544, 530, 105, 58 } },
        { f.boutonAnticipation.get(), { 655, 466, 117, 116 } }, { f.boutonMix.get(), { 772, 466, 117, 116 } },
        { f.boutonSortie.get(), { 889, 466, 117, 116 } },
    };
    // Each widget must sit at its place as a direct, visible child of the window, not inside
    // another component.
    for (const auto& [widget, place] : places)
    {
        EXPECT_EQ (widget->getBounds(), place) << place.toString();
        EXPECT_EQ (widget->getParentComponent(), &f);
        EXPECT_TRUE (widget->isVisible());
    }

    // The background draws three rounded cards that match zoneEcran, zonePanneau and the Auto
    // button's bounds. The first two have radius 10, the button's card radius 7.
    ASSERT_EQ (f.fond->carte.size(), 3u);
    const GateEditor::Carte cartes[] = { { 16, 56, 1008, 236, 10 },
                                         { 16, 302, 1008, 300, 10 },
                                         { 828, 14, 196, 32, 7 } };
    for (size_t i = 0; i < 3; ++i)
    {
        const auto& c = f.fond->carte[i];
        EXPECT_EQ (juce::Rectangle<float> (c.x, c.y, c.largeur, c.hauteur),
                   juce::Rectangle<float> (cartes[i].x, cartes[i].y, cartes[i].largeur, cartes[i].hauteur));
        EXPECT_EQ (c.rayon, cartes[i].rayon);
    }
    // With sombreDesktop false at construction, the light palette is the current one.
    EXPECT_EQ (&brivane::theme::paletteCourante(), &brivane::theme::clair);
}

// The pairs pin each formatter's edges. Range reads −∞ at −80 but "−79,9 dB" just above. Ratio
// reads ∞ · GATE at 30 but "1:29,99" just below. LPF reads Off at 19999.5 and kHz at 19999.
// Numbers use a decimal comma and the U+2212 minus sign.
TEST_F (GateEditorTest, lesTextesDesValeurs)
{
    struct Cas
    {
        // A pointer to a GateEditor member, so one table can cover every knob.
        std::unique_ptr<GateEditor::Bouton> GateEditor::*bouton;
        double v;
        const char* texte;
    };
    // The rounding cases fix how halves go: Hold 151.5 shows 152, and Mix 50.5 and 51.5 show 50
    // and 52.
    const Cas cas[] = {
        { &GateEditor::boutonSeuil, -40.0, "−40,0 dB" },    { &GateEditor::boutonPlage, -80.0, "−∞" },
        { &GateEditor::boutonPlage, -12.3, "−12,3 dB" },    { &GateEditor::boutonRatio, 30.0, "∞ · GATE" },
        { &GateEditor::boutonRatio, 4.0, "1:4,0" },         { &GateEditor::boutonAttaque, 0.5, "0,50 ms" },
        { &GateEditor::boutonMaintien, 151.5, "152 ms" },   { &GateEditor::boutonRelache, 2000.0, "2000 ms" },
        { &GateEditor::boutonHysteresis, 4.0, "4,0 dB" },   { &GateEditor::boutonHpf, 1200.0, "1,2 kHz" },
        { &GateEditor::boutonLpf, 19999.5, "Off" },         { &GateEditor::boutonLpf, 19999.0, "19,999 kHz" },
        { &GateEditor::boutonAnticipation, 2.0, "2,0 ms" }, { &GateEditor::boutonMix, 50.5, "50 %" },
        { &GateEditor::boutonMix, 51.5, "52 %" },           { &GateEditor::boutonSortie, -1.0, "−1,0 dB" },
        { &GateEditor::boutonRatio, 29.99, "1:29,99" },     { &GateEditor::boutonPlage, -79.9, "−79,9 dB" },
    };
    for (const auto& c : cas)
        EXPECT_EQ (((*fenetre).*c.bouton)->formateur (c.v), u (c.texte)) << c.texte;

    EXPECT_EQ (fenetre->boutonSeuil->sousTitre, u ("en dessous, c'est baissé"));
    EXPECT_TRUE (fenetre->boutonSeuil->grand);
    EXPECT_EQ (fenetre->boutonMix->modeCouleur, 1);
    EXPECT_EQ (fenetre->boutonRatio->etiquetteMin, "1:1,5");
}

// Each knob's two scale labels, checked as exact strings. Some use words or units instead of
// numbers, such as DRY/WET, Off and "2 s".
TEST_F (GateEditorTest, lesEtiquettesDesBoutsDeChaqueEchelle)
{
    struct Cas
    {
        std::unique_ptr<GateEditor::Bouton> GateEditor::*bouton;
        const char *min, *max;
    };
    const Cas cas[] = {
        { &GateEditor::boutonSeuil, "−80", "0" },     { &GateEditor::boutonPlage, "−∞", "−6" },
        { &GateEditor::boutonRatio, "1:1,5", "∞" },   { &GateEditor::boutonAttaque, "0,1", "50" },
        { &GateEditor::boutonMaintien, "0", "500" },  { &GateEditor::boutonRelache, "5", "2 s" },
        { &GateEditor::boutonHysteresis, "0", "12" }, { &GateEditor::boutonHpf, "20", "2k" },
        { &GateEditor::boutonLpf, "100", "Off" },     { &GateEditor::boutonAnticipation, "0", "5" },
        { &GateEditor::boutonMix, "DRY", "WET" },     { &GateEditor::boutonSortie, "−12", "+12" },
    };
    for (const auto& c : cas)
    {
        const auto& bouton = *((*fenetre).*c.bouton);
        EXPECT_EQ (bouton.etiquetteMin, u (c.min)) << bouton.titre;
        EXPECT_EQ (bouton.etiquetteMax, u (c.max)) << bouton.titre;
    }
}

// The tooltips are checked in part: a full text, two substrings and an ending.
TEST_F (GateEditorTest, lesBullesSontCellesDuProduit)
{
    auto& f = *fenetre;
    EXPECT_EQ (f.boutonSortie->getTooltip(), "Output : le volume de sortie.");
    EXPECT_TRUE (f.boutonHysteresis->getTooltip().contains (u ("(Threshold − Hysteresis) : pas de « mitraillette »")));
    EXPECT_TRUE (f.boutonSeuil->getTooltip().contains (u ("ta voix — tu peux")));
    EXPECT_TRUE (f.interrupteurExterne->getTooltip().endsWith (u ("quand une entrée est branchée.")));
    // Every child that can carry a tooltip is checked, so a newly added control is covered without
    // changing the test.
    for (auto* c : f.getChildren())
    {
        auto* bulle = dynamic_cast<juce::SettableTooltipClient*> (c);
        // dynamic_cast yields nullptr for children that carry no tooltip.
        if (bulle == nullptr)
            continue;                                                                  // the tooltip window itself
        EXPECT_FALSE (bulle->getTooltip().containsChar (0xa0)) << bulle->getTooltip(); // ordinary spaces only
    }
}

// What JUCE's tooltip window would show with the pointer resting at each point of the window:
// it asks only the component under the pointer (a knob hands the mouse to its slider), and in
// a host that keeps the keyboard focus.
TEST_F (GateEditorTest, chaqueBulleParaitSousLePointeurTelleQuelle)
{
    // One tooltipped control: a name for failure messages, points inside it in window coordinates,
    // and the exact text expected.
    struct Cas
    {
        const char* controle;
        std::vector<juce::Point<int>> points;
        const char* texte;
    };
    // The points come from the bounds in the layout test. For example, RANGE at (304, 316, 117 ×
    // 116) contains both (362, 367) and (335, 340). Checking two points per knob finds a child
    // that covers only part of it.
    const Cas cas[] = {
        { "THRESHOLD",
          { { 151, 412 }, { 91, 352 } },
          "Threshold : le seuil. Quand la piste le dépasse, la porte s'ouvre et le son passe tel "
          "quel ; en dessous, il est baissé (de Range au plus). Place-le entre le souffle et ta "
          "voix — tu peux aussi glisser la ligne blanche sur l'onde." },
        { "RANGE",
          { { 362, 367 }, { 335, 340 } },
          "Range : de combien la porte fermée baisse le son. −6 dB : en douceur (le souffle reste, "
          "plus discret) ; tout en bas, −∞ : le silence complet." },
        { "RATIO",
          { { 479, 367 }, { 452, 340 } },
          "Ratio : la pente sous le seuil. 1:2 = expandeur doux (chaque dB sous le seuil en retire "
          "un de plus : très naturel sur une voix) ; plus haut, plus franc ; tout en haut, ∞ = le "
          "gate franc (Range d'un coup)." },
        { "ATTACK",
          { { 596, 367 }, { 569, 340 } },
          "Attack : la vitesse d'ouverture (le temps pour s'ouvrir à 90 %). Court pour une "
          "batterie, quelques ms pour une voix. Avec Lookahead, la porte s'ouvre AVANT le son : "
          "rien n'est coupé." },
        { "HOLD",
          { { 713, 367 }, { 686, 340 } },
          "Hold : une fois le son retombé sous le seuil, la porte reste encore ouverte ce temps-là "
          "avant de se fermer (elle ne se ferme pas entre deux syllabes)." },
        { "RELEASE",
          { { 830, 367 }, { 803, 340 } },
          "Release : la vitesse de fermeture (le temps pour se fermer à 90 % : −20 dB). Court : la "
          "batterie est resserrée ; 150 à 250 ms sur une voix : le souffle s'efface en douceur." },
        { "HYSTERESIS",
          { { 947, 367 }, { 920, 340 } },
          "Hysteresis : la porte s'ouvre au Threshold, mais ne se referme que plus bas (Threshold − "
          "Hysteresis) : pas de « mitraillette » quand le son hésite autour du seuil." },
        { "SC HPF",
          { { 362, 517 }, { 335, 490 } },
          "SC HPF : le détecteur n'écoute pas le grave sous cette fréquence (un grondement, la "
          "clim, le kick dans le micro de la caisse claire). Le son, lui, n'est pas filtré." },
        { "SC LPF",
          { { 479, 517 }, { 452, 490 } },
          "SC LPF : le détecteur n'écoute pas l'aigu au-dessus de cette fréquence (isoler le kick : "
          "150 Hz ; pas de déclenchement sur le charley). Off : tout est écouté. Le son, lui, n'est "
          "pas filtré." },
        { "LOOKAHEAD",
          { { 713, 517 }, { 686, 490 } },
          "Lookahead : le détecteur entend chaque son jusqu'à 5 ms avant qu'il n'arrive : la porte "
          "est déjà ouverte, le début des mots et des coups n'est jamais coupé. (Le plugin a "
          "toujours 5 ms de latence, compensées par le logiciel.)" },
        { "MIX",
          { { 830, 517 }, { 803, 490 } },
          "Mix : le mélange avec le son d'origine. DRY = la piste sans le gate, WET = tout traité "
          "(en dessous de 100 %, le bruit est baissé moins fort)." },
        { "OUTPUT", { { 947, 517 }, { 920, 490 } }, "Output : le volume de sortie." },
        { "DETECTION",
          { { 151, 565 } },
          "Detection : PEAK réagit aux crêtes (rapide et sûr : rien n'est coupé ; conseillé), RMS "
          "au niveau moyen (plus doux, ignore les petits clics)." },
        { "KEY LISTEN",
          { { 596, 497 } },
          "Key Listen : pour régler SC HPF et SC LPF. Tu entends ce que le détecteur entend (la clé "
          "filtrée). Pense à l'éteindre ensuite !" },
        { "SC EXT",
          { { 596, 559 } },
          "SC Ext : la porte écoute l'entrée sidechain externe (une autre piste, branchée dans ton "
          "logiciel) au lieu de la piste elle-même — par exemple, ouvrir une basse au rythme du "
          "kick. La diode s'allume quand une entrée est branchée." },
        { "display",
          { { 520, 174 }, { 26, 66 } },
          "L'onde qui défile (en dB : on voit le souffle). En gris ce qui arrive, en ROUGE ce qui "
          "passe ; les moments où la porte est ouverte sont surlignés. La ligne blanche est le "
          "Threshold : GLISSE-LA à la souris (double-clic : −40 dB). La ligne fine en dessous : là "
          "où la porte se referme (Threshold − Hysteresis). En bas, le gain ; à droite, la "
          "réduction en ce moment." },
        { "AUTO",
          { { 926, 30 } },
          "Auto : lance la lecture et clique. Il écoute ta piste 6 secondes, puis règle les boutons "
          "d'après le son. Clique encore pour revenir aux réglages d'avant. Il mesure le bruit de "
          "fond et le niveau de ta piste, place le Threshold entre les deux et choisit le reste "
          "d'après l'instrument." },
    };
    // Seventeen controls carry a tooltip: twelve knobs, the selector, two switches, the display
    // and Auto. A lost row fails here instead of going unnoticed.
    ASSERT_EQ (std::size (cas), 17u);
    fenetre->setVisible (true); // as a host shows it: JUCE finds nothing in a hidden component
    for (const auto& c : cas)
        for (const auto& p : c.points)
        {
            // getComponentAt returns the deepest visible child under the point, which is the
            // component whose tip the tooltip window would ask for.
            auto* sous = fenetre->getComponentAt (p);
            ASSERT_NE (sous, nullptr) << c.controle;
            // bulles is the window's tooltip window. Asking it for the tip of the component found
            // reproduces what the user would see, whatever the component passes up.
            EXPECT_EQ (fenetre->bulles.getTipFor (*sous).toStdString(), std::string (c.texte))
                << c.controle << " at " << p.toString();
        }
}

// The first tick always repaints, because the remembered values start unset. After that only the
// five watched settings (seuil, hysteresis, plage, ecoute, mix) make the next tick repaint, and
// only once per change.
TEST_F (GateEditorTest, leMinuteurNeRedessineLEcranQueSurLesReglagesSurveilles)
{
    EXPECT_EQ (tic(), 1); // the count starts at −1
    EXPECT_EQ (tic (3), 0);

    const std::pair<const char*, float> autres[] = { { "ratio", 2.0f },        { "attaque", 10.0f },
                                                     { "maintien", 100.0f },   { "relache", 300.0f },
                                                     { "anticipation", 4.0f }, { "hpf", 500.0f },
                                                     { "lpf", 5000.0f },       { "detection", 1.0f },
                                                     { "externe", 1.0f },      { "sortie", 3.0f } };
    for (const auto& [id, v] : autres)
    {
        // Each of the other ten settings changes here, and the display must stay untouched.
        essais::regler (processeur, id, v);
        EXPECT_EQ (tic(), 0) << id;
    }
    const std::pair<const char*, float> surveilles[] = {
        { "seuil", -20.0f }, { "hysteresis", 8.0f }, { "plage", -60.0f }, { "ecoute", 1.0f }, { "mix", 50.0f }
    };
    for (const auto& [id, v] : surveilles)
    {
        essais::regler (processeur, id, v);
        EXPECT_EQ (tic(), 1) << id;
        EXPECT_EQ (tic(), 0) << id;
    }

    // A setting that reads as no number counts as changed at every tick.
    essais::brute (processeur, "mix", std::numeric_limits<float>::quiet_NaN());
    // NaN is unequal to itself, so a NaN mix never matches its remembered value, and each of the
    // three ticks repaints.
    EXPECT_EQ (tic (3), 3);
}

// A gain of 10^(−12/20) ≈ 0.251 across the six columns reads as 12 dB of reduction, and the peak
// takes the same value.
TEST_F (GateEditorTest, leVuMetreDescendDUnDbParTicEtLaCreteTient45Tics)
{
    colonnes (std::pow (10.0f, -12.0f / 20.0f), 6);
    tic();
    auto& e = *fenetre->ecran;
    EXPECT_NEAR (e.reduction, 12.0f, 1e-4f);
    EXPECT_NEAR (e.crete, 12.0f, 1e-4f);

    colonnes (1.0f, 6); // nothing reduced from now on, the count unchanged
    // At gain 1 the shown reduction falls by exactly 1 dB a tick (12, 11, … 0), and each of these
    // twelve ticks repaints.
    for (int i = 1; i <= 12; ++i)
    {
        EXPECT_EQ (tic(), 1) << i;
        EXPECT_NEAR (e.reduction, (float) (12 - i), 1e-3f) << i;
    }
    EXPECT_EQ (e.reduction, 0.0f);
    EXPECT_EQ (tic(), 0); // the peak alone moves nothing on screen
    // The peak was set on tick 1; ticks 2 to 45 here leave it at 12. The 46th tick is the first to
    // drop it, by 1 dB.
    for (int i = 15; i <= 45; ++i)
        tic();
    EXPECT_NEAR (e.crete, 12.0f, 1e-4f);
    tic();
    EXPECT_NEAR (e.crete, 11.0f, 1e-4f);
}

namespace
{
// What a component asks to have repainted: JUCE hands every repaint to its cached image first.
struct ZonesDemandees : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    // Returning false, like invalidate below, makes JUCE stop handling the repaint here, so
    // nothing goes on to the screen.
    bool invalidateAll() override
    {
        tout = true;
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& zone) override
    {
        zones.add (zone);
        return false;
    }
    void releaseResources() override {}

    // True when the whole component was asked for, or when each rectangle of cible lies inside the
    // areas recorded. A partial repaint that misses any target rectangle returns false.
    bool couvre (const juce::RectangleList<int>& cible) const
    {
        if (tout)
            return true;
        for (const auto& r : cible)
            if (! zones.containsRectangle (r))
                return false;
        return true;
    }

    juce::RectangleList<int> zones;
    bool tout = false;
};
} // namespace

// Covers the case where the peak falls while new columns arrive: the partial repaint for the
// columns must also include the peak meter.
TEST_F (GateEditorTest, laCreteQuiRetombeSeRedessineAvecLesColonnes)
{
    // A held peak of 12 dB, the reduction back at 0 and steady, the columns moving on: once the
    // hold is over the peak falls a dB a tick, and its meter must be in what is repainted.
    colonnes (std::pow (10.0f, -12.0f / 20.0f), 6);
    tic();
    auto& e = *fenetre->ecran;
    std::int32_t compte = 6;
    // Each of the 44 ticks advances the column count by 2, so the columns keep moving while the
    // reduction stays at 0.
    for (int i = 0; i < 44; ++i) // the tick that set the peak was the first of its 45
        colonnes (1.0f, compte += 2), tic();
    ASSERT_EQ (e.reduction, 0.0f);
    ASSERT_NEAR (e.crete, 12.0f, 1e-4f);

    // The component takes ownership of the spy; setting nullptr at the end deletes it.
    auto* espion = new ZonesDemandees();
    e.setCachedComponentImage (espion);
    espion->tout = false; // setting it repaints the whole display once
    colonnes (1.0f, compte += 2);
    // The tick after the 45-tick hold lowers the peak to 11 and repaints the display once.
    EXPECT_EQ (tic(), 1);
    EXPECT_NEAR (e.crete, 11.0f, 1e-4f);
    EXPECT_FALSE (espion->tout); // new columns repaint only their areas
    // zonesChangeantes gives the display's changing areas for its two flags. Each of those areas
    // must be among what this tick asked to repaint.
    EXPECT_TRUE (espion->couvre (e.zonesChangeantes (true, true)));
    e.setCachedComponentImage (nullptr);
}

namespace
{
/** How one widget shows a parameter's real value. */
struct Montre
{
    const char* id;
    float valeurs[2]; // set in turn
    std::function<bool (GateEditor&, float)> montre;
};

// Range checks the slider value, Detection the selector's choice and Key Listen the switch state,
// which is on when the value is above 0.5.
const Montre montres[] = {
    { "plage", { -60.0f, -20.0f }, [] (GateEditor& f, float v) { return f.boutonPlage->curseur.getValue() == v; } },
    { "detection", { 1.0f, 0.0f }, [] (GateEditor& f, float v) { return f.selecteur->choix == (int) v; } },
    { "ecoute", { 1.0f, 0.0f }, [] (GateEditor& f, float v) { return f.interrupteurEcoute->actif == (v > 0.5f); } },
    // The display draws the value at paint time: its own repaint is what shows it.
    { "seuil",
      { -20.0f, -50.0f },
      [] (GateEditor& f, float v) {
          // dynamic_cast returns nullptr when no spy is installed, so the check fails instead of
          // reading a foreign image.
          auto* zones = dynamic_cast<ZonesDemandees*> (f.ecran->getCachedComponentImage());
          return zones != nullptr && zones->tout && f.boutonSeuil->curseur.getValue() == v;
      } },
};

/** Sets a parameter as JUCE's VST3 wrapper applies a host's change inside its process call. */
void commeLeWrapper (juce::RangedAudioParameter& p, float valeurReelle)
{
    // For example, a Range value of −60 becomes its 0–1 position before setValue, which takes only
    // normalised values.
    const auto v = p.convertTo0to1 (valeurReelle);
    p.setValue (v);
    p.sendValueChangedMessageToListeners (v);
}
} // namespace

TEST_F (GateEditorTest, lAutomationDuFilAudioNAllouePasEtParaitAuTourSuivant)
{
    // With the timer stopped, only the threshold attachment can make the display repaint in full.
    fenetre->stopTimer(); // the display's repaint must come from its attachment alone
    auto* zones = new ZonesDemandees();
    fenetre->ecran->setCachedComponentImage (zones);
    for (const auto& m : montres)
    {
        // The parameter is looked up by its id once per control; the rounds below change it in
        // place.
        auto& param = essais::parametre (processeur, m.id);
        long allocations = 0;
        // Several rounds, the message loop run between them: each change meets an empty queue.
        for (int tour = 0; tour < 10; ++tour)
        {
            const auto v = m.valeurs[tour % 2];
            zones->tout = false;
            // A separate thread plays the audio thread. Only the allocations counted while the
            // value is set are added up.
            std::thread audio ([&] {
                CompteurAllocations compteur;
                commeLeWrapper (param, v);
                allocations += compteur.allocations();
            });
            // Join orders the thread's write to allocations before the reads below. The wait then
            // gives the message loop time to carry the change to the window.
            audio.join();
            EXPECT_TRUE (essais::attendre ([&] { return m.montre (*fenetre, v); }, 2000)) << m.id << " " << v;
        }
        // Summed over all ten rounds, the count must be zero: no change on the audio thread may
        // allocate.
        EXPECT_EQ (allocations, 0) << m.id;
    }
    fenetre->ecran->setCachedComponentImage (nullptr);
}

// On the message thread the same change is shown before the call returns, with no message loop run
// in between.
TEST_F (GateEditorTest, unChangementSurLeFilDesMessagesParaitAussitot)
{
    auto* zones = new ZonesDemandees();
    fenetre->ecran->setCachedComponentImage (zones);
    for (const auto& m : montres)
        for (const auto v : m.valeurs)
        {
            // The spy's flag is cleared before each change, so only that change's repaint can set
            // it again.
            zones->tout = false;
            commeLeWrapper (essais::parametre (processeur, m.id), v);
            EXPECT_TRUE (m.montre (*fenetre, v)) << m.id << " " << v;
        }
    fenetre->ecran->setCachedComponentImage (nullptr);
}

// Each case puts one gain into the newest column, slot 99, with all other columns at 1. The
// expected reductions are −20·log10(gain), with limits. 0.5 gives 6.0206 dB. 0 and 0.00001 both
// give the cap of 100 dB. A gain above 1 gives 0, and NaN and infinity also read 0.
TEST_F (GateEditorTest, leVuMetreLitLesSixDernieresColonnes)
{
    struct Cas
    {
        float gain;
        float reduction;
    };
    const Cas cas[] = { { 0.00001f, 100.0f },
                        { 0.0f, 100.0f },
                        { 2.0f, 0.0f },
                        { 0.5f, 6.0206f },
                        { 0.99f, 0.0873f }, // just above the 0.05 dB floor: shown
                        { 0.995f, 0.0f },   // 0.0435 dB, under the floor: shown as 0
                        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
                        { std::numeric_limits<float>::infinity(), 0.0f } };
    for (const auto& c : cas)
    {
        // Reset first: the shown reduction falls only 1 dB a tick, so a 100 dB case would
        // otherwise linger into the next one.
        fenetre->ecran->reduction = 0.0f;
        colonnes (1.0f, 100);
        processeur.historiqueGain[99].store (c.gain);
        tic();
        EXPECT_NEAR (fenetre->ecran->reduction, c.reduction, 1e-4f) << c.gain;
        EXPECT_FALSE (std::isnan (fenetre->ecran->reduction));
    }

    // A column older than the last six is not read.
    fenetre->ecran->reduction = 0.0f;
    colonnes (1.0f, 100);
    // With 100 columns written, the last six are slots 94 to 99. Slot 93, the seventh from the
    // end, must be ignored even though its gain of 0 would read as 100 dB.
    processeur.historiqueGain[93].store (0.0f);
    tic();
    EXPECT_EQ (fenetre->ecran->reduction, 0.0f);
}

// Each input has its own repaint counter: the link flag and the status text share statut, and the
// external key has externe. Each counter moves once per change, not once per tick.
TEST_F (GateEditorTest, lienCleEtStatutNeRedessinentQuAuChangement)
{
    auto& r = fenetre->redessins;
    tic();
    const auto statut = r.statut;
    const auto externe = r.externe;

    // Once the link flag goes true, three ticks give exactly one status repaint.
    processeur.membre.relie.store (true);
    tic (3);
    EXPECT_EQ (r.statut, statut + 1);
    processeur.porte.cleExterne.store (true);
    tic (3);
    EXPECT_EQ (r.externe, externe + 1);
    // The key going back to false counts as a change of its own, so externe moves a second time.
    processeur.porte.cleExterne.store (false);
    tic();
    EXPECT_EQ (r.externe, externe + 2);

    const auto ecrire = [this] (const char* texte) {
        // The auto-set status text is read and written under the processor's mutex, so the test
        // writes it the same way.
        const std::lock_guard<std::mutex> verrou (processeur.reglageAuto.verrou);
        processeur.reglageAuto.statut = texte;
    };
    ecrire ("Auto : 1");
    tic();
    EXPECT_EQ (r.statut, statut + 2);
    EXPECT_EQ (fenetre->statut, "Auto : 1");
    // Rewriting the same text compares equal to what the window holds, so two ticks repaint
    // nothing.
    ecrire ("Auto : 1"); // the same text written again
    tic (2);
    EXPECT_EQ (r.statut, statut + 2);
}

// Dark mode is read on every thirtieth tick only. A change made at tick 1 stays unseen through
// tick 29 and is picked up by tick 30.
TEST_F (GateEditorTest, leModeSombreEstReluTousLesTrenteTics)
{
    auto& r = fenetre->redessins;
    const auto theme = r.theme;
    sombreDesktop = true;
    tic (29);
    EXPECT_EQ (r.theme, theme);
    tic();
    EXPECT_EQ (r.theme, theme + 1);
    EXPECT_EQ (&brivane::theme::paletteCourante(), &brivane::theme::clair);
    // The next read, thirty ticks later, finds the same value, so the theme counter stays put.
    tic (30);
    EXPECT_EQ (r.theme, theme + 1); // no change, no callback
}

// Key Listen's caption depends only on its own state. SC Ext's caption, when on, also depends on
// whether a key input is connected, and when off it names the track itself whatever the key.
TEST_F (GateEditorTest, lesLegendesDesInterrupteurs)
{
    auto& f = *fenetre;
    struct Cas
    {
        bool on, cle;
        const char* ecoute;
        const char* externe;
    };
    const Cas cas[] = { { true, true, "tu entends la clé", "entrée branchée" },
                        { true, false, "tu entends la clé", "aucune entrée" },
                        { false, true, "écouter la clé", "la piste elle-même" },
                        { false, false, "écouter la clé", "la piste elle-même" } };
    for (const auto& c : cas)
    {
        // The key flag is set before asking, because SC Ext's caption and indicator read it live
        // from the processor.
        processeur.porte.cleExterne.store (c.cle);
        EXPECT_EQ (f.interrupteurEcoute->legende (c.on), u (c.ecoute));
        EXPECT_EQ (f.interrupteurExterne->legende (c.on), u (c.externe));
        EXPECT_EQ (f.interrupteurExterne->indicateur(), c.cle);
    }
    // The Key Listen switch has no indicator set; only SC Ext's indicator follows the key.
    EXPECT_FALSE (f.interrupteurEcoute->indicateur);
}

// Two windows on one processor tick side by side. Each 80 ms loop lets real timer callbacks fire
// before the second window is destroyed.
TEST_F (GateEditorTest, laFenetreSeDetruitMinuteurEnMarche)
{
    EXPECT_TRUE (fenetre->isTimerRunning());
    for (int i = 0; i < 3; ++i)
    {
        auto autre = std::make_unique<GateEditor> (processeur);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (80); // a few ticks of both windows
        autre.reset();
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
    // A repaint counted after the three destructions shows that the first window's timer survived
    // them.
    EXPECT_GT (fenetre->redessins.ecran, 0); // the remaining window kept ticking
}
/** What a host hears of the gestures on one parameter. */
struct GestesHote : juce::AudioProcessorListener
{
    // Registers at once and unregisters in the destructor, so it must not outlive the processor it
    // listens to.
    GestesHote (juce::AudioProcessor& p, int index)
        : processeur (p),
          indice (index)
    {
        processeur.addListener (this);
    }
    ~GestesHote() override { processeur.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // The comparison adds 1 only for the watched index; gestures on other parameters add 0.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { debuts += i == indice; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { fins += i == indice; }

    juce::AudioProcessor& processeur;
    int indice, debuts = 0, fins = 0;
};

// Each case presses a control, then destroys the window before any release. The window must end
// each gesture it began, so ends equal begins.
TEST_F (GateEditorTest, laFenetreFermeeEnPleinGesteLeTermine)
{
    // The press (and drag) happens, then the host closes the window before the release.
    auto tourner = [] (std::unique_ptr<GateEditor::Bouton> GateEditor::*bouton, bool relacher = false) {
        // Presses the knob's slider at its centre and drags 40 px up, enough to change the value.
        // When relacher is set it also releases, so its gesture ends before the window closes.
        return [bouton, relacher] (GateEditor& f) {
            auto& c = (f.*bouton)->curseur;
            const auto centre = c.getLocalBounds().getCentre().toFloat();
            c.mouseDown (essais::souris (c, centre));
            c.mouseDrag (essais::souris (c, centre.translated (0.0f, -40.0f)));
            if (relacher)
                c.mouseUp (essais::souris (c, centre.translated (0.0f, -40.0f)));
        };
    };
    struct Cas
    {
        const char* nom;
        const char* id;
        std::function<void (GateEditor&)> presser;
        int debuts; // gestures the press began
    };
    // The released Threshold case checks that a gesture already ended is not ended a second time
    // on close. SC EXT's mouse-down begins no gesture and changes nothing.
    const Cas cas[] = {
        { "THRESHOLD", "seuil", tourner (&GateEditor::boutonSeuil), 1 },
        { "RANGE", "plage", tourner (&GateEditor::boutonPlage), 1 },
        { "MIX", "mix", tourner (&GateEditor::boutonMix), 1 },
        { "THRESHOLD, released first", "seuil", tourner (&GateEditor::boutonSeuil, true), 1 }, // ended once only
        { "DETECTION", "detection",
          [] (GateEditor& f) {
              f.selecteur->mouseDown (essais::souris (*f.selecteur, { 140.0f, 30.0f }));
          },
          1 },
        { "SC EXT", "externe",
          [] (GateEditor& f) {
              auto& i = *f.interrupteurExterne;
              i.mouseDown (essais::souris (i, { 50.0f, 30.0f }));
          },
          0 },
    };
    for (const auto& c : cas)
    {
        // Known starting values in each case, so the value read in avant is the same each time and
        // a press is seen as a change.
        essais::regler (processeur, "seuil", -40.0f);
        essais::regler (processeur, "plage", -40.0f);
        essais::regler (processeur, "mix", 50.0f);
        essais::regler (processeur, "detection", 0.0f);
        auto& param = essais::parametre (processeur, c.id);
        const auto avant = param.getValue();
        // Built before the new window, so it hears the gesture begun by the press.
        GestesHote hote (processeur, param.getParameterIndex());

        // A new window for each case. The previous one, still mid-gesture, is destroyed by this
        // assignment while the previous listener is gone.
        fenetre = std::make_unique<GateEditor> (processeur);
        c.presser (*fenetre);
        EXPECT_EQ (hote.debuts, c.debuts) << c.nom;
        EXPECT_EQ (param.getValue() != avant, c.debuts > 0) << c.nom; // the press reached the parameter
        // Closing while the press is held must send the matching gesture ends.
        fenetre.reset();
        EXPECT_EQ (hote.fins, hote.debuts) << c.nom;
    }
    // Leaves a fresh window in place, as the fixture's constructor does.
    fenetre = std::make_unique<GateEditor> (processeur);
}
// The background cache grows with the paint scale up to 4×, which is 4160 × 2720, and stays there
// at 16×. The corners of the far 4 × 4 area must still be opaque.
TEST_F (GateEditorTest, leFondEnCacheEstBorneEtCouvreToutLaFenetre)
{
    // The window's far corner, 4 by 4 window pixels, painted at the screen scale s; only the
    // background lies there.
    struct Cas
    {
        float echelle;
        int largeur, hauteur; // of the cache
    };
    for (const auto& c :
         { Cas { 1.0f, 1040, 680 }, Cas { 2.0f, 2080, 1360 }, Cas { 4.0f, 4160, 2720 }, Cas { 16.0f, 4160, 2720 } })
    {
        // The image matches the scaled area, for example 4 × 16 = 64 px a side at scale 16.
        const int cote = juce::roundToInt (4.0f * c.echelle);
        juce::Image image (juce::Image::ARGB, cote, cote, true);
        {
            juce::Graphics g (image);
            // The translation puts the window's pixel (1036, 676) at the image origin before
            // scaling, so only the bottom-right 4 × 4 window pixels are drawn.
            g.addTransform (juce::AffineTransform::translation (-1036.0f, -676.0f).scaled (c.echelle));
            fenetre->paint (g);
        }
        EXPECT_EQ (fenetre->fond->cache.getWidth(), c.largeur) << c.echelle;
        EXPECT_EQ (fenetre->fond->cache.getHeight(), c.hauteur) << c.echelle;
        // Stretched, the picture's resampling softens only its outermost pixels a little.
        for (const auto& [x, y] : { std::pair { 0, 0 }, std::pair { cote - 1, cote - 1 } })
            EXPECT_GE (image.getPixelAt (x, y).getAlpha(), 250) << c.echelle << " at " << x << "," << y;
    }
}

TEST_F (GateEditorTest, leFondEnCacheNeDependPasDeLaMemoireQuIlRecoit)
{
    // The picture's resampling may leave the cache's last column uncovered. Heap memory handed
    // out filled with one byte, then another (glibc's perturbation; sanitizers ignore it): the
    // far corner must come out the same.
    mallopt (M_MMAP_THRESHOLD, 64 << 20); // the cache comes from the heap, where perturbation applies
    std::vector<juce::Image> coins;
    for (const int octet : { 0x55, 0xaa })
    {
        // With M_PERTURB set, glibc fills memory it hands out and memory it takes back with fixed
        // bytes based on octet. Any uncovered pixel would then differ between the two rounds.
        mallopt (M_PERTURB, octet);
        // Dropping the cache makes this paint rebuild it in newly allocated memory.
        fenetre->fond->cache = {};
        juce::Image coin (juce::Image::ARGB, 8, 8, true);
        {
            juce::Graphics g (coin);
            // The 8 × 8 image holds the window's bottom-right 8 × 8 pixels at scale 1, where the
            // cache's last column lies.
            g.addTransform (juce::AffineTransform::translation (-1032.0f, -672.0f));
            fenetre->paint (g);
        }
        coins.push_back (coin);
    }
    // Zero turns perturbation off again for the tests that follow.
    mallopt (M_PERTURB, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ (coins[0].getPixelAt (x, y), coins[1].getPixelAt (x, y)) << x << "," << y;
}
} // namespace
