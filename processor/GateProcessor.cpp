/*
 * The processor's audio path, its saved state and its links to the network and the automatic
 * settings. The constructor builds the parameter tree, caches each parameter's raw value in table
 * order, starts the measurement thread and the network, and routes the capture analyses and leader
 * messages back into this object. Each block is cut to the main bus, its peak is taken once for
 * the histograms, captures and statistics, and the engine then runs chunk by chunk between the
 * metering's entry and exit. Bypass runs the same engine with dry settings. A saved state is
 * checked by etatSauve, stripped of text and cleaned of unreadable values before the tree takes
 * it.
 */
#include "GateProcessor.h"

#include "EtatSauve.h"
#include "Parametres.h"
#include "autosetting/AnalysePiste.h"
#include "autosetting/ResultatAnalyse.h"
#include "editor/GateEditor.h"
#include "network/FilMesures.h"
#include "network/Messages.h"

#include <cmath>

namespace
{
// The one channel rule shared by the main bus and the sidechain in isBusesLayoutSupported.
bool monoOuStereo (const juce::AudioChannelSet& canaux)
{
    return canaux == juce::AudioChannelSet::mono() || canaux == juce::AudioChannelSet::stereo();
}

// Recursive, so text is removed at every depth; etatSauve::lire has already refused trees deeper
// than profondeurMaxXml, which bounds the recursion.
void sansTexte (juce::XmlElement& element)
{
    element.deleteAllTextElements();
    for (auto* enfant : element.getChildIterator())
        sansTexte (*enfant);
}
} // namespace

// The main pair is stereo and enabled by default; the sidechain is declared stereo but starts
// disabled, so canauxCle finds no key until a host enables it.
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
    GateProcessor::processorLayoutsChanged(); // the base's constructor could not call ours
    // Indexed like fichesParametres, so lireReglages can reach each value by its rangParametre
    // index without a lookup.
    for (size_t i = 0; i < idsParametres.size(); ++i)
        pointeursParametres[i] = apvts.getRawParameterValue (idsParametres[i]);

    // Started only after the pointers and the rest of the members exist, since the thread reads
    // the statistics and the member.
    filMesures = std::make_unique<FilMesures> (*this);
    filMesures->startThread (juce::Thread::Priority::low);
    demarrerReseau (membre, apvts, reglagesRetenus);
    reglageAuto.analyse = [this] (const juce::AudioBuffer<float>& capture, double frequence) {
        return analyserCapture (capture, frequence);
    };
    ecouteChef.mesure = [this] (const juce::AudioBuffer<float>& capture, double frequence, const juce::var& demande) {
        return mesurerCapture (capture, frequence, demande);
    };
    membre.autreMessage = [this] (const juce::var& message) { recevoirMessage (message); };
}

GateProcessor::~GateProcessor()
{
    // That thread reads the statistics, the member and ecouteChef: it goes first.
    filMesures->stopThread (2000);
}

const juce::String GateProcessor::getName() const { return "Dormella"; }

void GateProcessor::prepareToPlay (double sampleRate, int)
{
    reglagesRetenus.appliquer(); // the host's thread, activating

    porte.preparer (sampleRate);

    // Read after preparer, which sets the engine's latency for this rate; the host is told only
    // when it changes.
    const auto latence = porte.latence.load();
    if (latence != getLatencySamples())
        setLatencySamples (latence);

    // One display column per 5 ms, at least one sample: at 48000 Hz a column is 240 samples. The
    // latency lets the meters line the input up with the delayed output.
    mesure.preparer (std::max (1, juce::roundToInt (sampleRate * 0.005)), latence);

    // The captures take one or two channels; with no input bus they take one.
    const int canaux = getBusCount (true) > 0 ? juce::jlimit (1, 2, getChannelCountOfBus (true, 0)) : 1;
    reglageAuto.preparer (sampleRate, canaux);
    ecouteChef.autoChef.preparer (sampleRate, canaux);
}

void GateProcessor::releaseResources() { reglagesRetenus.appliquer(); }

void GateProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals sansDenormaux;

    auto principal = vuePrincipale (buffer);
    if (principal.getNumChannels() == 0)
        return;
    const int n = principal.getNumSamples();
    // The engine and the meters handle at most two channels; vuePrincipale has cleared any others.
    const int numChannels = std::min (principal.getNumChannels(), 2);

    // True only when the host reports a position that is neither playing nor recording; with no
    // play head or no position the histograms count the block as running.
    bool hoteArrete = false;
    if (auto* tete = getPlayHead())
        if (const auto position = tete->getPosition())
            hoteArrete = ! position->getIsPlaying() && ! position->getIsRecording();

    // The block's peak, taken once for the histograms, the captures and the statistics. Any
    // channel after the second is silent, so the captures' peak over all of them is the same.
    float magnitudes[2] {};
    float crete = 0.0f;
    for (int c = 0; c < numChannels; ++c)
    {
        magnitudes[c] = principal.getMagnitude (c, 0, n);
        crete = std::max (crete, magnitudes[c]);
    }

    histogrammeAuto.ajouter (magnitudes, numChannels, n, reglageAuto.ecouteEnCours(), hoteArrete);
    histogrammeChef.ajouter (magnitudes, numChannels, n, ecouteChef.autoChef.ecouteEnCours(), hoteArrete);
    reglageAuto.pousser (principal, crete);
    ecouteChef.autoChef.pousser (principal, crete);

    const float* cles[2] {};
    // Taken after the captures, which see only the main bus.
    const int nbCles = canauxCle (buffer, principal.getNumChannels(), cles);

    mesure.noterCrete (crete, &juce::Time::getMillisecondCounterHiRes);

    traiterBloc (principal, numChannels, lireReglages(), cles, nbCles);
}

void GateProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals sansDenormaux;

    auto principal = vuePrincipale (buffer);
    if (principal.getNumChannels() == 0)
        return;
    const int numChannels = std::min (principal.getNumChannels(), 2);

    // The captures go on while bypassed; the histograms pause.
    reglageAuto.pousser (principal);
    ecouteChef.autoChef.pousser (principal);

    const float* cles[2] {};
    const int nbCles = canauxCle (buffer, principal.getNumChannels(), cles);

    // The engine keeps running dry, so the latency stays and the display keeps moving.
    auto reglages = lireReglages();
    reglages.mix = 0.0f;
    reglages.sortie = 0.0f;
    reglages.ecoute = false;
    traiterBloc (principal, numChannels, reglages, cles, nbCles);
}

juce::AudioBuffer<float> GateProcessor::vuePrincipale (juce::AudioBuffer<float>& buffer)
{
    // The main bus's channels come first in the block, as getBusBuffer would take them.
    const int n = buffer.getNumSamples();
    // The layout's count, bounded by the block. It is zero before processorLayoutsChanged, which
    // makes the block pass untouched.
    const int canaux = std::min (canauxPrincipauxDisposition.load (std::memory_order_relaxed), buffer.getNumChannels());
    if (n == 0 || canaux <= 0)
        return {};

    // Refers to the host's channel pointers rather than copying them, so the engine writes
    // straight into the host's block.
    juce::AudioBuffer<float> principal (buffer.getArrayOfWritePointers(), canaux, n);
    for (int c = 2; c < canaux; ++c) // no accepted layout has any
        principal.clear (c, 0, n);
    return principal;
}

int GateProcessor::canauxCle (juce::AudioBuffer<float>& buffer, int canauxPrincipaux,
                              const float* (&cles)[2]) const noexcept
{
    // The block bounds what the layout says: while a host switches the bus, the two may differ.
    const int enTampon = buffer.getNumChannels() - canauxPrincipaux;
    // For example, a block of 4 channels with 2 main ones and a stereo key gives 2. A block of 3
    // during a bus switch gives 1, and a disabled sidechain, whose count is 0, gives none.
    const int nb = juce::jlimit (0, 2, std::min (enTampon, canauxCleDisposition.load (std::memory_order_relaxed)));
    cles[0] = cles[1] = nullptr;
    for (int c = 0; c < nb; ++c)
        cles[c] = buffer.getReadPointer (canauxPrincipaux + c);
    return nb;
}

void GateProcessor::processorLayoutsChanged()
{
    // Relaxed order is enough: each count is read alone, and canauxCle and vuePrincipale bound it
    // again by the block's real channel count.
    canauxPrincipauxDisposition.store (getChannelCountOfBus (true, 0), std::memory_order_relaxed);
    canauxCleDisposition.store (getChannelCountOfBus (true, 1), std::memory_order_relaxed);
}

void GateProcessor::traiterBloc (juce::AudioBuffer<float>& principal, int numChannels, const Reglages& reglages,
                                 const float* const (&cles)[2], int nbCles) noexcept
{
    const int n = principal.getNumSamples();
    float* const gauche = principal.getWritePointer (0);
    float* const droite = numChannels > 1 ? principal.getWritePointer (1) : nullptr;
    // The engine's switch also picks the metering's lanes, so tests that clear it check both.
    const bool avecAvx = porte.avecAvx;

    // Chunks keep each engine call within the metering buffers' size; the last chunk takes what is
    // left, possibly fewer samples.
    for (int debut = 0; debut < n; debut += tailleMorceau)
    {
        const int longueur = std::min (tailleMorceau, n - debut);
        float* canaux[2] { gauche + debut, droite != nullptr ? droite + debut : nullptr };

        mesure.entrer (canaux[0], canaux[1], longueur, avecAvx);

        const float* clesMorceau[2] { cles[0] != nullptr ? cles[0] + debut : nullptr,
                                      cles[1] != nullptr ? cles[1] + debut : nullptr };
        // The engine writes each sample's gain, key level and open state into the metering
        // buffers, and sortir reads them to fill the columns.
        const Porte::Releves releves { mesure.tamponGain.data(), mesure.tamponCle.data(), mesure.tamponOuvert.data(),
                                       nullptr };
        porte.traiter (canaux, numChannels, longueur, reglages, nbCles > 0 ? clesMorceau : nullptr, nbCles, &releves);

        mesure.sortir (canaux[0], canaux[1], longueur, avecAvx);
    }
    // Called once per block, after every chunk has been both entered and left.
    mesure.finirBloc (n);
}

double GateProcessor::getTailLengthSeconds() const { return 0.0; }

bool GateProcessor::acceptsMidi() const { return false; }

bool GateProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* GateProcessor::createEditor() { return new GateEditor (*this); }

bool GateProcessor::hasEditor() const { return true; }

int GateProcessor::getNumPrograms() { return 1; }

int GateProcessor::getCurrentProgram() { return 0; }

void GateProcessor::setCurrentProgram (int) {}

const juce::String GateProcessor::getProgramName (int) { return {}; }

void GateProcessor::changeProgramName (int, const juce::String&) {}

void GateProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    reglagesRetenus.appliquer(); // the host's thread: the state it saves has the leader's changes

    const auto etat = apvts.copyState();

    // Written in JUCE's binary wrapper, the form etatSauve::lire reads back. If no XML can be
    // made, destData is left unchanged.
    if (const auto xml = etat.createXml())
        copyXmlToBinary (*xml, destData);
}

void GateProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = etatSauve::lire (data, sizeInBytes);

    // The root's name in any case; the tree keeps the processor's own type.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    sansTexte (*xml); // a ValueTree holds no text
    // A fresh tree of the processor's own type, so a root saved in a different case still yields
    // the tree's exact type.
    juce::ValueTree etat (apvts.state.getType());
    etat.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);
    // Done before replaceState, so the parameters never read a value that is not a number.
    etatSauve::remplacerValeursIllisibles (etat, apvts);
    apvts.replaceState (etat);
}

void GateProcessor::updateTrackProperties (const TrackProperties& properties)
{
    if (properties.name.isNotEmpty()) // JUCE 7 gives no name as an empty one
        membre.changerPiste (properties.name);
}

void GateProcessor::setIHostApplication (Steinberg::FUnknown* contexte) { reglagesRetenus.brancher (contexte); }

juce::String GateProcessor::pisteActuelle()
{
    // piste is read under the member's own lock, and a copy is returned.
    const std::lock_guard<std::mutex> garde (membre.verrou);
    return membre.piste;
}

brivane::autoreglage::Resultat GateProcessor::analyserCapture (const juce::AudioBuffer<float>& capture,
                                                               double frequence)
{
    TramesSilences silences {};
    // The quiet counts of the AUTO listening only, converted to frames at the capture's rate.
    histogrammeAuto.enTrames (frequence, silences);
    return creerResultat (analyserPiste (capture, frequence, pisteActuelle(), &silences, nullptr));
}

juce::var GateProcessor::mesurerCapture (const juce::AudioBuffer<float>& capture, double frequence,
                                         const juce::var& demande)
{
    TramesSilences silences {};
    histogrammeChef.enTrames (frequence, silences);
    return mesurerPourChef (capture, frequence, pisteActuelle(), demande, silences);
}

void GateProcessor::recevoirMessage (const juce::var& message) { ecouteChef.recevoirMessage (message, apvts); }

bool GateProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto entree = layouts.getMainInputChannelSet();
    const auto sortie = layouts.getMainOutputChannelSet();

    // Input and output must match and be mono or stereo: mono in with stereo out is refused.
    if (entree != sortie || entree.isDisabled() || ! monoOuStereo (entree))
        return false;

    // A present but disabled sidechain is accepted; an enabled one must be mono or stereo.
    if (layouts.inputBuses.size() > 1 && ! layouts.inputBuses[1].isDisabled())
        return monoOuStereo (layouts.inputBuses[1]);

    return true;
}

Reglages GateProcessor::lireReglages() const noexcept
{
    using namespace rangParametre;
    const auto brute = [this] (std::size_t i) { return pointeursParametres[i]->load(); };
    // Steps as single-precision constants; roundf rounds halves away from zero.
    const auto surPas = [&] (std::size_t i) {
        // For example, a raw threshold of -40.04 with a step of 0.1 gives -400.4 steps, rounded to
        // -400, which becomes -40.0.
        return std::roundf (brute (i) / fichesParametres[i].pas) * fichesParametres[i].pas;
    };

    Reglages r;
    r.seuil = surPas (seuil);
    r.plage = surPas (plage);
    r.ratio = surPas (ratio);
    r.attaque = surPas (attaque);
    r.maintien = surPas (maintien);
    r.relache = surPas (relache);
    r.hysteresis = surPas (hysteresis);
    r.anticipation = surPas (anticipation);
    // Rounded to the nearest index and clamped to 0..1, the choice's table bounds.
    r.detection = juce::jlimit (0, (int) fichesParametres[detection].max, juce::roundToInt (brute (detection)));
    r.hpf = surPas (hpf);
    r.lpf = surPas (lpf);
    // Switches are read as on above one half of their 0..1 value.
    r.ecoute = brute (ecoute) > 0.5f;
    r.externe = brute (externe) > 0.5f;
    r.mix = surPas (mix);
    r.sortie = surPas (sortie);
    return r;
}
