#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look-and-feel of the knobs' sliders: they take the mouse, the knob draws itself. */
class SansDessin : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) override {}
};

/** The one instance every knob's slider uses, from its first use to the module's end. */
SansDessin& sansDessin();
