#pragma once

#include "Bulles.h"
#include "Suivi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

class GateProcessor;

/** The plug-in's window: the display, twelve knobs, the detection selector, two switches and
    the AUTO button over a painted background, kept up to date by a 33 ms timer. */
class GateEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    class Ecran;        // scrolling display
    class Bouton;       // rotary knob over an invisible slider
    class Selecteur;    // PEAK / RMS selector
    class Interrupteur; // on/off switch with a light
    class BoutonAuto;   // the AUTO button

    /** The largest pixel scale the window's cached images are drawn at: at 16 the background
        alone would take 2 GB. The VST3 view takes no larger content scale (the wrapper's patch),
        since without its caches each frame of the window holds the host's loop far too long. */
    static constexpr int echelleCacheMax = 4;

    /** A card of the background: its shadow is rendered into the cached picture. */
    struct Carte
    {
        float x, y, largeur, hauteur, rayon;
    };

    /** The background: the embedded picture, decoded once, and its rendering at the screen's
        pixel size with the cards' shadows. */
    struct Fond
    {
        const void* donnees;
        std::size_t taille;
        juce::Image image;
        juce::Image cache;
        std::vector<Carte> carte;
    };

    explicit GateEditor (GateProcessor& p);
    ~GateEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The display and meter step of the tick. */
    void rafraichirEcran();
    /** The dark-mode follower's callback: puts the light palette in use whether the desktop
        turned dark or light, then repaints. The widgets have no dark look. */
    void appliquerTheme();

    void dessinerPanneau (juce::Graphics& g);
    void dessinerSeparateur (juce::Graphics& g, float x, float y1, float y2);

    /** The engine's latency in milliseconds as the status line writes it. */
    juce::String texteLatence() const;

    // What the window hands its widgets.
    juce::String legendeEcoute (bool on) const;
    bool cleBranchee() const;
    juce::String legendeExterne (bool on) const;
    void redessinerStatut();

    GateProcessor& processeur;
    std::unique_ptr<Ecran> ecran;
    std::unique_ptr<Bouton> boutonSeuil, boutonPlage, boutonRatio, boutonAttaque, boutonMaintien, boutonRelache,
        boutonHysteresis, boutonHpf, boutonLpf, boutonAnticipation, boutonMix, boutonSortie;
    std::unique_ptr<Selecteur> selecteur;
    std::unique_ptr<Interrupteur> interrupteurEcoute, interrupteurExterne;
    std::unique_ptr<BoutonAuto> boutonAuto;
    juce::String statut;
    juce::LookAndFeel_V4 apparenceBulles;
    Bulles bulles;
    bool relieVu = false;
    bool cleVue = false;
    juce::Rectangle<int> zoneEntete, zoneEcran, zonePanneau, zoneStatut;
    brivane::theme::Suivi suivi; // calls appliquerTheme, which keeps the light palette
    int tics = 0;
    std::unique_ptr<Fond> fond;

    /** What the ticks asked to repaint, for tests: each count grows by one per repaint. */
    struct Redessins
    {
        int ecran = 0, statut = 0, externe = 0, theme = 0;
    };
    Redessins redessins;

    /** One tick of the 33 ms timer. */
    void timerCallback() override;

private:
    void dessinerFond (juce::Graphics& g);
    void dessinerEntete (juce::Graphics& g);
    void dessinerStatut (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GateEditor)
};
