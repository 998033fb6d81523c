#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace brivane::theme
{
/** Whether the desktop is in dark mode. */
bool estSombre();

/** Where estSombre takes its answer: the desktop's, unless a test puts another in its place
    (the desktop's answer on Linux is read once from the theme name and cannot be changed). */
std::function<bool()>& sourceSombre();

/** Follows the desktop's dark-mode setting from construction to destruction and calls rappel
    once per change of the value it last saw. */
class Suivi : public juce::DarkModeSettingListener
{
public:
    explicit Suivi (std::function<void (bool)> rappelChangement);
    ~Suivi() override;

    void darkModeSettingChanged() override;

    bool valeurVue() const { return sombre; }

private:
    std::function<void (bool)> rappel;
    bool sombre;

    JUCE_DECLARE_NON_COPYABLE (Suivi)
};
} // namespace brivane::theme
