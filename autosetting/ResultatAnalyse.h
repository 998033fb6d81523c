#pragma once

#include "AnalysePiste.h"
#include "Resultat.h"

/** The display name of a kind ("Voix", "Caisse claire", …). */
juce::String nomInstrument (Instrument instrument);

/** The kind a role word of the leader's request imposes ("voix", "tom", …), if any. */
std::pair<Instrument, bool> instrumentDepuisRole (const juce::String& role);

/** The automatic setting's answer: the 15 values to apply with a French summary, or the refusal. */
brivane::autoreglage::Resultat creerResultat (const Analyse& analyse);

/** The leader's measurement: the analysis with the kind its request imposes and the leader's
    voice depths, answered as a JSON object ("erreur" alone on a refusal). */
juce::var mesurerPourChef (const juce::AudioBuffer<float>& capture, double frequence, const juce::String& nomPiste,
                           const juce::var& requete, const TramesSilences& silences);
