#pragma once

#include <string>

/** The sizes of the plug-in's view in pixels, opened through its VST3 interfaces in a window of
    ours, as by a host that never sends a content scale: on Windows JUCE's view then takes its
    scale from the window's monitor, when it is attached and every 500 ms after. */
struct TaillesVue
{
    int largeur = 0, hauteur = 0;           // just attached
    int largeurApres = 0, hauteurApres = 0; // once the message loop has run the seconds asked
    int demandes = 0;                       // how many times the view asked the host to resize it
};

/** Opens the first audio effect class of a bundle's module that way and closes it again. On
    Windows only; throws Erreur. */
TaillesVue ouvrirVueSansEchelle (const std::string& bundle, double secondes);
