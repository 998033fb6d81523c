#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class GateProcessor;

/** The plug-in's window and, nested in it, the widgets it is made of. */
class GateEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    class Bouton;       // rotary knob over an invisible slider
    class Selecteur;    // PEAK / RMS selector
    class Interrupteur; // on/off switch with a light
    class Ecran;        // scrolling display with the draggable threshold
};
