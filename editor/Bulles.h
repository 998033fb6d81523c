#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The window's tooltip window. On Linux, JUCE shows tips only once one of the plug-in's own
    windows has had the keyboard focus, which a host keeps; this one shows them from the first
    hover, without taking the focus. Elsewhere it is JUCE's. */
class Bulles : public juce::TooltipWindow
{
public:
    Bulles (juce::Component* parent, int millisecondesAvantBulle);

    /** The tip of the component under the pointer: none while a mouse button is down or while a
        modal component blocks it. */
    juce::String getTipFor (juce::Component& c) override;
};
