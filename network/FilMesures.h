#pragma once

// A class nested in GateProcessor, kept with the network code: all it does is report to the leader.
#include "processor/GateProcessor.h"

/** Every 300 ms: takes and resets the processor's statistics and, while connected, sends them
    as "mesures" while the track sounds, or the leader request's status alone in silence. */
class GateProcessor::FilMesures : public juce::Thread
{
public:
    explicit FilMesures (GateProcessor& proprietaire);
    ~FilMesures() override;

    void run() override;

    GateProcessor& processeur;
};
