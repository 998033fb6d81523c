#pragma once

#include "AttacheParametre.h"
#include "GateEditor.h"

#include <functional>

/** An on/off switch with a light, bound to a boolean parameter. A release inside the body
    toggles it, as one complete gesture, wherever the press began. */
class GateEditor::Interrupteur : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** titreInterrupteur is UTF-8. */
    Interrupteur (juce::RangedAudioParameter& parametre, const char* titreInterrupteur);
    ~Interrupteur() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** Whether the point lies in the body, the switch's hit area. */
    bool dansCorps (juce::Point<float> p) const;

    std::function<bool()> indicateur;           // may the light be lit while on; empty: yes
    std::function<juce::String (bool)> legende; // the line under the body; empty: none
    juce::String titre;
    AttacheParametre attache;
    bool actif = false;
    bool survol = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Interrupteur)
};
