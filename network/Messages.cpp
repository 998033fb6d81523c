#include "Messages.h"
#include "Json.h"

#include <atomic>
#include <cstdlib>
#include <limits>

namespace brivane::reseau
{
int lirePortDeBase (const char* valeur) noexcept
{
    const auto n = valeur != nullptr ? std::strtol (valeur, nullptr, 10) : 0L;
    if (n <= 1024)
        return 47860;
    // A base past the TCP range is not corrected: its connections simply fail.
    return (int) std::min<long> (n, std::numeric_limits<int>::max() - nombrePorts);
}

int portDeBase()
{
    static const int base = lirePortDeBase (std::getenv ("BRIVANE_PORT_ESSAI"));
    return base;
}

juce::MemoryBlock ecrireMessage (const juce::var& message)
{
    const auto octets = ecrireJsonUtf8 (message);
    return juce::MemoryBlock (octets.data(), octets.size());
}

juce::var lireMessage (const juce::MemoryBlock& charge)
{
    // JUCE's UTF-8 pointer steps over a lead byte's continuation bytes without looking at them:
    // in text that is not UTF-8 the screening and the parser would read characters apart.
    const auto* octets = static_cast<const char*> (charge.getData());
    if (charge.getSize() > longueurMaxMessage
        || ! juce::CharPointer_UTF8::isValidString (octets, (int) charge.getSize()))
        return {};
    const auto texte = juce::String::fromUTF8 (octets, (int) charge.getSize());
    int cles = 0;
    if (! admissibleJson (texte, { profondeurMaxMessage, membresMaxMessage, clesMaxMessage }, &cles))
        return {};

    // Every key goes into JUCE's process-wide pool of identifiers, which drops the unused ones
    // only every 30 s, and only while something reads JUCE's millisecond counter: frames of
    // fresh keys would grow it and slow every insertion. Ask it after every so many keys.
    static std::atomic<int> clesDepuisMenage { 0 };
    if (clesDepuisMenage.fetch_add (cles) + cles > clesEntreMenages)
    {
        clesDepuisMenage = 0;
        juce::StringPool::getGlobalPool().garbageCollect();
    }
    return juce::JSON::parse (texte);
}

juce::var creerObjet (const std::vector<std::pair<const char*, juce::var>>& membres)
{
    auto* objet = new juce::DynamicObject();
    for (const auto& [nom, valeur] : membres)
        objet->setProperty (juce::Identifier (nom), valeur);
    return juce::var (objet);
}
} // namespace brivane::reseau
