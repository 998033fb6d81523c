#include "Bulles.h"

Bulles::Bulles (juce::Component* parent, int millisecondesAvantBulle)
    : juce::TooltipWindow (parent, millisecondesAvantBulle)
{
}

juce::String Bulles::getTipFor (juce::Component& c)
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE counts the process as active only after a focus-in on one of its own windows. The
    // pointer resting over our window is reason enough: the tip is a child of the editor and
    // opens no window of its own.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() || c.isCurrentlyBlockedByAnotherModalComponent())
        return {};
    if (auto* client = dynamic_cast<juce::TooltipClient*> (&c))
        return client->getTooltip();
    return {};
#else
    return juce::TooltipWindow::getTipFor (c);
#endif
}
