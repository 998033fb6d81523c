/*
 * Reads framed payloads off one socket on the reader's thread and hands each to surTrame. run
 * loops: attendreLiberation pauses while attenteMax tokens are alive, then lireTrame reads one
 * frame and lire fills its payload in pieces. Each token delivered shares the reader's Attente
 * counter, and its destruction wakes the wait. Empty and oversized frames keep the loop going; any
 * other outcome clears enCours and ends the thread.
 */
#include "LecteurTrames.h"

namespace brivane::reseau
{
namespace
{
constexpr juce::uint32 morceauMax = 65536;
}

LecteurTrames::LecteurTrames (juce::StreamingSocket& s, juce::uint32 m,
                              std::function<void (juce::MemoryBlock&&, std::shared_ptr<const Jeton>)> trame,
                              std::function<void (Fin)> fin)
    : juce::Thread ("Reseau Brivane lecture"),
      socket (s),
      magie (m),
      surTrame (std::move (trame)),
      surFin (std::move (fin))
{
}

LecteurTrames::~LecteurTrames()
{
    signalThreadShouldExit();
    // Wakes attendreLiberation at once instead of after its 100 ms wait.
    attente->liberee.signal();
    stopThread (-1);
}

void LecteurTrames::run()
{
    for (;;)
    {
        juce::MemoryBlock charge;
        const auto issue = attendreLiberation() ? lireTrame (charge) : Issue::arret;
        if (issue == Issue::trame)
            surTrame (std::move (charge), std::make_shared<Jeton> (attente));
        else if (issue != Issue::vide && issue != Issue::ecartee)
        {
            enCours = false;
            // A stop requested from outside ends the thread without a surFin call.
            if (issue != Issue::arret && ! threadShouldExit())
                surFin (issue == Issue::perte ? Fin::perte : Fin::refus);
            return;
        }
    }
}

bool LecteurTrames::attendreLiberation()
{
    while (attente->trames.load() >= attenteMax)
    {
        if (threadShouldExit())
            return false;
        // Bounded wait, so a stop request is seen within 100 ms even if no token is ever released.
        attente->liberee.wait (100);
    }
    return true;
}

LecteurTrames::Issue LecteurTrames::lireTrame (juce::MemoryBlock& charge)
{
    for (;;)
    {
        if (threadShouldExit())
            return Issue::arret;
        // The 100 ms poll lets a stop request through between waits; a negative result is a socket
        // error.
        const int pret = socket.waitUntilReady (true, 100);
        if (pret < 0)
            return Issue::perte;
        if (pret > 0)
            break;
    }

    char entete[8];
    if (socket.read (entete, 8, true) != 8)
        return Issue::perte;
    const auto longueur = juce::ByteOrder::littleEndianInt (entete + 4);
    if (juce::ByteOrder::littleEndianInt (entete) != magie)
        return Issue::refus;
    if (longueur == 0)
        return Issue::vide;

    if (longueur > longueurMax)
    {
        // Drains the payload through rebut, whose 65536 bytes match morceauMax. For example,
        // 150000 bytes go as 65536, 65536 and 18928.
        for (juce::uint32 lus = 0; lus < longueur;)
        {
            const auto morceau = std::min (longueur - lus, morceauMax);
            if (const auto issue = lire (rebut.get(), morceau); issue != Issue::trame)
                return issue;
            lus += morceau;
        }
        return Issue::ecartee;
    }

    charge.setSize (longueur);
    return lire (static_cast<char*> (charge.getData()), longueur);
}

LecteurTrames::Issue LecteurTrames::lire (char* destination, juce::uint32 longueur)
{
    for (juce::uint32 lus = 0; lus < longueur;)
    {
        if (threadShouldExit())
            return Issue::arret;
        // Capping the piece at morceauMax keeps it within int for socket.read.
        const auto morceau = (int) std::min (longueur - lus, morceauMax);
        const int n = socket.read (destination + lus, morceau, true);
        if (n <= 0)
            return Issue::perte; // cut short: what came is dropped
        lus += (juce::uint32) n;
    }
    return Issue::trame;
}
} // namespace brivane::reseau
