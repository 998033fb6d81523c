#pragma once

#include "GateEditor.h"
#include "processor/Reglages.h"

/** The scrolling display: the last columns of the track on a mirrored dB scale, the gate's
    gain strip, the draggable threshold lines and the gain-reduction meter. It draws from the
    processor at paint time and writes only "seuil". */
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

    /** The meter's readout for a reduction in dB (100 for a gain of zero). */
    static juce::String texteReduction (float reductionDb);

    GateProcessor& processeur;
    juce::ParameterAttachment attache;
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
    Reglages reglages; // the settings the timer last compared; never drawn from
    juce::Rectangle<float> zoneOnde, zoneGain, zoneReduction;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Ecran)
};
