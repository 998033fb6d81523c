#pragma once

#include <juce_events/juce_events.h>

namespace essais
{
/** Pumps the message loop until the predicate holds; false when `ms` milliseconds pass first. */
template<typename Predicat>
bool attendre (Predicat predicat, int ms = 5000)
{
    const auto fin = juce::Time::getMillisecondCounterHiRes() + ms;
    while (! predicat())
    {
        if (juce::Time::getMillisecondCounterHiRes() > fin)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}
} // namespace essais
