#pragma once

#include "Messages.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace brivane::reseau
{
/** Reads one connection's frames off its socket on a thread of its own: the magic and the
    payload length (32-bit little-endian each), then the payload in pieces of at most 64 KiB.
    A frame with another magic ends the reading; a payload longer than longueurMax is read into
    a fixed buffer and dropped, and the reading goes on; a frame that the peer's close cuts
    short is never delivered. While attenteMax frames handed out are still held, the reading
    pauses, so a peer that writes faster than they are handled fills TCP's buffers, not ours. */
class LecteurTrames : public juce::Thread
{
public:
    /** The longest payload delivered. */
    static constexpr juce::uint32 longueurMax = longueurMaxMessage;

    /** Frames handed out and not yet released that pause the reading. */
    static constexpr int attenteMax = 8;

    /** Why the reading ended by itself: the peer went away, or sent a frame it refuses. */
    enum class Fin
    {
        perte,
        refus
    };

    /** Comes with each frame handed out; the frame counts as pending until its last copy is
        destroyed, on any thread. */
    class Jeton
    {
    public:
        struct Attente
        {
            std::atomic<int> trames { 0 };
            juce::WaitableEvent liberee;
        };
        explicit Jeton (std::shared_ptr<Attente> a)
            : attente (std::move (a))
        {
            ++attente->trames;
        }
        ~Jeton()
        {
            --attente->trames;
            attente->liberee.signal();
        }

    private:
        const std::shared_ptr<Attente> attente;
        JUCE_DECLARE_NON_COPYABLE (Jeton)
    };

    /** `surTrame` gets each whole payload with its token and `surFin` why the reading ended
        unless the thread was asked to stop; both run on the reading thread. The socket must
        outlive the thread. */
    LecteurTrames (juce::StreamingSocket& socket, juce::uint32 magie,
                   std::function<void (juce::MemoryBlock&&, std::shared_ptr<const Jeton>)> surTrame,
                   std::function<void (Fin)> surFin);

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
        ecartee, // longer than longueurMax: read and dropped
        perte,
        refus,
        arret
    };
    Issue lireTrame (juce::MemoryBlock& charge);
    Issue lire (char* destination, juce::uint32 longueur);
    bool attendreLiberation();

    juce::StreamingSocket& socket;
    const juce::uint32 magie;
    const std::function<void (juce::MemoryBlock&&, std::shared_ptr<const Jeton>)> surTrame;
    const std::function<void (Fin)> surFin;
    const std::shared_ptr<Jeton::Attente> attente = std::make_shared<Jeton::Attente>();
    std::atomic<bool> enCours { true };
    juce::HeapBlock<char> rebut { 65536 }; // where dropped payloads go

    JUCE_DECLARE_NON_COPYABLE (LecteurTrames)
};
} // namespace brivane::reseau
