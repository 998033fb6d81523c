/*
 * Draws a rotary knob for one parameter. A slider with a look-and-feel that draws nothing takes
 * the mouse over a square around the knob's centre, and an AttacheCurseur ties it to the
 * parameter. paint draws everything from the slider's value: title, track, value arc, ticks, end
 * labels, body, pointer, formatted value and optional subtitle. One of two fixed geometries sizes
 * every part; only the large one draws glows. The destructor closes a drag's gesture itself before
 * the attachment is gone.
 */
#include "Bouton.h"

#include "Dessin.h"
#include "Palette.h"

using namespace brivane::theme;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float angleDebut = -0.75f * pi; // the scale runs from 7:30 to 4:30, through 12

// Values are positional, in the order Geometrie declares its members; the two sets differ in every
// size and in their last flag.
const GateEditor::Bouton::Geometrie geometrieGrande {
    104.0f,        58.0f, 44.0f, 126.0f, 7.0f, 20, 58.0f + 9.0f, 58.0f + 16.0f, 58.0f + 13.0f, 15.0f, 20.0f, 11.0f,
    58.0f + 20.0f, 60.0f, 14.0f, 14.0f,  8.0f, 72, 3.6f,         3.2f,          21.0f,         24.0f, 28.0f, true
};
const GateEditor::Bouton::Geometrie geometriePetite { 51.0f,         25.0f,        18.0f,        60.0f, 4.0f,  10,
                                                      25.0f + 5.0f,  25.0f + 9.5f, 25.0f + 8.0f, 11.0f, 15.0f, 9.0f,
                                                      25.0f + 13.0f, 36.0f,        12.0f,        4.0f,  4.0f,  36,
                                                      2.4f,          2.2f,         12.0f,        15.0f, 20.0f, false };

// addCentredArc measures angles clockwise from 12 o'clock, so de and a use the same convention as
// angleDebut.
juce::Path arc (juce::Point<float> centre, float rayon, float de, float a)
{
    juce::Path p;
    p.addCentredArc (centre.x, centre.y, rayon, rayon, 0.0f, de, a, true);
    return p;
}
} // namespace

const GateEditor::Bouton::Geometrie& GateEditor::Bouton::geometrie (bool grandBouton)
{
    return grandBouton ? geometrieGrande : geometriePetite;
}

GateEditor::Bouton::Bouton (juce::AudioProcessorValueTreeState& arbre, const juce::String& idParametre,
                            const char* titreBouton, bool grandBouton, int mode,
                            std::function<juce::String (double)> formater, const char* min, const char* max,
                            const char* sousTitreBouton)
    : titre (texteUtf8 (titreBouton)),
      etiquetteMin (texteUtf8 (min)),
      etiquetteMax (texteUtf8 (max)),
      sousTitre (texteUtf8 (sousTitreBouton)),
      grand (grandBouton),
      modeCouleur (mode),
      formateur (std::move (formater))
{
    // 1.25π is angleDebut plus a full turn, and the span is the same 1.5π, so the slider's drag
    // mapping matches the drawn scale. true stops the value at the ends instead of wrapping.
    curseur.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    curseur.setRotaryParameters (1.25f * pi, 2.75f * pi, true);
    curseur.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    auto* parametre = arbre.getParameter (idParametre);
    jassert (parametre != nullptr); // the window names only parameters of the tree
    // Without the parameter the knob still draws, but it has no default, no attachment and no
    // parametreAttache.
    if (parametre != nullptr)
        curseur.setDoubleClickReturnValue (true, parametre->convertFrom0to1 (parametre->getDefaultValue()));

    curseur.setLookAndFeel (&sansDessin.getObject());
    // Pixels of drag for the full range, so the larger knob moves more slowly per pixel.
    curseur.setMouseDragSensitivity (grand ? 320 : 220);
    // Values coming from the parameter also come here, because AttacheCurseur sets them with a
    // synchronous notification.
    curseur.onValueChange = [this] { repaint(); };
    addAndMakeVisible (curseur);

    if (parametre != nullptr)
    {
        // AttacheCurseur then gives the slider the parameter's own range, so the minimum, maximum
        // and proportions paint reads come from the parameter.
        attache = std::make_unique<AttacheCurseur> (*parametre, curseur);
        parametreAttache = parametre;
    }
    // Only the slider's square answers the mouse; the title, labels and value text around it let
    // clicks through.
    setInterceptsMouseClicks (false, true);
}

GateEditor::Bouton::~Bouton()
{
    // The attachment goes before the slider, which would end its drag only then: a host must
    // not be left inside a gesture that nobody will end.
    if (parametreAttache != nullptr && curseur.getThumbBeingDragged() >= 0)
        parametreAttache->endChangeGesture();
    // The slider must not keep pointing at the shared look-and-feel after this knob is gone.
    curseur.setLookAndFeel (nullptr);
}

void GateEditor::Bouton::resized()
{
    const auto& geo = geometrie (grand);
    // A square of side cote, centred horizontally and on cy vertically, matching the centre paint
    // uses.
    curseur.setBounds (juce::roundToInt ((float) getWidth() / 2.0f - geo.cote / 2.0f),
                       juce::roundToInt (geo.cy - geo.cote / 2.0f), (int) geo.cote, (int) geo.cote);
}

void GateEditor::Bouton::paint (juce::Graphics& g)
{
    const auto& geo = geometrie (grand);
    const auto& pal = paletteCourante();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const juce::Point<float> centre { w / 2.0f, geo.cy };
    const auto R = geo.rayonPiste;
    const auto r = geo.rayonCorps;

    const auto valeur = curseur.getValue();
    // The proportion maps linearly onto 1.5π from angleDebut: 0 gives −0.75π (7:30), 0.5 gives 0
    // (12 o'clock), and 1 gives 0.75π (4:30).
    const auto v = (float) curseur.valueToProportionOfLength (valeur) * 1.5f * pi + angleDebut;
    const auto autourDeZero = curseur.getMinimum() < 0.0 && curseur.getMaximum() > 0.0;
    // The arc starts from zero when the range spans it, and from the scale's start otherwise. For
    // a linear −24…+24 range, zero sits at proportion 0.5, so e is 0 and negative values draw to
    // the left.
    const auto e = autourDeZero ? (float) curseur.valueToProportionOfLength (0.0) * 1.5f * pi + angleDebut : angleDebut;
    // Below 0.01 rad there is no arc to draw; the pointer then also loses its glow and its red.
    const auto avecArc = std::abs (v - e) >= 0.01f;

    const juce::PathStrokeType traitArc (geo.epaisseurArc, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    auto ligne = [&] (float angle, float de, float a, float largeur) {
        g.drawLine ({ pointSurArc (centre, angle, de), pointSurArc (centre, angle, a) }, largeur);
    };

    g.setColour (pal[Teinte::texte]);
    g.setFont (policeTitre (geo.tailleTitre));
    g.drawText (titre, juce::Rectangle<float> (0.0f, 0.0f, w, juce::jmin (h, geo.hauteurTitre)),
                juce::Justification::centred, true);

    g.setColour (pal[Teinte::pisteBouton]);
    g.strokePath (arc (centre, R, angleDebut, -angleDebut), traitArc);

    if (avecArc)
    {
        // Ordered so that the arc always runs clockwise, whichever side of e the value lies on.
        const auto valeurArc = arc (centre, R, juce::jmin (v, e), juce::jmax (v, e));
        if (geo.lueurs)
        {
            const juce::PathStrokeType large (22.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
            const juce::PathStrokeType moyen (13.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
            g.setColour (pal[Teinte::accent].withAlpha ((juce::uint8) 0x1a));
            g.strokePath (valeurArc, large);
            g.setColour (pal[Teinte::accent].withAlpha ((juce::uint8) 0x2e));
            g.strokePath (valeurArc, moyen);
        }
        g.setColour (pal[Teinte::accent]);
        g.strokePath (valeurArc, traitArc);
    }

    for (int i = 0; i <= geo.intervalles; ++i)
    {
        const auto angle = (float) i * 1.5f * pi / (float) geo.intervalles + angleDebut;
        // A major tick marks each end, and also the middle tick when the range spans zero.
        const auto majeur = i == 0 || i == geo.intervalles || (autourDeZero && i == geo.intervalles / 2);
        g.setColour (majeur ? pal[Teinte::texteSecondaire] : avecIntensite (pal[Teinte::texteAttenue], 0.5f));
        ligne (angle, geo.ticInterieur, majeur ? geo.ticMajeur : geo.ticMineur, majeur ? 1.6f : 1.0f);
    }

    g.setColour (pal[Teinte::texteAttenue]);
    g.setFont (police (geo.tailleEtiquette, juce::Font::bold));
    // Each end label sits on its radius at its end angle and is pushed outward by sens: left for
    // the minimum, right for the maximum.
    auto etiquette = [&] (const juce::String& texte, float angle, float sens) {
        const auto point = pointSurArc (centre, angle, geo.rayonEtiquette)
                           + juce::Point<float> (sens * geo.decalageEtiquetteX, geo.decalageEtiquetteY);
        g.drawText (texte, juce::Rectangle<float> (geo.largeurEtiquette, geo.hauteurEtiquette).withCentre (point),
                    juce::Justification::centred, false);
    };
    etiquette (etiquetteMin, angleDebut, -1.0f);
    etiquette (etiquetteMax, -angleDebut, 1.0f);

    g.setColour (pal[Teinte::ombreBouton]);
    // The shadow is slightly larger than the body and lowered by 0.14 r, so it shows mostly below
    // the knob.
    g.fillEllipse (juce::Rectangle<float> (2.15f * r, 2.15f * r).withCentre (centre.translated (0.0f, 0.14f * r)));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3b3d42), centre.x - r, centre.y - r,
                                             juce::Colour (0xff050506), centre.x + r, centre.y + r, false));
    g.fillEllipse (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r);

    for (int k = 0; k < geo.crans; ++k)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (k % 2 == 0 ? 0x1c : 0x08)));
        // The knurling runs all round the body, with every other line brighter.
        ligne (2.0f * pi * (float) k / (float) geo.crans, 0.84f * r, 0.985f * r, 1.0f);
    }

    const auto c = 0.78f * r;
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xb2));
    g.drawEllipse (centre.x - c, centre.y - c, 2.0f * c, 2.0f * c, 1.2f);
    // The last argument makes this gradient radial, lit from up and left, unlike the body's linear
    // one.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff45474d), centre.x - 0.35f * c, centre.y - 0.45f * c,
                                             juce::Colour (0xff0c0d0f), centre.x + 0.6f * c, centre.y + 0.7f * c,
                                             true));
    g.fillEllipse (centre.x - c, centre.y - c, 2.0f * c, 2.0f * c);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
    g.fillEllipse (juce::Rectangle<float> (0.9f * c, 0.5f * c).withCentre (centre.translated (-0.3f * c, -0.45f * c)));

    // The pointer reads the dark record's red whatever palette is in use.
    const juce::Line<float> pointeur { pointSurArc (centre, v, 0.24f * r), pointSurArc (centre, v, 0.92f * r) };
    if (geo.lueurs && avecArc)
    {
        g.setColour (sombre[Teinte::accent].withAlpha ((juce::uint8) 0x59));
        g.drawLine (pointeur, 7.0f);
    }
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    // The shadow is the same line offset by 0.8 px down and right, drawn before the pointer so it
    // lies beneath it.
    g.drawLine ({ pointeur.getStart().translated (0.8f, 0.8f), pointeur.getEnd().translated (0.8f, 0.8f) },
                geo.ombrePointeur);
    g.setColour (avecArc ? sombre[Teinte::accent].interpolatedWith (juce::Colours::white, 0.45f)
                         : juce::Colour (0xfff3f4f6));
    g.drawLine (pointeur, geo.largeurPointeur);

    const auto yv = geo.cy + R + geo.ecartValeur;
    // Mode 1 draws the value in the plain text colour; any other mode draws it in red.
    g.setColour (modeCouleur == 1 ? pal[Teinte::texte] : pal[Teinte::texteRouge]);
    g.setFont (policeChiffres (geo.tailleValeur, juce::Font::bold));
    g.drawText (formateur (valeur), juce::Rectangle<float> (0.0f, yv - geo.hauteurValeur / 2.0f, w, geo.hauteurValeur),
                juce::Justification::centred, true);

    if (sousTitre.isNotEmpty())
    {
        g.setColour (pal[Teinte::texteAttenue]);
        g.setFont (police (11.5f, juce::Font::plain));
        g.drawText (sousTitre, juce::Rectangle<float> (0.0f, yv + 14.0f, w, 14.0f), juce::Justification::centred, true);
    }
}

void GateEditor::Bouton::setTooltip (const juce::String& texte)
{
    juce::SettableTooltipClient::setTooltip (texte);
    // The slider is what lies under the mouse over the knob, so it carries the same text as the
    // component.
    curseur.setTooltip (texte);
}
