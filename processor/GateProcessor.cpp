#include "GateProcessor.h"

#include "Parametres.h"

#include <cmath>

namespace
{
bool monoOuStereo (const juce::AudioChannelSet& canaux)
{
    return canaux == juce::AudioChannelSet::mono() || canaux == juce::AudioChannelSet::stereo();
}

// JUCE reads "nan" and "inf" in a stored value as numbers that the parameter would take as
// they are. Dropping such a value lets the parameter fall back to its default.
void retirerValeursNonFinies (juce::ValueTree& etat)
{
    static const juce::Identifier value ("value");

    for (auto enfant : etat)
        if (enfant.hasProperty (value) && ! std::isfinite (static_cast<double> (enfant.getProperty (value))))
            enfant.removeProperty (value, nullptr);
}
} // namespace

juce::AudioProcessor::BusesProperties GateProcessor::bus()
{
    return BusesProperties()
        .withInput ("Entree", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Sortie", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);
}

GateProcessor::GateProcessor()
    : AudioProcessor (bus()),
      apvts (*this, nullptr, "DORMELLA", creerParametres())
{
    for (size_t i = 0; i < idsParametres.size(); ++i)
        pointeursParametres[i] = apvts.getRawParameterValue (idsParametres[i]);
}

GateProcessor::~GateProcessor() = default;

const juce::String GateProcessor::getName() const { return "Dormella"; }

void GateProcessor::prepareToPlay (double, int) {}

void GateProcessor::releaseResources() {}

void GateProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

void GateProcessor::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

double GateProcessor::getTailLengthSeconds() const { return 0.0; }

bool GateProcessor::acceptsMidi() const { return false; }

bool GateProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* GateProcessor::createEditor() { return nullptr; }

bool GateProcessor::hasEditor() const { return false; }

int GateProcessor::getNumPrograms() { return 1; }

int GateProcessor::getCurrentProgram() { return 0; }

void GateProcessor::setCurrentProgram (int) {}

const juce::String GateProcessor::getProgramName (int) { return {}; }

void GateProcessor::changeProgramName (int, const juce::String&) {}

void GateProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto etat = apvts.copyState();

    if (const auto xml = etat.createXml())
        copyXmlToBinary (*xml, destData);
}

void GateProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType().toString()))
        return;

    auto etat = juce::ValueTree::fromXml (*xml);
    retirerValeursNonFinies (etat);
    apvts.replaceState (etat);
}

bool GateProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto entree = layouts.getMainInputChannelSet();
    const auto sortie = layouts.getMainOutputChannelSet();

    if (entree != sortie || entree.isDisabled() || ! monoOuStereo (entree))
        return false;

    if (layouts.inputBuses.size() > 1 && ! layouts.inputBuses[1].isDisabled())
        return monoOuStereo (layouts.inputBuses[1]);

    return true;
}

Reglages GateProcessor::lireReglages() const noexcept
{
    // Steps as single-precision constants; roundf rounds halves away from zero.
    const auto auDixieme = [] (float v) { return std::roundf (v / 0.1f) * 0.1f; };
    const auto auCentieme = [] (float v) { return std::roundf (v / 0.01f) * 0.01f; };
    const auto brute = [this] (size_t i) { return pointeursParametres[i]->load(); };

    Reglages r;
    r.seuil = auDixieme (brute (0));
    r.plage = auDixieme (brute (1));
    r.ratio = auCentieme (brute (2));
    r.attaque = auCentieme (brute (3));
    r.maintien = auDixieme (brute (4));
    r.relache = auDixieme (brute (5));
    r.hysteresis = auDixieme (brute (6));
    r.anticipation = auDixieme (brute (7));
    r.detection = juce::jlimit (0, 1, juce::roundToInt (brute (8)));
    r.hpf = std::roundf (brute (9));
    r.lpf = std::roundf (brute (10));
    r.ecoute = brute (11) > 0.5f;
    r.externe = brute (12) > 0.5f;
    r.mix = std::roundf (brute (13));
    r.sortie = auDixieme (brute (14));
    return r;
}
