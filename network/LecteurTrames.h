#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace brivane::reseau
{
/** Reads one connection's frames off its socket on a thread of its own: the magic and the
    payload length (32-bit little-endian each), then the payload in pieces of at most 64 KiB.
    A frame with another magic or a payload longer than longueurMax ends the reading before
    anything is allocated; a frame that the peer's close cuts short is never delivered. */
class LecteurTrames : public juce::Thread
{
public:
    /** The longest payload read: hundreds of times the longest message. */
    static constexpr juce::uint32 longueurMax = 1u << 20;

    /** Why the reading ended by itself: the peer went away, or sent a frame it refuses. */
    enum class Fin
    {
        perte,
        refus
    };

    /** `surTrame` gets each whole payload and `surFin` why the reading ended unless the thread
        was asked to stop; both run on the reading thread. The socket must outlive the thread. */
    LecteurTrames (juce::StreamingSocket& socket, juce::uint32 magie,
                   std::function<void (juce::MemoryBlock&&)> surTrame, std::function<void (Fin)> surFin);

    /** Stops the thread; close the socket first, which ends a read in progress. */
    ~LecteurTrames() override;

    void run() override;

    /** False once the reading has ended. */
    bool lit() const noexcept { return enCours.load(); }

private:
    enum class Issue
    {
        trame,
        vide,
        perte,
        refus,
        arret
    };
    Issue lireTrame (juce::MemoryBlock& charge);

    juce::StreamingSocket& socket;
    const juce::uint32 magie;
    const std::function<void (juce::MemoryBlock&&)> surTrame;
    const std::function<void (Fin)> surFin;
    std::atomic<bool> enCours { true };

    JUCE_DECLARE_NON_COPYABLE (LecteurTrames)
};
} // namespace brivane::reseau
