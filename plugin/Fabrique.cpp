#include "processor/GateProcessor.h"

// The entry point JUCE's VST3 wrapper calls when the host asks the factory for the component.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new GateProcessor(); }
