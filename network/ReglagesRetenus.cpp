#include "ReglagesRetenus.h"

#include "processor/Parametres.h"

#if JUCE_LINUX
    #include <pluginterfaces/gui/iplugview.h>
#endif

#include <cmath>

namespace brivane::reseau
{
#if JUCE_LINUX
    // The SDK's interfaces are released through release(), never deleted through a base pointer.
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

/** The host's run loop, from its context, and the timer that applies what waits on it. */
struct ReglagesRetenus::BoucleHote final : public Steinberg::Linux::ITimerHandler
{
    BoucleHote (ReglagesRetenus& r, Steinberg::Linux::IRunLoop& b)
        : retenus (r),
          boucle (b)
    {
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID demande, void** objet) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (demande, Steinberg::Linux::ITimerHandler_iid)
            || Steinberg::FUnknownPrivate::iidEqual (demande, Steinberg::FUnknown_iid))
        {
            *objet = this;
            return Steinberg::kResultOk;
        }
        *objet = nullptr;
        return Steinberg::kNoInterface;
    }
    // Owned by ReglagesRetenus, which unregisters it before it goes.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    void PLUGIN_API onTimer() override { retenus.appliquer(); }

    ReglagesRetenus& retenus;
    Steinberg::Linux::IRunLoop& boucle;
};
    #pragma GCC diagnostic pop
#else
struct ReglagesRetenus::BoucleHote
{};
#endif

ReglagesRetenus::ReglagesRetenus() = default;

ReglagesRetenus::~ReglagesRetenus()
{
    stopTimer();
#if JUCE_LINUX
    if (boucle != nullptr)
    {
        boucle->boucle.unregisterTimer (boucle.get());
        boucle->boucle.release();
    }
#endif
}

bool ReglagesRetenus::filHote()
{
#if JUCE_LINUX
    // JUCE's own message thread is a juce::Thread of the module; the host's never is.
    return juce::Thread::getCurrentThread() == nullptr;
#else
    return true;
#endif
}

void ReglagesRetenus::regler (juce::RangedAudioParameter& parametre, float normalise)
{
    if (std::isnan (normalise))
        return;
    normalise = juce::jlimit (0.0f, 1.0f, normalise);

    if (filHote())
    {
        appliquer(); // what waited came first
        reglerNormaliseParGeste (parametre, normalise);
        return;
    }

    {
        const std::lock_guard<std::mutex> g (verrou);
        auto r =
            std::find_if (retenus.begin(), retenus.end(), [&] (const Retenu& x) { return x.parametre == &parametre; });
        if (r != retenus.end())
            r->valeur = normalise;
        else
            retenus.push_back ({ &parametre, normalise });
    }
    // Looks now and then whether a view has made the message thread the host's.
    if (! isTimerRunning())
        startTimer (100);
}

void ReglagesRetenus::appliquer()
{
    std::vector<Retenu> aRegler;
    {
        const std::lock_guard<std::mutex> g (verrou);
        aRegler.swap (retenus);
    }
    for (const auto& r : aRegler)
        reglerNormaliseParGeste (*r.parametre, r.valeur);
}

bool ReglagesRetenus::enAttente()
{
    const std::lock_guard<std::mutex> g (verrou);
    return ! retenus.empty();
}

void ReglagesRetenus::brancher ([[maybe_unused]] Steinberg::FUnknown* contexte)
{
#if JUCE_LINUX
    if (contexte == nullptr || boucle != nullptr)
        return;
    Steinberg::Linux::IRunLoop* b = nullptr;
    if (contexte->queryInterface (Steinberg::Linux::IRunLoop_iid, reinterpret_cast<void**> (&b)) != Steinberg::kResultOk
        || b == nullptr)
        return;
    boucle = std::make_unique<BoucleHote> (*this, *b);
    if (b->registerTimer (boucle.get(), 50) != Steinberg::kResultOk)
    {
        boucle.reset();
        b->release();
    }
#endif
}

void ReglagesRetenus::timerCallback()
{
    if (filHote())
        appliquer();
    else if (enAttente())
        return; // another turn: the host's run loop or an activation may take them first
    stopTimer();
}
} // namespace brivane::reseau
