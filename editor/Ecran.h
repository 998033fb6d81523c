#pragma once

#include "AttacheParametre.h"
#include "GateEditor.h"
#include "processor/GateProcessor.h"
#include "processor/Reglages.h"

#include <optional>
#include <vector>

/** The scrolling display: the last columns of the track on a mirrored dB scale, the gate's
    gain strip, the draggable threshold lines and the gain-reduction meter. It draws from the
    processor at paint time and writes only "seuil". Ecran.cpp holds its layout, hit-testing and
    drag, EcranOnde.cpp its drawing, EcranCache.cpp the cached layers, EcranMetre.cpp the meter. */
class GateEditor::Ecran : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit Ecran (GateProcessor& p);
    ~Ecran() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Grid, columns, detector and gain; whether any shown input column exceeds 0.00001. */
    bool dessinerOnde (juce::Graphics& g, const Reglages& r);
    /** The level grid, the gain strip's frame and their labels. */
    void dessinerGrille (juce::Graphics& g);
    /** When the columns' detector trace is drawn. */
    enum class Detecteur
    {
        siSignal, // when one of the columns drawn has an input above 0.00001
        toujours,
        jamais
    };
    /** The columns [debut, fin) as the waveform draws them, column j at x0 + (j − debut) and
        both paths starting at debut, inside decoupe; their largest input. */
    float dessinerColonnes (juce::Graphics& g, float mixF, std::int32_t debut, std::int32_t fin, float x0,
                            const juce::RectangleList<int>& decoupe, Detecteur detecteur);
    /** One legend item at the left of zone, which loses what the item took. */
    void elementLegende (juce::Graphics& g, juce::Rectangle<float>& zone, juce::Colour couleur,
                         const juce::String& texte, bool trait);
    /** The upper threshold line's height for the current "seuil". */
    float ySeuil() const;
    bool surLigne (juce::Point<float> p) const;
    /** Grabs the nearer threshold line under p, beginning a gesture; whether it did. */
    bool saisir (juce::Point<float> p);
    /** One drag step to p. */
    void glisser (juce::Point<float> p);
    /** Whether e comes from another pointer than the one dragging the line. */
    bool autrePointeur (const juce::MouseEvent& e) const;

    /** Repaints what new columns change (the plot, the gain strip and the row with the pill)
        and what a new meter value changes (the meter and that row). */
    void redessinerZones (bool colonnes, bool metre);
    juce::RectangleList<int> zonesChangeantes (bool colonnes, bool metre) const;

    /** The meter's readout for a reduction in dB (100 for a gain of zero). */
    static juce::String texteReduction (float reductionDb);

    GateProcessor& processeur;
    AttacheParametre attache;
    // Written by the window's timer.
    std::int32_t colonnesVues = -1;
    std::int32_t maintienCrete = 0;
    float reduction = 0.0f; // dB, 100 for a gain of zero
    float crete = 0.0f;     // held peak of the reduction, dB
    // The threshold drag.
    float prise = 0.0f; // from the grabbed line to the pointer at mouse-down
    bool survol = false;
    bool glisse = false;
    bool ligneBasse = false;
    // The pointer that grabbed the line, when a press did.
    std::optional<juce::MouseInputSource> pointeur;
    Reglages reglages; // the settings the timer last compared; never drawn from
    juce::Rectangle<float> zoneOnde, zoneGain, zoneReduction;

    /** Whether paint goes through the cached layers; off, it draws every step anew. The cache
        serves whole pixel scales only: elsewhere paint draws anew. */
    bool avecCache = true;

    /** What a cached layer was drawn for; a layer drawn for anything else is drawn again. */
    struct ConditionsCalque
    {
        int largeur = 0, hauteur = 0, echelle = 0;
        const void* palette = nullptr;
        float intensite = 0.0f, mix = 0.0f;
        bool operator== (const ConditionsCalque& o) const
        {
            return largeur == o.largeur && hauteur == o.hauteur && echelle == o.echelle && palette == o.palette
                   && intensite == o.intensite && mix == o.mix;
        }
    };

    /** The waveform's columns drawn over the plot's background, display column j at pixel
        column j mod the plot's width: a ring that receives only the columns written since. */
    struct Anneau
    {
        juce::Image image;
        std::int32_t fin = -1; // the column count it was last brought up to
        ConditionsCalque conditions;
        std::vector<std::int32_t> colonnes;          // by place: the column drawn there, −1 for none
        std::vector<GateProcessor::Colonne> valeurs; // by place: the values it was drawn from
        std::vector<std::uint8_t> sales;             // by shown column: to be drawn again
    };

    /** What moves only with the size, the scale and the palette: the background, grid, labels,
        legend, meter frame and meter scale, at the screen's pixel size. */
    juce::Image fixe;
    ConditionsCalque conditionsFixe;
    Anneau anneaux[2];     // without, with the detector trace
    juce::Image brouillon; // where slices of columns are drawn before they are copied

private:
    /** Draws the display's body through the cached layers; whether a shown column has signal. */
    bool peindreAvecCache (juce::Graphics& g, const Reglages& r, int echelle);
    /** Draws the columns of the colonnes written from debutChemins up to fin, and the paths' next
        points, into brouillon as the full plot shows them and where. */
    void rendreTranche (std::int64_t debutChemins, std::int64_t fin, std::int32_t colonnes, float mixF,
                        Detecteur detecteur, int echelle);
    void mettreAJourAnneau (Anneau& a, bool detecteur, const ConditionsCalque& conditions, float mixF, int echelle,
                            std::int32_t fin);
    juce::RectangleList<int> decoupeOnde() const;
    void dessinerFond (juce::Graphics& g);
    /** The close lines, the threshold lines and the threshold's label. */
    void dessinerSeuil (juce::Graphics& g, const Reglages& r);
    void dessinerCadreReduction (juce::Graphics& g);
    void dessinerEchelleReduction (juce::Graphics& g);
    /** The meter's fill and peak line, inside its frame and beside its scale when avecCadre (the
        cached layer holds those otherwise). */
    void dessinerMetre (juce::Graphics& g, bool avecCadre);
    /** The meter's readout, "réduction" and the gate's pill, from the right of the top row; the
        pill reads open only with signal. */
    void dessinerLecture (juce::Graphics& g, bool signal);
    void dessinerLegende (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Ecran)
};
