#pragma once

#include "processor/GateProcessor.h"

#include <gtest/gtest.h>

/** Reading and setting a processor's parameters in tests, as the host does (no gesture). */
namespace essais
{
inline juce::RangedAudioParameter& parametre (GateProcessor& p, const char* id)
{
    auto* param = p.apvts.getParameter (id);
    EXPECT_NE (param, nullptr) << id;
    return *param;
}

/** A parameter's real value. */
inline float valeur (GateProcessor& p, const char* id)
{
    auto& param = parametre (p, id);
    return param.convertFrom0to1 (param.getValue());
}

/** Sets a real value, which the parameter clamps and snaps. */
inline void regler (GateProcessor& p, const char* id, float v)
{
    auto& param = parametre (p, id);
    param.setValueNotifyingHost (param.convertTo0to1 (v));
}

/** Stores a raw value in the parameter's atomic as it stands, out of range or NaN included. */
inline void brute (GateProcessor& p, const char* id, float v) { p.apvts.getRawParameterValue (id)->store (v); }
} // namespace essais
