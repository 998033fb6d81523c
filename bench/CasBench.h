#pragma once

#include "SignauxBench.h"
#include "processor/GateProcessor.h"
#include "processor/Porte.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

/** The measured cases, shared by the Google Benchmark run and the instruction counter: the
    engine alone or the plug-in's whole block path, at 48 kHz in calls of 512 samples, over
    material that loops every 48 calls. */
namespace casBench
{
constexpr int taille = 512;
constexpr double taux = 48000.0;
constexpr int appelsParBoucle = 48;
constexpr int longueurMateriau = taille * appelsParBoucle;

enum class Cas
{
    defaut,     // loud noise, default settings
    salves,     // tone bursts over a quiet floor, default settings
    mono,       // loud noise on one channel
    ferme,      // noise below the threshold
    rms,        // RMS detection
    cle,        // the key from a stereo sidechain
    ecoute,     // key listen
    mix50,      // mix at 50 %
    lpf,        // key low-pass at 1 kHz
    expanseur,  // ratio 2 below the threshold: a pow per sample
    glissement, // key high-pass moving every call: a tan per sample
};

struct Fiche
{
    const char* nom;
    Cas cas;
};

inline constexpr Fiche fiches[] {
    { "defaut", Cas::defaut },
    { "salves", Cas::salves },
    { "mono", Cas::mono },
    { "ferme", Cas::ferme },
    { "rms", Cas::rms },
    { "cle", Cas::cle },
    { "ecoute", Cas::ecoute },
    { "mix50", Cas::mix50 },
    { "lpf", Cas::lpf },
    { "expanseur", Cas::expanseur },
    { "glissement", Cas::glissement },
};

inline const Fiche* ficheDe (const char* nom)
{
    for (const auto& f : fiches)
        if (std::strcmp (f.nom, nom) == 0)
            return &f;
    return nullptr;
}

/** 440 Hz at -12 dBFS for 100 ms every 256 ms, over noise at -66 dBFS: about half the calls
    are quiet enough for the histograms, the others go to the captures. */
inline std::vector<float> salves (unsigned graine)
{
    auto s = signaux::bruit (longueurMateriau, 0.0005f, graine);
    constexpr int periode = 12288, duree = 4800;
    for (int i = 0; i < longueurMateriau; ++i)
        if (i % periode < duree)
            s[(size_t) i] += (float) (0.25 * std::sin (2.0 * 3.14159265358979323846 * 440.0 * (i % periode) / taux));
    return s;
}

struct Materiau
{
    std::vector<float> canaux[2], cles[2];
    int nbCanaux = 2;
    int nbCles = 0;
};

inline Materiau materiau (Cas cas)
{
    Materiau m;
    const auto amplitude = cas == Cas::ferme || cas == Cas::expanseur ? 0.001f : 0.5f;
    for (unsigned c = 0; c < 2; ++c)
        m.canaux[c] = cas == Cas::salves ? salves (c + 1) : signaux::bruit (longueurMateriau, amplitude, c + 1);
    m.nbCanaux = cas == Cas::mono ? 1 : 2;
    if (cas == Cas::cle)
    {
        m.nbCles = 2;
        for (unsigned c = 0; c < 2; ++c)
            m.cles[c] = signaux::bruit (longueurMateriau, 0.5f, c + 3);
    }
    return m;
}

/** The settings of a case at call number `appel`. */
inline Reglages reglages (Cas cas, int appel)
{
    Reglages r;
    switch (cas)
    {
        case Cas::rms: r.detection = 1; break;
        case Cas::cle: r.externe = true; break;
        case Cas::ecoute: r.ecoute = true; break;
        case Cas::mix50: r.mix = 50.0f; break;
        case Cas::lpf: r.lpf = 1000.0f; break;
        case Cas::expanseur: r.ratio = 2.0f; break;
        case Cas::glissement: r.hpf = appel % 2 == 0 ? 100.0f : 400.0f; break;
        default: break;
    }
    return r;
}

/** The engine alone, with the three per-sample outputs the plug-in asks for. */
class BancPorte
{
public:
    explicit BancPorte (Cas c)
        : cas (c),
          source (materiau (c))
    {
        porte.preparer (taux);
        for (auto& t : travail)
            t.resize (taille);
    }

    void appeler()
    {
        const auto debut = (size_t) (appel % appelsParBoucle) * taille;
        float* canaux[2];
        const float* cles[2] { nullptr, nullptr };
        for (int c = 0; c < 2; ++c)
        {
            std::copy_n (source.canaux[c].begin() + (long) debut, taille, travail[c].begin());
            canaux[c] = travail[c].data();
            if (c < source.nbCles)
                cles[c] = source.cles[c].data() + debut;
        }
        const Porte::Releves releves { gain, niveauCle, ouvert, nullptr };
        porte.traiter (canaux, source.nbCanaux, taille, reglages (cas, appel), source.nbCles > 0 ? cles : nullptr,
                       source.nbCles, &releves);
        ++appel;
    }

    float premier() const { return travail[0][0]; }

private:
    Cas cas;
    Materiau source;
    Porte porte;
    std::vector<float> travail[2];
    float gain[taille], niveauCle[taille], ouvert[taille];
    int appel = 0;
};

/** The plug-in's processBlock, with both automatic settings listening (their captures and
    histograms fed) or not. */
class BancBloc
{
public:
    BancBloc (Cas c, bool armes)
        : cas (c),
          source (materiau (c)),
          ecoutes (armes)
    {
        if (source.nbCles > 0)
            processeur.getBus (true, 1)->enable (true);
        if (source.nbCanaux == 1)
        {
            auto disposition = processeur.getBusesLayout();
            disposition.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
            disposition.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
            processeur.setBusesLayout (disposition);
        }
        processeur.prepareToPlay (taux, taille);
        tampon.setSize (processeur.getTotalNumInputChannels(), taille);
        if (ecoutes)
        {
            armer (processeur.reglageAuto);
            armer (processeur.ecouteChef.autoChef);
        }
    }

    void appeler()
    {
        const auto debut = (size_t) (appel % appelsParBoucle) * taille;
        for (int c = 0; c < source.nbCanaux; ++c)
            tampon.copyFrom (c, 0, source.canaux[c].data() + debut, taille);
        for (int c = 0; c < source.nbCles; ++c)
            tampon.copyFrom (source.nbCanaux + c, 0, source.cles[c].data() + debut, taille);

        const auto r = reglages (cas, appel);
        for (size_t i = 0; i < fichesParametres.size(); ++i)
            processeur.apvts.getRawParameterValue (idsParametres[i])->store (valeurReglage (r, i));

        if (ecoutes)
            for (auto* a : { &processeur.reglageAuto, &processeur.ecouteChef.autoChef })
                if (a->position.load() + taille > a->capacite())
                    a->position = 0; // a capture that never fills, so no analysis starts

        processeur.processBlock (tampon, midi);
        ++appel;
    }

    float premier() const { return tampon.getSample (0, 0); }

private:
    // Listening as after the click, without the timer that would end it.
    static void armer (brivane::autoreglage::Auto& a)
    {
        a.position = 0;
        a.numeroEcoute = 1;
        a.etat = brivane::autoreglage::Auto::ecoute;
        a.enCapture = true;
    }

    Cas cas;
    Materiau source;
    bool ecoutes;
    GateProcessor processeur;
    juce::AudioBuffer<float> tampon;
    juce::MidiBuffer midi;
    int appel = 0;
};
} // namespace casBench
