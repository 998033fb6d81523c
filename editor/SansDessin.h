#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look-and-feel of the knobs' sliders: they take the mouse, the knob draws itself. All
    knobs share one instance, held through juce::SharedResourcePointer: it is built with the
    first knob and goes with the last, never before JUCE's own statics exist or after they are
    gone. */
class SansDessin : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) override {}
};
