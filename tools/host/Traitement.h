#pragma once

#include "Hote.h"

#include <functional>

/** The turns of the host's message loop, as a DAW's GUI thread has them: from one return of
    JUCE's dispatch to the next. Only the turns that begin `apresMs` or later after the material
    starts count, so that a window opened just before is up by then. */
struct ToursBoucle
{
    double apresMs = 0.0;
    int nombre = 0;       // how many counted
    double dureeMs = 0.0; // what they took together
    double pireMs = 0.0;  // the longest
    int lents = 0;        // how many took over 100 ms
    double lentsMs = 0.0; // what those took together
};

struct OptionsTraitement
{
    int bloc = 512;
    bool contourne = false;        // through the host's bypass
    bool tempsReel = false;        // blocks paced at the audio rate
    bool progression = false;      // a progress bar on stderr
    double maintienSecondes = 0.0; // silence processed in real time after the material
    int blocSansEntree = -1;       // the call of this block (the first is 0) with a null input bus array
    int blocSansSortie = -1;       // and with a null output bus array, its output then silence
    ToursBoucle* tours = nullptr;  // when set, receives the message loop's turns
    std::function<bool()> arreter; // when set, asked at each turn of the message loop: true ends the material there
};

/** Runs the material through the plug-in, prepared and laid out already, on an audio thread of
    its own while this thread runs the message loop, as a DAW does. Returns the main output,
    as long as the input; `secondes` receives the wall time the material took. */
juce::AudioBuffer<float> traiterMateriau (Hote& hote, const juce::AudioBuffer<float>& entree,
                                          const juce::AudioBuffer<float>* cle, double taux,
                                          const OptionsTraitement& options, double& secondes);
