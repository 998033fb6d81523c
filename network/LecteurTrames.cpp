#include "LecteurTrames.h"

namespace brivane::reseau
{
LecteurTrames::LecteurTrames (juce::StreamingSocket& s, juce::uint32 m, std::function<void (juce::MemoryBlock&&)> trame,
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
    stopThread (-1);
}

void LecteurTrames::run()
{
    for (;;)
    {
        juce::MemoryBlock charge;
        const auto issue = lireTrame (charge);
        if (issue == Issue::trame)
            surTrame (std::move (charge));
        else if (issue != Issue::vide)
        {
            enCours = false;
            if (issue != Issue::arret && ! threadShouldExit())
                surFin (issue == Issue::perte ? Fin::perte : Fin::refus);
            return;
        }
    }
}

LecteurTrames::Issue LecteurTrames::lireTrame (juce::MemoryBlock& charge)
{
    for (;;)
    {
        if (threadShouldExit())
            return Issue::arret;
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
    if (juce::ByteOrder::littleEndianInt (entete) != magie || longueur > longueurMax)
        return Issue::refus;
    if (longueur == 0)
        return Issue::vide;

    charge.setSize (longueur);
    for (juce::uint32 lus = 0; lus < longueur;)
    {
        if (threadShouldExit())
            return Issue::arret;
        const auto morceau = (int) std::min<juce::uint32> (longueur - lus, 65536);
        const int n = socket.read (static_cast<char*> (charge.getData()) + lus, morceau, true);
        if (n <= 0)
            return Issue::perte; // cut short: what came is dropped
        lus += (juce::uint32) n;
    }
    return Issue::trame;
}
} // namespace brivane::reseau
