#pragma once

#include "AttacheParametre.h"
#include "GateEditor.h"

/** The two-segment PEAK / RMS selector of the detector. A press on a half selects it, as one
    complete gesture. */
class GateEditor::Selecteur : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit Selecteur (juce::RangedAudioParameter& detection);
    ~Selecteur() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** The half whose hit area holds the point, or −1. */
    int moitieSous (juce::Point<float> p) const;

    AttacheParametre attache;
    int choix = 0;   // 0 PEAK, 1 RMS
    int survol = -1; // the half under the pointer, −1 for none

private:
    juce::Rectangle<float> moitie (int i) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Selecteur)
};
