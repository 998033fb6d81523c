/*
 * Answers whether the desktop is dark through a replaceable source. Suivi caches the last value
 * and calls its callback only when a desktop notice really flips it.
 */
#include "Suivi.h"

namespace brivane::theme
{
std::function<bool()>& sourceSombre()
{
    static std::function<bool()> source = [] { return juce::Desktop::getInstance().isDarkModeActive(); };
    return source;
}

bool estSombre() { return sourceSombre()(); }

Suivi::Suivi (std::function<void (bool)> rappelChangement)
    : rappel (std::move (rappelChangement)),
      sombre (estSombre())
{
    juce::Desktop::getInstance().addDarkModeSettingListener (this);
}

Suivi::~Suivi() { juce::Desktop::getInstance().removeDarkModeSettingListener (this); }

void Suivi::darkModeSettingChanged()
{
    const auto v = estSombre();
    if (v == sombre)
        return;
    sombre = v;
    if (rappel)
        rappel (v);
}
} // namespace brivane::theme
