#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace brivane::reseau
{
/** Bounds how long a send on this connection's socket may block (about 50 ms): a peer that
    accepts and never reads then makes sends fail instead of holding the sender for ever. */
void bornerEnvois (juce::InterprocessConnection& connexion);

/** Runs a socket write with SIGPIPE blocked on this thread, then drops a SIGPIPE the write
    raised and restores the thread's mask; the process-wide disposition (the host's) is not
    touched. Returns what the write returned. */
bool sansSigpipe (const std::function<bool()>& ecriture);

/** Sends one message; false when it could not be written whole. A peer that has gone never
    raises SIGPIPE in the host: the signal is blocked on this thread around the write and a
    pending one dropped, without touching the process-wide disposition, which is the host's. */
bool envoyerGarde (juce::InterprocessConnection& connexion, const juce::MemoryBlock& charge);
} // namespace brivane::reseau
