#pragma once

#include "AttacheParametre.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Binds a slider to one parameter, without an undo manager: the slider takes the parameter's
    range (skew and step included), its default for a double-click and its texts; a drag is one
    gesture from its start to its end, a click one gesture. The parameter's changes reach the
    slider as AttacheParametre delivers them. The parameter and the slider must outlive it. */
class AttacheCurseur : private juce::Slider::Listener
{
public:
    AttacheCurseur (juce::RangedAudioParameter& parametre, juce::Slider& curseur);
    ~AttacheCurseur() override;

private:
    void montrer (float valeurReelle);
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::Slider& curseur;
    bool recoitParametre = false; // the slider is being set from the parameter
    AttacheParametre attache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttacheCurseur)
};
