#pragma once

#include "FichesParametres.h"

#include <cstdint>

/** One snapshot of the fifteen parameter values, each brought onto its step.
    Taken once per audio block for the engine, and by the editor for drawing.
    The defaults are those of the parameters. */
struct Reglages
{
    float seuil = fichesParametres[rangParametre::seuil].defaut; // dB
    float plage = fichesParametres[rangParametre::plage].defaut; // dB
    float ratio = fichesParametres[rangParametre::ratio].defaut;
    float attaque = fichesParametres[rangParametre::attaque].defaut;                           // ms
    float maintien = fichesParametres[rangParametre::maintien].defaut;                         // ms
    float relache = fichesParametres[rangParametre::relache].defaut;                           // ms
    float hysteresis = fichesParametres[rangParametre::hysteresis].defaut;                     // dB
    float anticipation = fichesParametres[rangParametre::anticipation].defaut;                 // ms
    std::int32_t detection = (std::int32_t) fichesParametres[rangParametre::detection].defaut; // 0 = Peak, 1 = RMS
    float hpf = fichesParametres[rangParametre::hpf].defaut;                                   // Hz
    float lpf = fichesParametres[rangParametre::lpf].defaut;                                   // Hz
    bool ecoute = fichesParametres[rangParametre::ecoute].defaut > 0.5f;
    bool externe = fichesParametres[rangParametre::externe].defaut > 0.5f;
    float mix = fichesParametres[rangParametre::mix].defaut;       // percent
    float sortie = fichesParametres[rangParametre::sortie].defaut; // dB
};

/** A parameter's value in a snapshot as a float: the detection as its index, a switch as 0 or 1. */
constexpr float valeurReglage (const Reglages& r, std::size_t index) noexcept
{
    using namespace rangParametre;
    switch (index)
    {
        case seuil: return r.seuil;
        case plage: return r.plage;
        case ratio: return r.ratio;
        case attaque: return r.attaque;
        case maintien: return r.maintien;
        case relache: return r.relache;
        case hysteresis: return r.hysteresis;
        case anticipation: return r.anticipation;
        case detection: return (float) r.detection;
        case hpf: return r.hpf;
        case lpf: return r.lpf;
        case ecoute: return r.ecoute ? 1.0f : 0.0f;
        case externe: return r.externe ? 1.0f : 0.0f;
        case mix: return r.mix;
        case sortie: return r.sortie;
        default: return 0.0f;
    }
}
