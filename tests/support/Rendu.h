#pragma once

#include "editor/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

/** Off-screen renders and synthetic mouse events for the editor's tests: no display needed. */
namespace essais
{
inline juce::Image rendre (juce::Component& c, float echelle = 1.0f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, echelle);
}

/** Each channel within tolerance: antialiasing and gradients leave a few steps. */
inline ::testing::AssertionResult procheDe (juce::Colour vue, juce::Colour attendue, int tolerance = 6)
{
    const auto ecart = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };
    if (ecart (vue.getRed(), attendue.getRed()) <= tolerance && ecart (vue.getGreen(), attendue.getGreen()) <= tolerance
        && ecart (vue.getBlue(), attendue.getBlue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "seen " << vue.toDisplayString (true) << ", expected "
                                         << attendue.toDisplayString (true);
}

inline juce::Colour pixel (const juce::Image& image, float x, float y)
{
    return image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y));
}

/** A mouse event at p in c, as the desktop's main mouse source would deliver it. */
inline juce::MouseEvent souris (juce::Component& c, juce::Point<float> p, int clics = 1,
                                juce::ModifierKeys touches = juce::ModifierKeys::leftButtonModifier)
{
    const auto maintenant = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             p,
             touches,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &c,
             &c,
             maintenant,
             p,
             maintenant,
             clics,
             false };
}

/** The light record in use, as in every window, for the life of the object. */
struct PaletteClaire
{
    PaletteClaire()
        : avant (brivane::theme::courante)
    {
        brivane::theme::courante = &brivane::theme::clair;
    }
    ~PaletteClaire() { brivane::theme::courante = avant; }
    brivane::theme::Palette* avant;
};

/** Counts the gestures a parameter reports, as a host sees them. */
struct CompteurGestes : juce::AudioProcessorParameter::Listener
{
    explicit CompteurGestes (juce::AudioProcessorParameter& p)
        : parametre (p)
    {
        parametre.addListener (this);
    }
    ~CompteurGestes() override { parametre.removeListener (this); }
    void parameterValueChanged (int, float) override { ++changements; }
    void parameterGestureChanged (int, bool debut) override { ++(debut ? debuts : fins); }

    juce::AudioProcessorParameter& parametre;
    int debuts = 0, fins = 0, changements = 0;
};
} // namespace essais
