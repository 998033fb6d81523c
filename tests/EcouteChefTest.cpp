// Measurements on the leader's requests, with measurement functions of the test's own.
#include "autosetting/EcouteChef.h"
#include "network/Json.h"
#include "network/Messages.h"
#include "processor/GateProcessor.h"

#include "support/Attente.h"

#include <gtest/gtest.h>

using brivane::autoreglage::Auto;
using brivane::autoreglage::EcouteChef;
using brivane::autoreglage::Resultat;
using brivane::reseau::creerObjet;
using brivane::reseau::ecrireJson;

namespace
{
// Shares one EcouteChef whose clock is the field `maintenant` and whose inner Auto is ready for
// 48000 Hz stereo, with a GateProcessor whose parameter tree the requests are given.
class EcouteChefTest : public ::testing::Test
{
protected:
    EcouteChefTest()
    {
        // The request clock reads `maintenant` (ms, from 1000), so the two-minute window of
        // demandeRecente moves only when a test adds to it.
        chef.horloge = [this] { return maintenant; };
        // Without this, a request fails at once with the "not ready" reason, as the unprepared
        // object in one test shows.
        chef.autoChef.preparer (48000.0, 2);
    }

    template<typename Predicat>
    static bool attendre (Predicat predicat, int ms = 4000)
    {
        return essais::attendre (predicat, ms);
    }

    // Pushes 100 blocks of 480 frames per second of sound: 1.5 s is 150 blocks, 72000 frames. Each
    // block holds one 0.5 sample, so none is wholly silent.
    void jouer (double secondes)
    {
        juce::AudioBuffer<float> bloc (2, 480);
        bloc.clear();
        bloc.setSample (0, 7, 0.5f);
        for (int i = 0; i < (int) (secondes * 100.0); ++i)
            chef.autoChef.pousser (bloc);
    }

    // Sends an ecoute-chef request numbered `n` for instrument "voix"; true when it was taken.
    bool recevoir (juce::var n)
    {
        return chef.recevoirMessage (creerObjet ({ { "type", "ecoute-chef" }, { "n", n }, { "instrument", "voix" } }),
                                     processeur.apvts);
    }

    // The status as JSON text, compared whole, so key order and number formatting are checked too.
    juce::String etat() const { return ecrireJson (chef.etatPourChef()); }

    juce::ScopedJuceInitialiser_GUI juce;
    GateProcessor processeur;
    EcouteChef chef;
    double maintenant = 1000.0;
};
} // namespace

// Another message type and a void var are both refused, and neither starts a listening or builds a
// status.
TEST_F (EcouteChefTest, OnlyEcouteChefRequestsAreTaken)
{
    EXPECT_FALSE (chef.recevoirMessage (creerObjet ({ { "type", "mesures" }, { "n", 3 } }), processeur.apvts));
    EXPECT_FALSE (chef.recevoirMessage (juce::var(), processeur.apvts));
    EXPECT_EQ (chef.autoChef.etat.load(), Auto::repos);
    EXPECT_TRUE (chef.etatPourChef().isVoid());
    EXPECT_FALSE (chef.demandeRecente());
}

TEST_F (EcouteChefTest, StatusWhileListeningThenTheResult)
{
    juce::var recue;
    chef.mesure = [&] (const juce::AudioBuffer<float>& capture, double taux, const juce::var& demande) {
        recue = demande;
        return creerObjet ({ { "instrument", "Voix" }, { "echantillons", capture.getNumSamples() }, { "taux", taux } });
    };
    const auto seuilAvant = processeur.apvts.getParameter ("seuil")->getValue();

    ASSERT_TRUE (recevoir (3));
    EXPECT_EQ (chef.autoChef.etat.load(), Auto::ecoute);
    EXPECT_EQ (etat(), "{\"n\": 3, \"fini\": false, \"phase\": \"ecoute\", \"progression\": 0.0}");

    jouer (1.5);
    // 150 blocks × 480 = 72000 frames of the 288000 (6 s × 48000) the listening captures:
    // progression 0.25.
    EXPECT_EQ ((double) chef.etatPourChef()["progression"], (double) (72000.0f / 288000.0f));
    jouer (4.5);
    ASSERT_TRUE (attendre ([&] { return (bool) chef.etatPourChef()["fini"]; }));
    // The result is the measurement's reply as given: a capture of 288000 frames at 48000 Hz.
    EXPECT_EQ (etat(), "{\"n\": 3, \"fini\": true, \"resultat\": {\"instrument\": \"Voix\", \"echantillons\": 288000, "
                       "\"taux\": 48000.0}}");
    // The measurement gets the request itself, its instrument unchanged.
    EXPECT_EQ (recue["instrument"].toString(), "voix");
    ASSERT_TRUE (attendre ([&] { return chef.autoChef.etat.load() == Auto::applique; }));
    EXPECT_EQ (chef.autoChef.lireStatut(), juce::String::fromUTF8 ("Mesuré pour le mix auto d'Pelvorin."));
    // Reaching applique leaves the gate's seuil parameter as it was.
    EXPECT_EQ (processeur.apvts.getParameter ("seuil")->getValue(), seuilAvant);
}

TEST_F (EcouteChefTest, FailureShapes)
{
    struct Cas
    {
        const char* nom;
        EcouteChef::Mesure mesure;
        const char* statut;
    };
    const Cas cas[] = {
        { "a refusal in the reply",
          [] (const juce::AudioBuffer<float>&, double, const juce::var&) {
              return creerObjet ({ { "erreur", "trop calme" } });
          },
          "{\"n\": 4, \"fini\": true, \"erreur\": \"trop calme\"}" },
        { "a throwing measurement",
          [] (const juce::AudioBuffer<float>&, double, const juce::var&) -> juce::var {
              // A throw, a reply that is no object and a missing measurement all end with the same
              // general failure text.
              throw std::runtime_error ("x");
          },
          "{\"n\": 4, \"fini\": true, \"erreur\": \"la mesure a \xc3\xa9\x63hou\xc3\xa9\"}" },
        { "a reply that is no object",
          [] (const juce::AudioBuffer<float>&, double, const juce::var&) { return juce::var (12); },
          "{\"n\": 4, \"fini\": true, \"erreur\": \"la mesure a \xc3\xa9\x63hou\xc3\xa9\"}" },
        { "no measurement", nullptr,
          "{\"n\": 4, \"fini\": true, \"erreur\": \"la mesure a \xc3\xa9\x63hou\xc3\xa9\"}" },
        { "a refusal that is no text, passed on unchanged",
          [] (const juce::AudioBuffer<float>&, double, const juce::var&) {
              // An erreur field that is not text is sent on as it stands, here the number 7.
              return creerObjet ({ { "erreur", 7 } });
          },
          "{\"n\": 4, \"fini\": true, \"erreur\": 7}" },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        EcouteChef e;
        e.autoChef.preparer (48000.0, 2);
        e.mesure = c.mesure;
        ASSERT_TRUE (e.recevoirMessage (creerObjet ({ { "type", "ecoute-chef" }, { "n", 4.9 } }),
                                        processeur.apvts)); // 4.9 reads 4
        // Six blocks of 48000 frames make the 288000 a listening takes; the one nonzero sample is
        // on channel 1 here.
        juce::AudioBuffer<float> bloc (2, 48000);
        bloc.clear();
        bloc.setSample (1, 9, 0.5f);
        for (int i = 0; i < 6; ++i)
            e.autoChef.pousser (bloc);
        ASSERT_TRUE (attendre ([&] { return e.autoChef.etat.load() == Auto::erreur; }));
        EXPECT_EQ (ecrireJson (e.etatPourChef()), juce::String::fromUTF8 (c.statut));
    }
}

TEST_F (EcouteChefTest, AFailedListeningGivesTheReasonWithoutPrefixAndFullStop)
{
    EcouteChef pasPret; // never prepared
    pasPret.recevoirMessage (creerObjet ({ { "type", "ecoute-chef" }, { "n", 2 } }), processeur.apvts);
    EXPECT_EQ (ecrireJson (pasPret.etatPourChef()),
               juce::String::fromUTF8 (
                   "{\"n\": 2, \"fini\": true, \"erreur\": \"le plugin n'est pas encore prêt : relance la lecture\"}"));

    double horloge = 0.0;
    // The inner Auto keeps a clock of its own, apart from the fixture's; setting it lets the wait
    // limit pass with no real waiting and no block pushed.
    chef.autoChef.horloge = [&] { return horloge; };
    ASSERT_TRUE (recevoir (5));
    horloge = 30000.0; // 25 s with nothing heard
    ASSERT_TRUE (attendre ([&] { return chef.autoChef.etat.load() == Auto::erreur; }));
    // Shown without the inner status's "Auto : " prefix and final full stop.
    EXPECT_EQ (chef.etatPourChef()["erreur"].toString(),
               juce::String::fromUTF8 (
                   "je n'ai rien entendu : lance la lecture d'un passage où ta piste joue, puis clique sur Auto"));
}

TEST_F (EcouteChefTest, NewRequestsReplaceOldOnes)
{
    std::atomic<bool> libre { false };
    std::atomic<int> enCours { 0 };
    // Holds the computation until `libre`, after recording which request it measures, so a test
    // can send requests while it runs.
    chef.mesure = [&] (const juce::AudioBuffer<float>&, double, const juce::var& demande) {
        enCours = (int) demande["n"];
        while (! libre)
            juce::Thread::sleep (5);
        return creerObjet ({ { "pour", demande["n"] } });
    };

    // A second request while listening starts the listening again.
    ASSERT_TRUE (recevoir (1));
    jouer (2.0);
    ASSERT_TRUE (recevoir (2));
    // Two seconds had been captured; the second request sets the position back to 0.
    EXPECT_EQ (chef.autoChef.position.load(), 0);
    EXPECT_EQ ((int) chef.etatPourChef()["n"], 2);
    EXPECT_EQ (chef.autoChef.etat.load(), Auto::ecoute);

    // A request while computing waits for the computation, whose reply is dropped.
    jouer (6.0);
    ASSERT_TRUE (attendre ([&] { return enCours.load() == 2; })); // measuring request 2
    ASSERT_TRUE (recevoir (3));
    EXPECT_TRUE (chef.enAttente.load());
    // The waiting request is shown under its own number, in phase calcul at full progression.
    EXPECT_EQ (etat(), "{\"n\": 3, \"fini\": false, \"phase\": \"calcul\", \"progression\": 1.0}");
    libre = true;
    ASSERT_TRUE (attendre ([&] { return chef.autoChef.etat.load() == Auto::ecoute; }));
    EXPECT_FALSE (chef.enAttente.load());
    EXPECT_TRUE (chef.reponse.isVoid()); // the reply for request 2 was dropped
    EXPECT_EQ (etat(), "{\"n\": 3, \"fini\": false, \"phase\": \"ecoute\", \"progression\": 0.0}");

    // A full new capture is needed before request 3 gets a result.
    jouer (6.0);
    ASSERT_TRUE (attendre ([&] { return (bool) chef.etatPourChef()["fini"]; }));
    EXPECT_EQ (etat(), "{\"n\": 3, \"fini\": true, \"resultat\": {\"pour\": 3}}");
}

TEST_F (EcouteChefTest, RequestsWithoutANumberAndTheTwoMinuteLimit)
{
    chef.mesure = [] (const juce::AudioBuffer<float>&, double, const juce::var&) { return creerObjet ({}); };
    // A request with no number still starts a listening, but no status is built for it; n 0 is
    // treated the same.
    ASSERT_TRUE (chef.recevoirMessage (creerObjet ({ { "type", "ecoute-chef" } }), processeur.apvts));
    EXPECT_EQ (chef.autoChef.etat.load(), Auto::ecoute); // measured all the same
    EXPECT_TRUE (chef.etatPourChef().isVoid());
    ASSERT_TRUE (recevoir (0));
    EXPECT_TRUE (chef.etatPourChef().isVoid());

    ASSERT_TRUE (recevoir (8));
    // 119999 ms after the request it is still recent; one more ms, 120000 in all, ends that.
    maintenant += 119999.0;
    EXPECT_TRUE (chef.demandeRecente());
    maintenant += 1.0;
    EXPECT_FALSE (chef.demandeRecente());
    EXPECT_FALSE (chef.etatPourChef().isVoid()); // still built, no longer sent
}

TEST_F (EcouteChefTest, AFailureReasonKeepsItsInnerFullStops)
{
    // The inner status is "Auto : " + reason + ".": only that prefix and that last full stop go.
    const std::pair<const char*, const char*> cas[] = {
        { "trop calme", "trop calme" },
        { "version 1.2 absente", "version 1.2 absente" },
        { "fin. Vraiment", "fin. Vraiment" },
        { "Auto : en double", "Auto : en double" },
    };
    for (const auto& [raison, attendue] : cas)
    {
        SCOPED_TRACE (raison);
        EcouteChef e;
        e.autoChef.preparer (48000.0, 2);
        // Replaces the analysis so the inner Resultat carries the reason text directly.
        e.autoChef.analyse = [r = juce::String (raison)] (const juce::AudioBuffer<float>&, double) {
            Resultat resultat;
            resultat.erreur = r;
            return resultat;
        };
        ASSERT_TRUE (e.recevoirMessage (creerObjet ({ { "type", "ecoute-chef" }, { "n", 6 } }), processeur.apvts));
        juce::AudioBuffer<float> bloc (2, 48000);
        bloc.clear();
        bloc.setSample (0, 9, 0.5f);
        for (int i = 0; i < 6; ++i)
            e.autoChef.pousser (bloc);
        ASSERT_TRUE (attendre ([&] { return e.autoChef.etat.load() == Auto::erreur; }));
        EXPECT_EQ (e.etatPourChef()["erreur"].toString(), attendue);
    }
}

TEST_F (EcouteChefTest, ARequestAfterAFinishedMeasurementListensAgain)
{
    chef.mesure = [] (const juce::AudioBuffer<float>&, double, const juce::var& demande) {
        return creerObjet ({ { "pour", demande["n"] } });
    };
    ASSERT_TRUE (recevoir (3));
    jouer (6.0);
    ASSERT_TRUE (attendre ([&] { return chef.autoChef.etat.load() == Auto::applique; }));
    EXPECT_EQ (etat(), "{\"n\": 3, \"fini\": true, \"resultat\": {\"pour\": 3}}");

    // The same number again: the old reply is not this request's; a new listening starts.
    ASSERT_TRUE (recevoir (3));
    EXPECT_EQ (chef.autoChef.etat.load(), Auto::ecoute);
    EXPECT_EQ (etat(), "{\"n\": 3, \"fini\": false, \"phase\": \"ecoute\", \"progression\": 0.0}");
    jouer (6.0);
    ASSERT_TRUE (attendre ([&] { return chef.autoChef.etat.load() == Auto::applique; }));

    ASSERT_TRUE (recevoir (4));
    EXPECT_EQ (chef.autoChef.etat.load(), Auto::ecoute);
    EXPECT_EQ (etat(), "{\"n\": 4, \"fini\": false, \"phase\": \"ecoute\", \"progression\": 0.0}");
}

TEST_F (EcouteChefTest, AWaitingRequestShowsCalculUntilItsListeningStarts)
{
    // The measurement of request 1 is refused once a second request waits for it: one with
    // another number, or one that repeats 1 and so may take the older reply, but only once its
    // own listening has started.
    struct Cas
    {
        int second;
        const char* apres;
    };
    for (const auto& c : { Cas { 2, "{\"n\": 2, \"fini\": false, \"phase\": \"ecoute\", \"progression\": 0.0}" },
                           Cas { 1, "{\"n\": 1, \"fini\": true, \"erreur\": \"trop calme\"}" } })
    {
        SCOPED_TRACE (c.second);
        EcouteChef e;
        // Its own clock, since this object is made per case and not the fixture's.
        e.horloge = [this] { return maintenant; };
        e.autoChef.preparer (48000.0, 2);
        std::atomic<bool> libre { false }, enCours { false };
        // Blocks until `libre` and then refuses, so the second request arrives while request 1 is
        // being computed.
        e.mesure = [&] (const juce::AudioBuffer<float>&, double, const juce::var&) {
            enCours = true;
            while (! libre)
                juce::Thread::sleep (5);
            return creerObjet ({ { "erreur", "trop calme" } });
        };
        const auto demande = [&] (int n) {
            return e.recevoirMessage (creerObjet ({ { "type", "ecoute-chef" }, { "n", n } }), processeur.apvts);
        };
        ASSERT_TRUE (demande (1));
        juce::AudioBuffer<float> bloc (2, 48000);
        bloc.clear();
        bloc.setSample (0, 7, 0.5f);
        for (int i = 0; i < 6; ++i)
            e.autoChef.pousser (bloc);
        ASSERT_TRUE (attendre ([&] { return enCours.load(); })); // measuring request 1
        ASSERT_TRUE (demande (c.second));
        libre = true;

        // Without pumping the message loop, neither timer runs: the answer is in, and the
        // inner Auto's tick runs here, before this object's; the request still waits.
        const auto fin = juce::Time::getMillisecondCounterHiRes() + 4000.0;
        // Polls without pumping the message loop, so only the worker's flag can change here.
        while (! e.autoChef.resultatPret.load() && juce::Time::getMillisecondCounterHiRes() < fin)
            juce::Thread::sleep (5);
        ASSERT_TRUE (e.autoChef.resultatPret.load());
        const auto enCalcul =
            "{\"n\": " + juce::String (c.second) + ", \"fini\": false, \"phase\": \"calcul\", \"progression\": 1.0}";
        EXPECT_EQ (ecrireJson (e.etatPourChef()), enCalcul);
        // Runs the inner Auto's tick by hand: it reaches erreur, yet the waiting request has not
        // started listening, so the status still shows calcul.
        e.autoChef.timerCallback();
        ASSERT_EQ (e.autoChef.etat.load(), Auto::erreur);
        EXPECT_TRUE (e.enAttente.load());
        EXPECT_EQ (ecrireJson (e.etatPourChef()), enCalcul);

        // Then the waiting request gets its listening, after a failure as after a success.
        ASSERT_TRUE (attendre ([&] { return e.autoChef.etat.load() == Auto::ecoute; }));
        EXPECT_FALSE (e.enAttente.load());
        // Request 2 shows a fresh listening; a repeated 1 shows the refusal of the older
        // measurement.
        EXPECT_EQ (ecrireJson (e.etatPourChef()), c.apres);
    }
}
