#pragma once

#include "GateEditor.h"

#include <functional>

/** The AUTO button: starts, stops and undoes the automatic setting and mirrors its state. */
class GateEditor::BoutonAuto : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit BoutonAuto (GateProcessor& p);
    ~BoutonAuto() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** Takes the automatic setting's state and progress; repaints and returns true when
        something visible changed, and at every call while it listens or computes. */
    bool rafraichir();

    std::function<void()> apresClic; // after every click
    GateProcessor& processeur;
    juce::String texte;
    std::int32_t etat = 0;
    float progres = 0.0f;
    bool survol = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoutonAuto)
};
