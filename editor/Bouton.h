#pragma once

#include "AttacheCurseur.h"
#include "GateEditor.h"
#include "SansDessin.h"

#include <functional>

/** A rotary knob bound to one parameter: a hidden slider takes the mouse, the knob draws the
    rest (title, arcs, ticks, end labels, body, pointer, value text, sub-label). */
class GateEditor::Bouton : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** The texts are UTF-8; a null sub-label means none. */
    Bouton (juce::AudioProcessorValueTreeState& arbre, const juce::String& idParametre, const char* titreBouton,
            bool grandBouton, int mode, std::function<juce::String (double)> formater, const char* min, const char* max,
            const char* sousTitreBouton);
    ~Bouton() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** The knob's tooltip, given to its slider too: the slider takes the mouse, and JUCE asks
        only the component under the pointer. */
    void setTooltip (const juce::String& texte) override;

    /** The figures of one size class. */
    struct Geometrie
    {
        float cy, rayonPiste, rayonCorps, cote, epaisseurArc;
        int intervalles;
        float ticInterieur, ticMajeur, ticMineur;
        float tailleTitre, hauteurTitre;
        float tailleEtiquette, rayonEtiquette, largeurEtiquette, hauteurEtiquette, decalageEtiquetteX,
            decalageEtiquetteY;
        int crans;
        float ombrePointeur, largeurPointeur;
        float tailleValeur, hauteurValeur, ecartValeur; // value text centre: cy + R + ecartValeur
        bool lueurs;                                    // glow strokes and pointer glow
    };
    static const Geometrie& geometrie (bool grandBouton);

private:
    juce::SharedResourcePointer<SansDessin> sansDessin; // outlives the slider that uses it

public:
    juce::Slider curseur;
    std::unique_ptr<AttacheCurseur> attache;
    juce::String titre, etiquetteMin, etiquetteMax, sousTitre;
    bool grand;
    int modeCouleur; // 1: the value in the text colour, otherwise in red
    std::function<juce::String (double)> formateur;

private:
    juce::RangedAudioParameter* parametreAttache = nullptr; // the attachment's, while there is one

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Bouton)
};
