#include "AttacheParametre.h"

#include <algorithm>
#include <vector>

/** One timer for all the attachments of the process, built with the first and gone with the
    last: one wake of the message thread per period, however many windows and widgets are open.
    Used on the message thread only. */
struct AttacheParametre::Releve : private juce::Timer
{
    Releve() { startTimer (periodeReleveMs); }

    void inscrire (AttacheParametre& a) { attaches.push_back (&a); }

    void retirer (AttacheParametre& a)
    {
        const auto place = std::find (attaches.begin(), attaches.end(), &a);
        if (place == attaches.end())
            return;
        // A callback may delete an attachment during a round: the round must not skip one.
        if (tournees > 0)
            *place = nullptr;
        else
            attaches.erase (place);
    }

    void timerCallback() override
    {
        // A callback may close the last window: the round keeps this alive until it ends.
        const juce::SharedResourcePointer<Releve> garde;
        ++tournees;
        for (std::size_t i = 0; i < attaches.size(); ++i)
            if (auto* a = attaches[i])
                a->appliquerEnAttente();
        if (--tournees == 0)
            attaches.erase (std::remove (attaches.begin(), attaches.end(), nullptr), attaches.end());
    }

    std::vector<AttacheParametre*> attaches;
    int tournees = 0; // rounds in progress: a callback may run a modal loop, which runs another
};

AttacheParametre::AttacheParametre (juce::RangedAudioParameter& p, std::function<void (float)> rappelValeur)
    : parametre (p),
      rappel (std::move (rappelValeur))
{
    // A plug-in's editor may be made on the host's thread under the message manager's lock.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    releve->inscrire (*this);
    parametre.addListener (this);
}

AttacheParametre::~AttacheParametre()
{
    // The parameter calls its listeners under the lock that removeListener takes: once it
    // returns, no change is inside parameterValueChanged and none will come.
    parametre.removeListener (this);
    releve->retirer (*this);
}

void AttacheParametre::parameterValueChanged (int, float valeurNormalisee)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // This value is newer than one pending from another thread.
        enAttente.store (false, std::memory_order_relaxed);
        appeler (valeurNormalisee);
        return;
    }
    valeurEnAttente.store (valeurNormalisee, std::memory_order_relaxed);
    enAttente.store (true, std::memory_order_release);
}

void AttacheParametre::appliquerEnAttente()
{
    if (enAttente.load (std::memory_order_relaxed) && enAttente.exchange (false, std::memory_order_acquire))
        appeler (valeurEnAttente.load (std::memory_order_relaxed));
}

void AttacheParametre::appeler (float valeurNormalisee)
{
    if (rappel)
        rappel (parametre.convertFrom0to1 (valeurNormalisee));
}

void AttacheParametre::sendInitialUpdate()
{
    parameterValueChanged (parametre.getParameterIndex(), parametre.getValue());
}

bool AttacheParametre::change (float valeurNormalisee) const { return parametre.getValue() != valeurNormalisee; }

void AttacheParametre::setValueAsCompleteGesture (float valeurReelle)
{
    const auto v = parametre.convertTo0to1 (valeurReelle);
    if (! change (v))
        return;
    beginGesture();
    parametre.setValueNotifyingHost (v);
    endGesture();
}

void AttacheParametre::beginGesture() { parametre.beginChangeGesture(); }

void AttacheParametre::setValueAsPartOfGesture (float valeurReelle)
{
    const auto v = parametre.convertTo0to1 (valeurReelle);
    if (change (v))
        parametre.setValueNotifyingHost (v);
}

void AttacheParametre::endGesture() { parametre.endChangeGesture(); }
