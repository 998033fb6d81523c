#pragma once

#include <juce_events/juce_events.h>

#include <deque>
#include <functional>
#include <mutex>

namespace brivane::reseau
{
/** Runs calls handed over from any thread on the message thread, in the order they came, a
    bounded batch per turn of its loop: at most appelsParTour calls, and no new one once
    budgetMs have gone by. The rest waits for a later turn: between two batches the message
    queue is left empty, so the loop (in a plug-in, the host's) gets back to its own work
    however fast calls come. */
class Livraison : private juce::Timer
{
public:
    static constexpr int appelsParTour = 8;
    static constexpr double budgetMs = 4.0;

    Livraison() = default;
    /** Message thread; the calls still waiting are dropped, never run. */
    ~Livraison() override;

    /** Any thread. The call, and what it holds, is destroyed on the message thread once run. */
    void ajouter (std::function<void()> appel);

private:
    void timerCallback() override;

    std::mutex verrou; // guards file, and the timer's start and stop with it
    std::deque<std::function<void()>> file;

    JUCE_DECLARE_NON_COPYABLE (Livraison)
};
} // namespace brivane::reseau
