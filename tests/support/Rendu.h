/*
 * Helpers for editor tests that need no display: off-screen snapshots, colour checks with a
 * tolerance, synthetic mouse events and a second pointer. stylet gets a pen source by passing one
 * pen event through a peer that has no native window. JUCE then lists the pen among the desktop's
 * mouse sources, and later calls find it there. PaletteClaire and CompteurGestes are scope guards.
 * The first swaps the theme's current palette pointer and puts it back when destroyed. The second
 * listens to a parameter until destroyed, so the parameter must outlive it.
 */
#pragma once

#include "editor/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <optional>

/** Off-screen renders and synthetic mouse events for the editor's tests: no display needed. */
namespace essais
{
// Takes the whole local bounds, children included. A scale of 2 gives an image twice as wide and
// high, so pixel coordinates read from it must be scaled the same way.
inline juce::Image rendre (juce::Component& c, float echelle = 1.0f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, echelle);
}

/** Each channel within tolerance: antialiasing and gradients leave a few steps. */
inline ::testing::AssertionResult procheDe (juce::Colour vue, juce::Colour attendue, int tolerance = 6)
{
    // Only red, green and blue are compared. Two colours that differ only in alpha pass.
    const auto ecart = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };
    if (ecart (vue.getRed(), attendue.getRed()) <= tolerance && ecart (vue.getGreen(), attendue.getGreen()) <= tolerance
        && ecart (vue.getBlue(), attendue.getBlue()) <= tolerance)
        return ::testing::AssertionSuccess();
    // The message prints both colours with their alpha, so a failure shows how far apart they
    // were.
    return ::testing::AssertionFailure() << "seen " << vue.toDisplayString (true) << ", expected "
                                         << attendue.toDisplayString (true);
}

inline juce::Colour pixel (const juce::Image& image, float x, float y)
{
    // Fractional coordinates are rounded to the nearest pixel, so a test can pass a point taken
    // from float geometry; y = 3.4 reads row 3.
    return image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y));
}

/** A mouse event at p in c, as the desktop's main mouse source, or the one given, would
    deliver it. */
inline juce::MouseEvent souris (juce::Component& c, juce::Point<float> p, int clics = 1,
                                juce::ModifierKeys touches = juce::ModifierKeys::leftButtonModifier,
                                juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource())
{
    // The event time and the mouse-down time are the same instant, and the down position is p, so
    // the event looks like a press that starts where it is reported.
    const auto maintenant = juce::Time::getCurrentTime();
    // Event component and originator are both c, and the last argument says no drag has happened
    // since the press.
    return { source,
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

/** A second pointer beside the main mouse: the desktop's pen, which JUCE adds to its sources the
    first time a window reports one. The window here is a stand-in that no display backs. */
inline juce::MouseInputSource stylet()
{
    using Type = juce::MouseInputSource::InputSourceType;
    // The desktop's source list is searched anew on each call, because it grows once a pen event
    // has been handled.
    const auto trouver = [] {
        for (const auto& s : juce::Desktop::getInstance().getMouseSources())
            if (s.getType() == Type::pen)
                return std::optional<juce::MouseInputSource> (s);
        return std::optional<juce::MouseInputSource>();
    };
    // A peer is built only when no pen source exists yet; a second call in the same process skips
    // straight to the lookup.
    if (! trouver().has_value())
    {
        // Every override does nothing or returns an empty, false or identity value, so handling an
        // event on this peer reaches no native window.
        struct Fenetre : juce::ComponentPeer
        {
            using juce::ComponentPeer::ComponentPeer;
            void* getNativeHandle() const override { return nullptr; }
            void setVisible (bool) override {}
            void setTitle (const juce::String&) override {}
            void setBounds (const juce::Rectangle<int>&, bool) override {}
            juce::Rectangle<int> getBounds() const override { return {}; }
            juce::Point<float> localToGlobal (juce::Point<float> p) override { return p; }
            juce::Point<float> globalToLocal (juce::Point<float> p) override { return p; }
            using juce::ComponentPeer::globalToLocal;
            using juce::ComponentPeer::localToGlobal;
            void setMinimised (bool) override {}
            bool isMinimised() const override { return false; }
            void setFullScreen (bool) override {}
            bool isFullScreen() const override { return false; }
            void setIcon (const juce::Image&) override {}
            bool contains (juce::Point<int>, bool) const override { return false; }
            OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
            juce::BorderSize<int> getFrameSize() const override { return {}; }
            bool setAlwaysOnTop (bool) override { return false; }
            void toFront (bool) override {}
            void toBehind (juce::ComponentPeer*) override {}
            bool isFocused() const override { return false; }
            void grabFocus() override {}
            void repaint (const juce::Rectangle<int>&) override {}
            void performAnyPendingRepaintsNow() override {}
            void setAlpha (float) override {}
            juce::StringArray getAvailableRenderingEngines() override { return {}; }

        private:
            void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
        };
        juce::Component rien;
        // The peer wraps a bare component with no style flags; both live only in this block, and
        // the pen source is looked up after they are gone.
        Fenetre fenetre (rien, 0);
        // One pen event at the origin, with no modifiers, is all it takes to make the desktop
        // register the source.
        fenetre.handleMouseEvent (Type::pen, {}, {}, juce::MouseInputSource::defaultPressure,
                                  juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }
    const auto s = trouver();
    // A non-fatal check: if no pen turned up, the test is marked failed but goes on with the main
    // mouse, so both pointers would then be the same source.
    EXPECT_TRUE (s.has_value());
    return s.value_or (juce::Desktop::getInstance().getMainMouseSource());
}

/** The light record in use, as in every window, for the life of the object. */
struct PaletteClaire
{
    // The pointer in use is saved before the switch, so nested guards restore in reverse order.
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
    // Counts every value change, whether or not it falls inside a gesture.
    void parameterValueChanged (int, float) override { ++changements; }
    // Beginnings and ends are counted apart, so a test can check that each gesture is closed.
    void parameterGestureChanged (int, bool debut) override { ++(debut ? debuts : fins); }

    juce::AudioProcessorParameter& parametre;
    int debuts = 0, fins = 0, changements = 0;
};
} // namespace essais
