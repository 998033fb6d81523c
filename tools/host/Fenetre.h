#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The plug-in's editor in a real top-level window on the desktop (the X display on Linux), as
    a DAW shows it. */
class Fenetre
{
public:
    /** On Linux, waits up to ten seconds for a window manager on the display, before anything
        of JUCE's touches it: JUCE 7.0.5 reads the manager's atoms once, and aborts on a display
        without them. Throws when none comes. Nothing to wait for on Windows. */
    static void attendreGestionnaire();

    /** Opens the plug-in's view at a content scale, as a host does on a screen of that density. */
    Fenetre (juce::AudioPluginInstance& plugin, float echelle);
    ~Fenetre();

    /** The size of the window's content, the plug-in's view. */
    juce::Rectangle<int> taille() const;

    /** What the screen shows in the window, read back from the X server or from the Windows
        desktop: the plug-in draws in a window of its own inside ours, which no off-screen
        render of ours can see. */
    juce::Image capturer() const;

private:
    std::unique_ptr<juce::AudioProcessorEditor> editeur;
    std::unique_ptr<juce::DocumentWindow> fenetre;
};
