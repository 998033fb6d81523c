// The automatic setting's states, driven through a real message loop, with analyses of the test's own.
#include "autosetting/Auto.h"
#include "processor/GateProcessor.h"
#include "support/CompteurAllocations.h"
#include "support/ParametresEssai.h"

#include "support/Attente.h"

#include <gtest/gtest.h>

#include <condition_variable>

using brivane::autoreglage::Auto;
using brivane::autoreglage::Resultat;

namespace
{
// juce::String decodes the accented literals as UTF-8 only through fromUTF8.
juce::String utf8 (const char* t) { return juce::String::fromUTF8 (t); }

class AutoTest : public ::testing::Test
{
protected:
    AutoTest()
    {
        // The clock stays at 1000 ms unless a test moves it, so no time limit fires while a test
        // runs.
        a.horloge = [this] { return maintenant; };
    }

    template<typename Predicat>
    static bool attendre (Predicat predicat, int ms = 3000)
    {
        return essais::attendre (predicat, ms);
    }

    /** Blocks of 480 samples at `niveau` for `secondes`, as the audio thread would push them. */
    void jouer (double secondes, float niveau, int canaux = 2, double taux = 48000.0)
    {
        juce::AudioBuffer<float> bloc (canaux, 480);
        for (int c = 0; c < canaux; ++c)
            for (int i = 0; i < 480; ++i)
                bloc.setSample (c, i, niveau * (float) std::sin (0.05 * i + c));
        // At 48 kHz, 6 s gives 6 * 48000 / 480 = 600 blocks.
        for (int i = 0; i < (int) (secondes * taux / 480.0); ++i)
            a.pousser (bloc);
    }

    float valeur (const char* id) { return essais::valeur (processeur, id); }

    void regler (const char* id, float v) { essais::regler (processeur, id, v); }

    /** A click, then 6 s of sound: the capture fills and the analysis runs. */
    void ecouterEtCalculer()
    {
        // A click from repos must start a listening. The 6 s of sound fill the 288000-sample
        // capture, after which the state leaves both ecoute and calcul.
        a.basculer (processeur.apvts);
        ASSERT_EQ (a.etat.load(), Auto::ecoute);
        jouer (6.0, 0.5f);
        ASSERT_TRUE (attendre ([this] { return a.etat.load() != Auto::ecoute && a.etat.load() != Auto::calcul; }));
    }

    // Declared first, the JUCE initialiser exists before the processor and the Auto and is
    // destroyed after them.
    juce::ScopedJuceInitialiser_GUI juce;
    GateProcessor processeur;
    Auto a;
    double maintenant = 1000.0;
};
} // namespace

TEST_F (AutoTest, NotReadyWithoutPreparationOrAnalysis)
{
    // Without preparer the click fails with the not-ready status and starts no timer.
    a.basculer (processeur.apvts);
    EXPECT_EQ (a.etat.load(), Auto::erreur);
    EXPECT_EQ (a.lireStatut(), utf8 ("Auto : le plugin n'est pas encore prêt : relance la lecture."));
    EXPECT_FALSE (a.isTimerRunning());

    a.preparer (48000.0, 2);
    a.basculer (processeur.apvts); // still no analysis installed
    EXPECT_EQ (a.etat.load(), Auto::erreur);

    // Once prepared and given an analysis, a click from erreur starts listening with an empty
    // status and a running timer.
    a.analyse = [] (const juce::AudioBuffer<float>&, double) { return Resultat {}; };
    a.basculer (processeur.apvts); // a click in erreur starts a new listening
    EXPECT_EQ (a.etat.load(), Auto::ecoute);
    EXPECT_EQ (a.lireStatut(), "");
    EXPECT_TRUE (a.isTimerRunning());
}

TEST_F (AutoTest, PreparationSizesTheCaptureAndResetsOnlyOnAChange)
{
    struct Cas
    {
        double taux;
        int canaux;
        int capacite, canauxCapture;
    };
    // The capacity is 6 s of the rate: 48000 gives 288000 and 44100 gives 264600. 6 * 48000.4 =
    // 288002.4 gives 288003, so the fraction rounds up. The capture keeps at most 2 channels and
    // at least 1, even when 0 are asked for.
    for (const auto& c : { Cas { 48000.0, 2, 288000, 2 }, Cas { 44100.0, 1, 264600, 1 }, Cas { 96000.0, 0, 576000, 1 },
                           Cas { 48000.0, 6, 288000, 2 }, Cas { 48000.4, 2, 288003, 2 } })
    {
        Auto x;
        x.preparer (c.taux, c.canaux);
        EXPECT_EQ (x.capacite(), c.capacite) << c.taux;
        EXPECT_EQ (x.capture.getNumSamples(), c.capacite);
        EXPECT_EQ (x.capture.getNumChannels(), c.canauxCapture);
    }

    a.analyse = [] (const juce::AudioBuffer<float>&, double) { return Resultat {}; };
    // Before any preparation the capacity is zero and the progression reads 0.
    EXPECT_EQ (a.progression(), 0.0f); // no capacity yet
    a.preparer (48000.0, 2);
    a.basculer (processeur.apvts);
    jouer (1.0, 0.5f);
    // 100 blocks of 480 fill 48000 samples, which is 48000 / 288000 of the capture.
    ASSERT_EQ (a.position.load(), 48000);
    EXPECT_EQ (a.progression(), 48000.0f / 288000.0f);

    // 47999.9 gives the same capacity and lies within half a hertz of the prepared rate, so the
    // capture, its position and its rate are kept.
    a.preparer (47999.9, 2); // same capacity, within half a hertz: the capture goes on
    EXPECT_TRUE (a.enCapture.load());
    EXPECT_EQ (a.position.load(), 48000);
    EXPECT_EQ (a.frequence, 48000.0);

    // A new rate resizes and empties the capture but does not change the state.
    a.preparer (44100.0, 2); // a new rate stops it; the state stays
    EXPECT_FALSE (a.enCapture.load());
    EXPECT_EQ (a.position.load(), 0);
    EXPECT_EQ (a.capacite(), 264600);
    EXPECT_EQ (a.etat.load(), Auto::ecoute);
}

TEST_F (AutoTest, AnAbsurdRateLeavesNothingToCapture)
{
    // Up to eight times 192 kHz the capture holds 6 s; faster, or not a rate at all, nothing.
    struct Cas
    {
        double taux;
        int capacite;
    };
    const auto inf = std::numeric_limits<double>::infinity();
    // 1536000 is eight times 192000 and still holds 6 s, or 9216000 samples. Anything faster,
    // infinite, NaN, zero or negative gives no capture at all.
    for (const auto& c : { Cas { 1536000.0, 9216000 }, Cas { 1536001.0, 0 }, Cas { 3.58e8, 0 }, Cas { 4.0e8, 0 },
                           Cas { 1.0e12, 0 }, Cas { 1.0e300, 0 }, Cas { inf, 0 }, Cas { -inf, 0 },
                           Cas { std::numeric_limits<double>::quiet_NaN(), 0 }, Cas { 0.0, 0 }, Cas { -48000.0, 0 } })
    {
        Auto x;
        x.preparer (c.taux, 2);
        EXPECT_EQ (x.capacite(), c.capacite) << c.taux;
        EXPECT_EQ (x.capture.getNumSamples(), c.capacite) << c.taux;
    }

    // A listening under way stops, and the next click says the plug-in is not ready.
    a.analyse = [] (const juce::AudioBuffer<float>&, double) { return Resultat {}; };
    a.preparer (48000.0, 2);
    a.basculer (processeur.apvts);
    jouer (0.5, 0.5f);
    // An absurd rate mid-listening stops the capture at position 0, and later blocks add nothing.
    a.preparer (4.0e8, 2);
    EXPECT_FALSE (a.enCapture.load());
    EXPECT_EQ (a.position.load(), 0);
    jouer (0.5, 0.5f);
    EXPECT_EQ (a.position.load(), 0);
    a.basculer (processeur.apvts); // stops the listening
    a.basculer (processeur.apvts);
    EXPECT_EQ (a.etat.load(), Auto::erreur);
    EXPECT_EQ (a.lireStatut(), utf8 ("Auto : le plugin n'est pas encore prêt : relance la lecture."));
}

TEST_F (AutoTest, CaptureTakesBlocksWithSoundOnly)
{
    a.analyse = [] (const juce::AudioBuffer<float>&, double) { return Resultat {}; };
    a.preparer (48000.0, 2);
    a.basculer (processeur.apvts);

    // Four channels of 100 samples hold one sample under 0.001 in magnitude. The whole block
    // counts as silent and is skipped.
    juce::AudioBuffer<float> bloc (4, 100);
    bloc.clear();
    bloc.setSample (0, 10, 0.000999f);
    a.pousser (bloc);
    EXPECT_EQ (a.position.load(), 0); // under 0.001: skipped

    // A magnitude of exactly 0.001 counts as sound, even on channel 3, which is measured but not
    // captured. The whole 100-sample block is then copied.
    bloc.setSample (3, 20, -0.001f); // 0.001 itself has sound, and all four channels are measured
    a.pousser (bloc);
    EXPECT_EQ (a.position.load(), 100);
    // Resetting the position makes the next block overwrite the capture from its start.
    a.position = 0;
    bloc.setSample (1, 30, 0.25f);
    a.pousser (bloc);
    EXPECT_EQ (a.position.load(), 100);
    EXPECT_EQ (a.capture.getSample (1, 30), 0.25f); // only the first two are captured
    EXPECT_EQ (a.capture.getSample (0, 10), 0.000999f);

    juce::AudioBuffer<float> mono (1, 50);
    mono.clear();
    // The mono block lands at position 100, so its sample 5 appears at 105 in both captured
    // channels.
    mono.setSample (0, 5, 0.5f);
    a.pousser (mono);
    EXPECT_EQ (a.capture.getSample (0, 105), 0.5f); // a mono block fills both channels
    EXPECT_EQ (a.capture.getSample (1, 105), 0.5f);

    // The block that fills the capture copies only what is left, and ends the capture.
    a.position = a.capacite() - 30;
    a.pousser (bloc);
    EXPECT_EQ (a.position.load(), a.capacite());
    EXPECT_FALSE (a.enCapture.load());
}

TEST_F (AutoTest, AnswerAppliedThenRestored)
{
    juce::AudioBuffer<float> recue;
    double tauxRecu = 0.0;
    // The analysis keeps a copy of what it was given. It returns an unknown ID, an off-step value,
    // an out-of-range value, a NaN and a negative infinity.
    a.analyse = [&] (const juce::AudioBuffer<float>& capture, double taux) {
        recue.makeCopyOf (capture);
        tauxRecu = taux;
        Resultat r;
        r.valeurs = { { "seuil", -30.04f },
                      { "inconnu", 3.0f },
                      { "ratio", 2.5f },
                      { "mix", 150.0f },
                      { "plage", std::numeric_limits<float>::quiet_NaN() },
                      { "sortie", -std::numeric_limits<float>::infinity() } };
        r.message = utf8 ("Réglé.");
        return r;
    };
    a.preparer (48000.0, 2);
    regler ("seuil", -50.0f);
    regler ("plage", -20.0f);

    ecouterEtCalculer();
    EXPECT_EQ (a.etat.load(), Auto::applique);
    EXPECT_EQ (a.lireStatut(), utf8 ("Réglé."));
    EXPECT_FALSE (a.isTimerRunning());
    EXPECT_EQ (recue.getNumSamples(), 288000);
    EXPECT_EQ (recue.getNumChannels(), 2);
    EXPECT_EQ (tauxRecu, 48000.0);
    for (int c = 0; c < 2; ++c) // each channel as it was played, up to the last block
        for (const int i : { 7, 480 + 100, 287999 })
            EXPECT_EQ (recue.getSample (c, i), 0.5f * (float) std::sin (0.05 * (i % 480) + c)) << c << " " << i;

    // -30.04 is snapped to -30, mix 150 is clamped to 100, and the NaN leaves plage at -20.
    // -infinity is clamped to the lowest value of sortie, here -12.
    EXPECT_FLOAT_EQ (valeur ("seuil"), -30.0f); // snapped
    EXPECT_FLOAT_EQ (valeur ("ratio"), 2.5f);
    EXPECT_FLOAT_EQ (valeur ("mix"), 100.0f);    // clamped
    EXPECT_FLOAT_EQ (valeur ("plage"), -20.0f);  // a NaN changes nothing
    EXPECT_FLOAT_EQ (valeur ("sortie"), -12.0f); // an infinity clamps
    // Only the unknown ID is dropped. The five known IDs are recorded, the NaN one included.
    ASSERT_EQ (a.precedents.size(), 5u);         // the unknown ID is skipped

    // The next click restores each recorded value from before the answer, such as seuil -50 and
    // ratio 30, and clears the record.
    a.basculer (processeur.apvts);
    EXPECT_EQ (a.etat.load(), Auto::repos);
    EXPECT_EQ (a.lireStatut(), utf8 ("Réglages d'avant l'Auto remis."));
    EXPECT_FLOAT_EQ (valeur ("seuil"), -50.0f);
    EXPECT_FLOAT_EQ (valeur ("ratio"), 30.0f);
    EXPECT_FLOAT_EQ (valeur ("mix"), 100.0f);
    EXPECT_FLOAT_EQ (valeur ("sortie"), 0.0f);
    EXPECT_TRUE (a.precedents.empty());
}

TEST_F (AutoTest, EachPairIsOneCompleteHostGesture)
{
    // Each gesture is logged as "[index", each value change as "v", and each end as "index]".
    struct Ecouteur : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { journal += "v"; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override
        {
            journal += "[" + juce::String (i);
        }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override
        {
            journal += juce::String (i) + "]";
        }
        juce::String journal;
    } ecouteur;
    processeur.addListener (&ecouteur);

    a.analyse = [] (const juce::AudioBuffer<float>&, double) {
        Resultat r;
        r.valeurs = { { "seuil", -30.0f }, { "hpf", 120.0f } };
        return r;
    };
    a.preparer (48000.0, 2);
    ecouterEtCalculer();
    // seuil and hpf are parameters 0 and 9. Each is written as its own begin, one change and end,
    // in the order of the answer.
    EXPECT_EQ (ecouteur.journal, "[0v0][9v9]");
    processeur.removeListener (&ecouteur);
}

TEST_F (AutoTest, FailuresKeepTheParameters)
{
    struct Cas
    {
        const char* nom;
        Auto::Analyse analyse;
        const char* statut;
    };
    // A refusal shows its error between "Auto : " and a full stop. A throw, whether of an
    // exception or of any other value, gives the generic failure.
    const Cas cas[] = {
        { "refusal",
          [] (const juce::AudioBuffer<float>&, double) {
              Resultat r;
              r.erreur = utf8 ("piste trop calme");
              return r;
          },
          "Auto : piste trop calme." },
        { "throwing", [] (const juce::AudioBuffer<float>&, double) -> Resultat { throw std::runtime_error ("x"); },
          "Auto : le calcul a échoué." },
        { "throwing anything", [] (const juce::AudioBuffer<float>&, double) -> Resultat { throw 42; },
          "Auto : le calcul a échoué." },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Auto x;
        x.analyse = c.analyse;
        x.preparer (48000.0, 2);
        const auto avant = valeur ("seuil");
        x.basculer (processeur.apvts);
        juce::AudioBuffer<float> bloc (2, 480);
        bloc.clear();
        bloc.setSample (0, 1, 0.5f);
        // 600 blocks of 480 fill the 6 s capture at 48 kHz.
        for (int i = 0; i < 600; ++i)
            x.pousser (bloc);
        ASSERT_TRUE (attendre ([&] { return x.etat.load() == Auto::erreur; }));
        EXPECT_EQ (x.lireStatut(), utf8 (c.statut));
        EXPECT_EQ (valeur ("seuil"), avant);
        EXPECT_FALSE (x.isTimerRunning());
    }
}

TEST_F (AutoTest, AnEmptyAnalysisFailsLikeAThrowingOne)
{
    a.analyse = [] (const juce::AudioBuffer<float>&, double) { return Resultat {}; };
    a.preparer (48000.0, 2);
    a.basculer (processeur.apvts);
    // The function is emptied after the click, so at analysis time an empty std::function must
    // fail like a throw.
    a.analyse = nullptr; // gone by the time the capture is analysed
    jouer (6.0, 0.5f);
    ASSERT_TRUE (attendre ([this] { return a.etat.load() == Auto::erreur; }));
    EXPECT_EQ (a.lireStatut(), utf8 ("Auto : le calcul a échoué."));
}

TEST_F (AutoTest, ListeningEndsAfter25SecondsFromTheClick)
{
    struct Cas
    {
        double secondesDeSon;
        double taux;
        int attendu;
    };
    // The sound is judged at the 25 s limit. 2 s at 44.1 kHz is exactly 200 blocks of 441, or
    // 88200 samples, and is analysed. 1.99 s at 48 kHz is 217 blocks, or 95697 samples, under 2 s,
    // and fails like silence.
    for (const auto& c : { Cas { 0.0, 48000.0, Auto::erreur }, Cas { 1.99, 48000.0, Auto::erreur },
                           Cas { 3.0, 48000.0, Auto::applique }, Cas { 2.0, 44100.0, Auto::applique } })
    {
        Auto x;
        double horloge = 0.0;
        x.horloge = [&] { return horloge; };
        int recus = 0;
        x.analyse = [&] (const juce::AudioBuffer<float>& capture, double) {
            recus = capture.getNumSamples();
            return Resultat {};
        };
        x.preparer (c.taux, 2);
        x.basculer (processeur.apvts);

        // Blocks of 441 samples carry their only sound on channel 1.
        juce::AudioBuffer<float> bloc (2, 441);
        bloc.clear();
        bloc.setSample (1, 0, 0.5f);
        const auto blocs = (int) std::llround (c.secondesDeSon * c.taux / 441.0);
        for (int i = 0; i < blocs; ++i)
            x.pousser (bloc);

        // The clock is set to 24900 ms after the click at 0, and the loop is pumped 250 ms so the
        // timer can check. The listening must go on.
        horloge = 24900.0; // under 25 s: still listening
        juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
        EXPECT_EQ (x.etat.load(), Auto::ecoute) << c.secondesDeSon;

        horloge = 25000.0;
        // At 25000 ms the listening ends. The analysis receives only the samples captured, blocs *
        // 441.
        ASSERT_TRUE (attendre ([&] { return x.etat.load() == c.attendu; })) << c.secondesDeSon;
        if (c.attendu == Auto::erreur)
            EXPECT_EQ (x.lireStatut(), utf8 ("Auto : je n'ai rien entendu : lance la lecture d'un passage où ta piste "
                                             "joue, puis clique sur Auto."));
        else
            EXPECT_EQ (recus, blocs * 441) << c.secondesDeSon;
    }
}

TEST_F (AutoTest, TheLimitCountsFromEachClick)
{
    double horloge = 0.0;
    a.horloge = [&] { return horloge; };
    a.analyse = [] (const juce::AudioBuffer<float>&, double) { return Resultat {}; };
    a.preparer (48000.0, 2);
    a.basculer (processeur.apvts);
    a.basculer (processeur.apvts); // stopped at once

    // The second click at 100000 ms restarts the count, so the limit falls at 125000 ms rather
    // than at 25000.
    horloge = 100000.0; // a new listening long after the first click
    a.basculer (processeur.apvts);
    horloge = 124900.0;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
    EXPECT_EQ (a.etat.load(), Auto::ecoute);
    horloge = 125000.0;
    ASSERT_TRUE (attendre ([&] { return a.etat.load() == Auto::erreur; }));
}

TEST_F (AutoTest, ClicksWhileListeningAndComputing)
{
    std::mutex m;
    std::condition_variable cv;
    bool libre = false;
    // The analysis blocks on the condition variable until released. This holds the state in calcul
    // while the test clicks.
    a.analyse = [&] (const juce::AudioBuffer<float>&, double) {
        std::unique_lock<std::mutex> l (m);
        cv.wait (l, [&] { return libre; });
        Resultat r;
        r.message = "fini";
        return r;
    };
    a.preparer (48000.0, 2);

    // A click while listening stops it.
    a.basculer (processeur.apvts);
    // A running listening has a nonzero number, and 0 means none.
    const auto premiere = a.ecouteEnCours();
    EXPECT_NE (premiere, 0u);
    a.basculer (processeur.apvts);
    EXPECT_EQ (a.etat.load(), Auto::repos);
    EXPECT_EQ (a.ecouteEnCours(), 0u);
    EXPECT_EQ (a.lireStatut(), utf8 ("Auto arrêté."));
    EXPECT_FALSE (a.enCapture.load());
    EXPECT_FALSE (a.isTimerRunning());

    // Each listening has a number of its own.
    a.basculer (processeur.apvts);
    EXPECT_NE (a.ecouteEnCours(), premiere);
    jouer (6.0, 0.5f);
    ASSERT_TRUE (attendre ([this] { return a.etat.load() == Auto::calcul; }));

    // A click during calcul changes nothing.
    a.basculer (processeur.apvts); // ignored while computing
    EXPECT_EQ (a.etat.load(), Auto::calcul);
    {
        const std::lock_guard<std::mutex> l (m);
        libre = true;
    }
    cv.notify_all();
    ASSERT_TRUE (attendre ([this] { return a.etat.load() == Auto::applique; }));
    EXPECT_EQ (a.lireStatut(), "fini");

    // An answer without values restores nothing on the next click.
    a.basculer (processeur.apvts);
    EXPECT_EQ (a.etat.load(), Auto::repos);
    EXPECT_EQ (a.lireStatut(), utf8 ("Réglages d'avant l'Auto remis."));
}

TEST_F (AutoTest, DestructionWaitsForARunningAnalysis)
{
    std::atomic<bool> fini { false };
    {
        Auto x;
        // The analysis sleeps 300 ms. Leaving the scope while in calcul must wait for it, so fini
        // is true afterwards.
        x.analyse = [&] (const juce::AudioBuffer<float>&, double) {
            juce::Thread::sleep (300);
            fini = true;
            return Resultat {};
        };
        x.preparer (48000.0, 1);
        x.basculer (processeur.apvts);
        // Six mono blocks of 48000 samples fill the 288000-sample capture at 48 kHz.
        juce::AudioBuffer<float> bloc (1, 48000);
        bloc.clear();
        bloc.setSample (0, 0, 0.5f);
        for (int i = 0; i < 6; ++i)
            x.pousser (bloc);
        ASSERT_TRUE (attendre ([&] { return x.etat.load() == Auto::calcul; }));
    }
    EXPECT_TRUE (fini.load());
}

TEST_F (AutoTest, PushingAllocatesNothing)
{
    a.analyse = [] (const juce::AudioBuffer<float>&, double) { return Resultat {}; };
    a.preparer (48000.0, 2);
    a.basculer (processeur.apvts);
    juce::AudioBuffer<float> bloc (2, 512);
    bloc.clear();
    bloc.setSample (0, 3, 0.5f);

    // 100 blocks of 512 samples must copy 51200 samples without a single allocation.
    CompteurAllocations compteur;
    for (int i = 0; i < 100; ++i)
        a.pousser (bloc);
    EXPECT_EQ (compteur.allocations(), 0);
    EXPECT_EQ (a.position.load(), 51200);
}
