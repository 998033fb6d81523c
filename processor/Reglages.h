#pragma once

#include <cstdint>

/** One snapshot of the fifteen parameter values, each brought onto its step.
    Taken once per audio block for the engine, and by the editor for drawing.
    The defaults are those of the parameters. */
struct Reglages
{
    float seuil = -40.0f;        // dB
    float plage = -40.0f;        // dB
    float ratio = 30.0f;
    float attaque = 1.0f;        // ms
    float maintien = 30.0f;      // ms
    float relache = 150.0f;      // ms
    float hysteresis = 4.0f;     // dB
    float anticipation = 2.0f;   // ms
    std::int32_t detection = 0;  // 0 = Peak, 1 = RMS
    float hpf = 20.0f;           // Hz
    float lpf = 20000.0f;        // Hz
    bool ecoute = false;
    bool externe = false;
    float mix = 100.0f;          // percent
    float sortie = 0.0f;         // dB
};
