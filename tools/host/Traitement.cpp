/*
 * Plays a buffer of material through the host's plug-in block by block on an audio thread of its
 * own, while the calling thread pumps the message loop 10 ms at a time. Each block is copied into
 * one scratch buffer, main channels first and key channels after them, then processed, and its
 * main channels are copied into the output. The options drive the pacing, the silent tail, the
 * null-bus calls and the progress bar. The message thread only reads fini and sets arrete, and the
 * function waits for the audio thread before returning.
 */
#include "Traitement.h"

#include <algorithm>
#include <cstdio>
#include <thread>

juce::AudioBuffer<float> traiterMateriau (Hote& hote, const juce::AudioBuffer<float>& entree,
                                          const juce::AudioBuffer<float>* cle, double taux,
                                          const OptionsTraitement& options, double& secondes)
{
    auto& plugin = hote.plugin();
    const int n = entree.getNumSamples();
    const int canauxPrincipaux = plugin.getMainBusNumInputChannels();
    const int canauxCle = cle != nullptr ? cle->getNumChannels() : 0;
    // The plug-in processes in place, so the scratch buffer must hold every input and output
    // channel; it keeps at least one channel even for a plug-in with none.
    const int canaux = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());

    juce::AudioBuffer<float> sortie (entree.getNumChannels(), n);
    juce::AudioBuffer<float> tampon (std::max (canaux, 1), options.bloc);
    std::atomic<bool> fini { false }, arrete { false };

    const auto debut = juce::Time::getMillisecondCounterHiRes();
    std::thread audio ([&] {
        const auto bloc = [&] (int position, int longueur, bool materiau) {
            // A view onto the first longueur samples of the scratch buffer, so the last, shorter
            // block needs no allocation.
            juce::AudioBuffer<float> vue (tampon.getArrayOfWritePointers(), tampon.getNumChannels(), longueur);
            vue.clear();
            if (materiau)
            {
                for (int c = 0; c < canauxPrincipaux && c < entree.getNumChannels(); ++c)
                    vue.copyFrom (c, 0, entree, c, position, longueur);
                for (int c = 0; c < canauxCle && canauxPrincipaux + c < canaux; ++c)
                    vue.copyFrom (canauxPrincipaux + c, 0, *cle, c, position, longueur);
            }
            // Block numbers count from the start of the material: with a 512 block, position 1024
            // is block 2. The silent tail passes materiau false, so it never gets a null-bus call.
            const int numero = position / options.bloc;
            const bool sansEntree = materiau && numero == options.blocSansEntree;
            const bool sansSortie = materiau && numero == options.blocSansSortie;
            if (sansEntree || sansSortie)
            {
                hote.traiterSansBus (vue, sansEntree, sansSortie);
                if (sansSortie)
                    vue.clear(); // the plug-in had nowhere to write this block
            }
            else
                hote.traiter (vue, options.contourne);
            if (materiau)
                for (int c = 0; c < sortie.getNumChannels() && c < canauxPrincipaux; ++c)
                    sortie.copyFrom (c, position, vue, c, 0, longueur);
            hote.avancer (longueur);
        };
        const auto attendre = [&] (juce::int64 echantillons) {
            // The deadline is measured from the start rather than from the last block, so sleep
            // errors do not add up: at 48000 Hz the block ending at 512 samples is due 10.67 ms
            // after debut.
            const auto echeance = debut + 1000.0 * (double) echantillons / taux;
            const auto reste = echeance - juce::Time::getMillisecondCounterHiRes();
            if (reste > 1.0)
                std::this_thread::sleep_for (std::chrono::microseconds ((juce::int64) (reste * 1000.0)));
        };

        int dernierPourcent = -1;
        for (int position = 0; position < n && ! arrete.load (std::memory_order_relaxed); position += options.bloc)
        {
            bloc (position, std::min (options.bloc, n - position), true);
            if (options.tempsReel)
                attendre (position + options.bloc);
            // Computed from the block's end, so the last block may give more than 100, hence the
            // clamps below. Integer division makes -1 / 5 zero, so the bar is first drawn at 5%.
            const int pourcent = (int) (100.0 * (position + options.bloc) / std::max (n, 1));
            if (options.progression && pourcent / 5 != dernierPourcent / 5)
            {
                dernierPourcent = pourcent;
                std::fprintf (stderr, "\r[%-20s] %3d%%",
                              std::string ((size_t) std::min (20, pourcent / 5), '#').c_str(),
                              std::min (pourcent, 100));
            }
        }
        if (options.progression)
            std::fprintf (stderr, "\n");
        // The wall time covers the material only, not the tail that follows.
        secondes = (juce::Time::getMillisecondCounterHiRes() - debut) / 1000.0;

        const auto apres = juce::Time::getMillisecondCounterHiRes();
        const auto silence = (juce::int64) (options.maintienSecondes * taux);
        // The tail is paced from its own start whatever tempsReel says, and it runs even after
        // arreter has ended the material.
        for (juce::int64 fait = 0; fait < silence; fait += options.bloc)
        {
            bloc (0, (int) std::min<juce::int64> (options.bloc, silence - fait), false);
            const auto reste =
                apres + 1000.0 * (double) (fait + options.bloc) / taux - juce::Time::getMillisecondCounterHiRes();
            if (reste > 1.0)
                std::this_thread::sleep_for (std::chrono::microseconds ((juce::int64) (reste * 1000.0)));
        }
        fini = true;
    });

    auto debutTour = juce::Time::getMillisecondCounterHiRes();
    while (! fini)
    {
        Hote::pomper (10);
        // Short-circuiting means arreter is no longer asked once it has said true.
        if (options.arreter && ! arrete && options.arreter())
            arrete = true;
        const auto finTour = juce::Time::getMillisecondCounterHiRes();
        // A turn is counted by when it began, so one that straddles apresMs is left out.
        if (auto* t = options.tours; t != nullptr && debutTour - debut >= t->apresMs)
        {
            ++t->nombre;
            t->dureeMs += finTour - debutTour;
            t->pireMs = std::max (t->pireMs, finTour - debutTour);
            if (finTour - debutTour > 100.0)
            {
                ++t->lents;
                t->lentsMs += finTour - debutTour;
            }
        }
        debutTour = finTour;
    }
    // The audio thread captures these locals by reference, so it must be joined before they go out
    // of scope.
    audio.join();
    return sortie;
}
