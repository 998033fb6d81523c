#pragma once

#include "Hote.h"

struct OptionsTraitement
{
    int bloc = 512;
    bool contourne = false;        // through the host's bypass
    bool tempsReel = false;        // blocks paced at the audio rate
    bool progression = false;      // a progress bar on stderr
    double maintienSecondes = 0.0; // silence processed in real time after the material
    int blocSansEntree = -1;       // the call of this block (the first is 0) with a null input bus array
    int blocSansSortie = -1;       // and with a null output bus array, its output then silence
};

/** Runs the material through the plug-in, prepared and laid out already, on an audio thread of
    its own while this thread runs the message loop, as a DAW does. Returns the main output,
    as long as the input; `secondes` receives the wall time the material took. */
juce::AudioBuffer<float> traiterMateriau (Hote& hote, const juce::AudioBuffer<float>& entree,
                                          const juce::AudioBuffer<float>* cle, double taux,
                                          const OptionsTraitement& options, double& secondes);
