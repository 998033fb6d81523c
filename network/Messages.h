#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace brivane::reseau
{
/** A new JSON object with these members in this order; a name given twice keeps its first
    place and takes the later value. */
juce::var creerObjet (const std::vector<std::pair<const char*, juce::var>>& membres);
} // namespace brivane::reseau
