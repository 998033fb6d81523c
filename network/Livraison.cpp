#include "Livraison.h"

namespace brivane::reseau
{
Livraison::~Livraison()
{
    std::deque<std::function<void()>> restes;
    const std::lock_guard<std::mutex> garde (verrou);
    stopTimer();
    restes.swap (file);
}

void Livraison::ajouter (std::function<void()> appel)
{
    const std::lock_guard<std::mutex> garde (verrou);
    file.push_back (std::move (appel));
    // The timer runs while calls wait. JUCE's timer thread posts the next batch only once this
    // one has returned and about a millisecond has passed.
    if (file.size() == 1)
        startTimer (1);
}

void Livraison::timerCallback()
{
    const auto debut = juce::Time::getMillisecondCounterHiRes();
    for (int n = 0; n < appelsParTour && juce::Time::getMillisecondCounterHiRes() - debut < budgetMs; ++n)
    {
        std::function<void()> appel;
        {
            const std::lock_guard<std::mutex> garde (verrou);
            if (file.empty())
            {
                stopTimer();
                return;
            }
            appel = std::move (file.front());
            file.pop_front();
        }
        appel();
        appel = nullptr; // what it held goes within the batch's time too
    }
}
} // namespace brivane::reseau
