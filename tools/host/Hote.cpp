#include "Hote.h"
#include "Erreur.h"
#include "Fabrique.h"

#include <set>

Hote::Hote (const std::string& bundle)
{
    const auto module = moduleDuBundle (bundle); // throws for a path that is no bundle
    juce::ignoreUnused (module);

    // JUCE's File takes absolute paths only: a relative one is read against the working folder.
    const auto chemin = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (bundle));

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, chemin.getFullPathName());
    if (types.isEmpty())
        throw Erreur ("no plug-in class in " + bundle);

    // The bundle's class named like the bundle when there is one, else its first.
    auto* choisi = types[0];
    const auto nom = chemin.getFileNameWithoutExtension();
    for (auto* t : types)
        if (t->name == nom)
            choisi = t;

    juce::String erreur;
    instance = format.createInstanceFromDescription (*choisi, 48000.0, 512, erreur);
    if (instance == nullptr)
        throw Erreur ("cannot create " + choisi->name.toStdString() + ": " + erreur.toStdString());
    instance->setPlayHead (&tete);
}

Hote::~Hote()
{
    if (instance != nullptr)
    {
        instance->releaseResources();
        instance.reset();
    }
}

bool Hote::accepte (const juce::AudioChannelSet& principal, const juce::AudioChannelSet& cle) const
{
    auto layout = instance->getBusesLayout();
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;
    layout.inputBuses.getReference (0) = principal;
    layout.outputBuses.getReference (0) = principal;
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

    if (! accepte (principal, cle) || ! instance->setBusesLayout (layout))
        throw Erreur ("the plug-in does not accept " + principal.getDescription().toStdString() + " audio"
                      + (cle.isDisabled() ? "" : " with a " + cle.getDescription().toStdString() + " sidechain"));
}

int Hote::preparer (double taux, int bloc)
{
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
    midi.clear();
    contourne ? instance->processBlockBypassed (tampon, midi) : instance->processBlock (tampon, midi);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> Hote::TeteDeLecture::getPosition() const
{
    PositionInfo info;
    info.setIsPlaying (! arrete.load());
    info.setTimeInSamples (position.load());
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
    const auto nombre = t.trimCharactersAtStart ("+-");
    if (nombre.isNotEmpty()
        && (juce::CharacterFunctions::isDigit (nombre[0])
            || (nombre[0] == '.' && juce::CharacterFunctions::isDigit (nombre[1]))))
        return true;

    // The words of the parameter's own texts, over its whole range.
    std::set<juce::String> connus;
    const int pas = parametre.getNumSteps();
    const int points = (pas > 1 && pas <= 1000) ? pas : 200;
    for (int i = 0; i < points; ++i)
        for (const auto& mot : motsDe (parametre.getText ((float) i / (float) (points - 1), 1024)))
            connus.insert (mot);

    for (const auto& mot : motsDe (t))
        if (connus.count (mot) > 0)
            return true;
    return false;
}
