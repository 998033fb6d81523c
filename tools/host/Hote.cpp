/*
 * Loads a VST3 plug-in through JUCE's VST3 hosting and drives it as a DAW does. The constructor
 * picks a class of the bundle, creates it at 48 kHz with 512-sample blocks, attaches the play head
 * and asks the plug-in's component for its IAudioProcessor. disposer sets the bus layout and
 * preparer the rate and block size before blocks go through traiter, or through traiterSansBus
 * straight to that processor. Parameters are found by name and set from texts that texteAcceptable
 * checks against the parameter's own texts.
 */
#include "Hote.h"
#include "Erreur.h"
#include "Fabrique.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <array>
#include <set>

Hote::Hote (const std::string& bundle)
{
    // On Linux this result is not used beyond the check it makes on the path.
    const auto module = moduleDuBundle (bundle); // throws for a path that is no bundle

    // JUCE's File takes absolute paths only: a relative one is read against the working folder.
    // JUCE's hosting opens a bundle's folder on Linux, and on Windows the module file inside it.
#ifdef _WIN32
    const auto chemin = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (module.c_str()));
#else
    juce::ignoreUnused (module);
    const auto chemin = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (bundle));
#endif

    juce::OwnedArray<juce::PluginDescription> types;
    // types receives one description per plug-in class the bundle declares.
    format.findAllTypesForFile (types, chemin.getFullPathName());
    if (types.isEmpty())
        throw Erreur ("no plug-in class in " + bundle);

    // The bundle's class named like the bundle when there is one, else its first.
    auto* choisi = types[0];
    // For a bundle "Foo.vst3" this is "Foo"; when several classes match, the last one wins.
    const auto nom = chemin.getFileNameWithoutExtension();
    for (auto* t : types)
        if (t->name == nom)
            choisi = t;

    juce::String erreur;
    // These rate and block values are provisional until preparer is called.
    instance = format.createInstanceFromDescription (*choisi, 48000.0, 512, erreur);
    if (instance == nullptr)
        throw Erreur ("cannot create " + choisi->name.toStdString() + ": " + erreur.toStdString());
    // tete is declared after instance and would be destroyed before it, so the destructor resets
    // instance itself.
    instance->setPlayHead (&tete);

    // JUCE hands out the plug-in's component; its processor takes the calls JUCE would not make.
    struct Visiteur : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { composant = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* composant = nullptr;
    } visiteur;
    // The visitor is called only for a VST3 instance, so composant stays null otherwise.
    instance->getExtensions (visiteur);
    void* interface = nullptr;
    // queryInterface adds a reference, which the destructor releases.
    if (visiteur.composant != nullptr
        && visiteur.composant->queryInterface (Steinberg::Vst::IAudioProcessor::iid, &interface)
               == Steinberg::kResultOk)
        processeur = static_cast<Steinberg::Vst::IAudioProcessor*> (interface);
}

Hote::~Hote()
{
    // Released while the plug-in still lives.
    if (processeur != nullptr)
        processeur->release();
    if (instance != nullptr)
    {
        instance->releaseResources();
        instance.reset();
    }
}

bool Hote::accepte (const juce::AudioChannelSet& principal, const juce::AudioChannelSet& cle) const
{
    // A copy of the current layout, changed here and only checked, never applied.
    auto layout = instance->getBusesLayout();
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;
    layout.inputBuses.getReference (0) = principal;
    layout.outputBuses.getReference (0) = principal;
    // The second input is the sidechain; a key asked for where the plug-in has no second input is
    // refused.
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference (1) = cle;
    else if (! cle.isDisabled())
        return false;
    return instance->checkBusesLayoutSupported (layout);
}

void Hote::disposer (const juce::AudioChannelSet& principal, const juce::AudioChannelSet& cle)
{
    auto layout = instance->getBusesLayout();
    layout.inputBuses.getReference (0) = principal;
    layout.outputBuses.getReference (0) = principal;
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference (1) = cle;

    // accepte also refuses a key with no second input, which the layout built above would drop
    // without a word.
    if (! accepte (principal, cle) || ! instance->setBusesLayout (layout))
        throw Erreur ("the plug-in does not accept " + principal.getDescription().toStdString() + " audio"
                      + (cle.isDisabled() ? "" : " with a " + cle.getDescription().toStdString() + " sidechain"));
}

int Hote::preparer (double taux, int bloc)
{
    // Keeps the play head's time in seconds in step with the new rate.
    tete.taux = taux;
    instance->setRateAndBufferSizeDetails (taux, bloc);
    instance->prepareToPlay (taux, bloc);
    // The latency change reaches the host asynchronously.
    pomper (300);
    return instance->getLatencySamples();
}

void Hote::pomper (int millisecondes) { juce::MessageManager::getInstance()->runDispatchLoopUntil (millisecondes); }

juce::AudioProcessorParameter& Hote::parametre (const juce::String& nom)
{
    // Names are compared up to 1024 characters; the first parameter with that name is returned.
    for (auto* p : instance->getParameters())
        if (p->getName (1024) == nom)
            return *p;
    throw Erreur ("unknown parameter: " + nom.toStdString());
}

void Hote::regler (const juce::String& nom, const juce::String& texte)
{
    auto& p = parametre (nom);
    if (! texteAcceptable (p, texte))
        throw Erreur ("'" + texte.toStdString() + "' is not a value of " + nom.toStdString());

    // The gesture brackets the change as a DAW does when a user moves a control.
    p.beginChangeGesture();
    p.setValueNotifyingHost (p.getValueForText (texte));
    p.endChangeGesture();
}

void Hote::nommerPiste (const juce::String& nom)
{
    juce::AudioProcessor::TrackProperties proprietes;
    proprietes.name = nom;
    instance->updateTrackProperties (proprietes);
}

void Hote::traiter (juce::AudioBuffer<float>& tampon, bool contourne)
{
    // Cleared each block, so events the plug-in writes do not come back as input on the next one.
    midi.clear();
    contourne ? instance->processBlockBypassed (tampon, midi) : instance->processBlock (tampon, midi);
}

void Hote::traiterSansBus (juce::AudioBuffer<float>& tampon, bool sansEntrees, bool sansSorties)
{
    using namespace Steinberg;
    if (processeur == nullptr)
        return;

    // Fixed arrays: this runs on the audio thread. The plug-in's buses hold a few channels each.
    std::array<Vst::AudioBusBuffers, 4> entrees {}, sorties {};
    std::array<float*, 16> pointeurs {};
    size_t utilises = 0;
    // Hands out pointers from one array of 16, at most four buses per direction. The channel index
    // starts at 0 on each call, so outputs point at the same channels as inputs: with a stereo
    // main and stereo sidechain in and stereo out, inputs take pointers 0 to 3 on channels 0 to 3,
    // and outputs pointers 4 and 5 on channels 0 and 1.
    const auto remplir = [&] (bool entree, std::array<Vst::AudioBusBuffers, 4>& bus) {
        const int n = std::min (instance->getBusCount (entree), (int) bus.size());
        for (int b = 0, canal = 0; b < n; ++b)
        {
            const int canaux = instance->getChannelCountOfBus (entree, b);
            bus[(size_t) b].channelBuffers32 = pointeurs.data() + utilises;
            for (int c = 0; c < canaux && utilises < pointeurs.size() && canal < tampon.getNumChannels(); ++c)
                pointeurs[utilises++] = tampon.getWritePointer (canal++);
            // The count is what was handed out, which may be fewer than the bus declares when the
            // buffer or the array runs out.
            bus[(size_t) b].numChannels = (int32) (pointeurs.data() + utilises - bus[(size_t) b].channelBuffers32);
        }
        return n;
    };

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = tampon.getNumSamples();
    data.numInputs = remplir (true, entrees);
    data.numOutputs = remplir (false, sorties);
    // The bus counts stay as filled even when the array pointer is null.
    data.inputs = sansEntrees ? nullptr : entrees.data();
    data.outputs = sansSorties ? nullptr : sorties.data();
    processeur->process (data);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> Hote::TeteDeLecture::getPosition() const
{
    PositionInfo info;
    info.setIsPlaying (! arrete.load());
    info.setTimeInSamples (position.load());
    // At 96000 samples and 48 kHz this is 2.0 seconds.
    info.setTimeInSeconds ((double) position.load() / taux);
    info.setBpm (120.0);
    info.setTimeSignature (TimeSignature {});
    return info;
}

namespace
{
/** The words of a text, in lower case. */
std::set<juce::String> motsDe (const juce::String& texte)
{
    std::set<juce::String> mots;
    juce::String mot;
    // The trailing space ends the last word; "-inf dB" gives "inf" and "db", since digits and
    // signs split words.
    for (auto c : texte + " ")
    {
        if (juce::CharacterFunctions::isLetter (c))
        {
            mot += juce::String::charToString (c);
        }
        else if (mot.isNotEmpty())
        {
            mots.insert (mot.toLowerCase());
            mot.clear();
        }
    }
    return mots;
}
} // namespace

bool texteAcceptable (juce::AudioProcessorParameter& parametre, const juce::String& texte)
{
    const auto t = texte.trim();
    // Signs are stripped so "-3.5", "+2" and "-.5" pass as numbers; "." alone does not, as the
    // character after it is not a digit.
    const auto nombre = t.trimCharactersAtStart ("+-");
    if (nombre.isNotEmpty()
        && (juce::CharacterFunctions::isDigit (nombre[0])
            || (nombre[0] == '.' && juce::CharacterFunctions::isDigit (nombre[1]))))
        return true;

    // The words of the parameter's own texts, over its whole range.
    std::set<juce::String> connus;
    const int pas = parametre.getNumSteps();
    // A parameter with 2 to 1000 steps is sampled once per step, from 0 to 1; any other at 200
    // points. With 3 steps the values are 0, 0.5 and 1.
    const int points = (pas > 1 && pas <= 1000) ? pas : 200;
    for (int i = 0; i < points; ++i)
        for (const auto& mot : motsDe (parametre.getText ((float) i / (float) (points - 1), 1024)))
            connus.insert (mot);

    // One word shared in any case suffices, so "off" matches a text "Off".
    for (const auto& mot : motsDe (t))
        if (connus.count (mot) > 0)
            return true;
    return false;
}
