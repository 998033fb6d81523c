#include "Messages.h"

namespace brivane::reseau
{
juce::var creerObjet (const std::vector<std::pair<const char*, juce::var>>& membres)
{
    auto* objet = new juce::DynamicObject();
    for (const auto& [nom, valeur] : membres)
        objet->setProperty (juce::Identifier (nom), valeur);
    return juce::var (objet);
}
} // namespace brivane::reseau
