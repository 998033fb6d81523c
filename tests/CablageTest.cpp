// The processor with its automatic settings, histograms, member and measurement thread wired in.
#include "network/Chef.h"
#include "network/Json.h"
#include "network/Messages.h"
#include "processor/GateProcessor.h"
#include "support/CompteurAllocations.h"

#include "support/Attente.h"
#include "support/ChefEspion.h"
#include "support/ParametresEssai.h"

#include <gtest/gtest.h>

using namespace brivane::reseau;
using brivane::autoreglage::Auto;

namespace
{
// A host play head the tests steer: with donnePosition false it reports no position, otherwise
// only the playing flag, taken from joue.
struct TeteDeLecture : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! donnePosition)
            return {};
        PositionInfo info;
        info.setIsPlaying (joue);
        return info;
    }
    bool joue = true, donnePosition = true;
};

class Cablage : public ::testing::Test
{
protected:
    // Forwards to essais::attendre with a 6000 ms default limit.
    template<typename Predicat>
    static bool attendre (Predicat predicat, int ms = 6000)
    {
        return essais::attendre (predicat, ms);
    }

    // Passes a name the way a host does, through updateTrackProperties.
    static void nommer (GateProcessor& p, const juce::String& nom)
    {
        juce::AudioProcessor::TrackProperties proprietes;
        proprietes.name = nom;
        p.updateTrackProperties (proprietes);
    }

    /** The names of the "piste" messages the leader got, in order. */
    static juce::StringArray pistes (const essais::ChefEspion& leader)
    {
        juce::StringArray noms;
        for (const auto& m : leader.messages ("piste"))
            noms.add (m["piste"].toString());
        return noms;
    }

    // One 480-sample block, silent except sample 3 of each channel set to crete, so the peak is
    // exactly crete.
    static juce::AudioBuffer<float> bloc (float crete, int canaux = 2)
    {
        juce::AudioBuffer<float> b (canaux, 480);
        b.clear();
        for (int c = 0; c < canaux; ++c)
            b.setSample (c, 3, crete);
        return b;
    }

    // Keeps JUCE's message manager alive for each test, which the runDispatchLoopUntil calls need.
    juce::ScopedJuceInitialiser_GUI juce;
};
} // namespace

TEST_F (Cablage, TrackNamesAreStoredAndSentOnce)
{
    GateProcessor p;
    nommer (p, "Kick In"); // not connected yet: stored, carried by the bonjour
    nommer (p, "");        // no name: the stored one stays
    // Each test in the file listens on a different offset from portDeBase.
    essais::ChefEspion leader (portDeBase() + 5);
    ASSERT_TRUE (
        attendre ([&] { return ! leader.membres.empty() && leader.membres.begin()->second.piste == "Kick In"; }));
    // The name arrived with the bonjour, so no separate piste message was sent.
    EXPECT_EQ (leader.nombre ("piste"), 0);

    // Repeating the stored name sends nothing, and the second "Kick Out" is a duplicate too, so
    // exactly one message is expected.
    nommer (p, "Kick In");
    nommer (p, "Kick Out");
    nommer (p, "Kick Out");
    ASSERT_TRUE (attendre ([&] { return leader.nombre ("piste") == 1; }));
    // Lets any late duplicate arrive before the list is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (pistes (leader), juce::StringArray ({ "Kick Out" }));
    EXPECT_EQ (leader.membres.begin()->second.piste, "Kick Out");
}

TEST_F (Cablage, TheLeaderSetsParametersAndKnowsTheHost)
{
    essais::ChefEspion leader (portDeBase() + 4);
    GateProcessor p;
    ASSERT_TRUE (attendre ([&] { return leader.nombre ("bonjour") == 1; }));
    EXPECT_EQ (leader.dernier ("bonjour")["logiciel"].toString(),
               juce::String (juce::PluginHostType().getHostDescription()));
    // Fifteen parameters, the same count as the table in the next test.
    EXPECT_EQ (leader.dernier ("bonjour")["parametres"].size(), 15);

    // A "regler" message may carry a real value under "brut" or a normalised one under "valeur";
    // −32.04 is stored as −32.0, and 0.25 of the mix range as 25.
    leader.envoyerATous (creerObjet ({ { "type", "regler" }, { "parametre", "seuil" }, { "brut", -32.04 } }));
    leader.envoyerATous (creerObjet ({ { "type", "regler" }, { "parametre", "mix" }, { "valeur", 0.25 } }));
    ASSERT_TRUE (attendre ([&] { return p.lireReglages().mix == 25.0f; }));
    EXPECT_EQ (p.lireReglages().seuil, -32.0f);

    // The list that follows carries both.
    ASSERT_TRUE (attendre ([&] {
        const auto l = leader.dernier ("parametres")["parametres"];
        return l.size() == 15 && l[13]["texte"].toString() == "25 %";
    }));
    // The leader's texts use a point and a plain hyphen, unlike the knob formatter.
    EXPECT_EQ (leader.dernier ("parametres")["parametres"][0]["texte"].toString(), "-32.0 dB");
}

TEST_F (Cablage, TheLeaderReadsEveryParameterAwayFromItsDefault)
{
    // Every parameter on a value of its own, so that a value, real value or text taken from
    // another parameter, or the normalised value given for the real one, shows.
    struct Ligne
    {
        const char* id;
        float brut;
        double valeur; // the normalised value, skew included
        const char* texte;
    };
    // Each valeur is the normalised form of brut; for example, sortie at −3.5 dB on its −12 to +12
    // range is (−3.5 + 12) / 24 = 8.5/24, and mix at 60 is 0.6.
    const Ligne lignes[] = {
        { "seuil", -32.5f, 0.59375, "-32.5 dB" },
        { "plage", -60.0f, 20.0 / 74.0, "-60.0 dB" },
        { "ratio", 8.0f, 0.6563925, "1:8.0" },
        { "attaque", 5.0f, 0.6112699, "5.0 ms" },
        { "maintien", 120.0f, 0.6507662, "120 ms" },
        { "relache", 600.0f, 0.7262425, "600 ms" },
        { "hysteresis", 2.5f, 2.5 / 12.0, "2.5 dB" },
        { "anticipation", 3.5f, 0.7, "3.5 ms" },
        { "detection", 1.0f, 1.0, "RMS" },
        { "hpf", 150.0f, 0.4551104, "150 Hz" },
        { "lpf", 5000.0f, 0.6994543, "5000 Hz" },
        { "ecoute", 1.0f, 1.0, "On" },
        { "externe", 1.0f, 1.0, "On" },
        { "mix", 60.0f, 0.6, "60 %" },
        { "sortie", -3.5f, 8.5 / 24.0, "-3.5 dB" },
    };
    essais::ChefEspion leader (portDeBase() + 2);
    GateProcessor p;
    ASSERT_TRUE (attendre ([&] { return leader.nombre ("bonjour") == 1; }));
    // Set in table order, which is also the order of the list entries checked below.
    for (const auto& l : lignes)
        essais::regler (p, l.id, l.brut);

    // Set in order: a list with the last one carries them all.
    const auto derniere = [&] { return leader.dernier ("parametres")["parametres"]; };
    ASSERT_TRUE (attendre ([&] { return derniere().size() == 15 && derniere()[14]["texte"].toString() == "-3.5 dB"; }));
    const auto liste = derniere();
    for (int i = 0; i < 15; ++i)
    {
        const auto& l = lignes[i];
        SCOPED_TRACE (l.id);
        EXPECT_EQ (liste[i]["id"].toString(), l.id);
        EXPECT_NEAR ((double) liste[i]["valeur"], l.valeur, 1.0e-6);
        EXPECT_NEAR ((double) liste[i]["brut"], (double) l.brut, 1.0e-4);
        EXPECT_EQ (liste[i]["texte"].toString(), l.texte);
    }

    // The two switches apart.
    essais::regler (p, "externe", 0.0f);
    // Turning only externe off must change entry 12 and leave ecoute, entry 11, on, so the two
    // switches cannot share a value.
    ASSERT_TRUE (attendre ([&] { return derniere()[12]["texte"].toString() == "Off"; }));
    EXPECT_EQ ((double) derniere()[12]["brut"], 0.0);
    EXPECT_EQ ((double) derniere()[12]["valeur"], 0.0);
    EXPECT_EQ (derniere()[11]["texte"].toString(), "On");
    EXPECT_EQ ((double) derniere()[11]["brut"], 1.0);
}

TEST_F (Cablage, CapturesAndHistogramsFollowTheTransportAndTheBypass)
{
    GateProcessor p;
    TeteDeLecture tete;
    p.setPlayHead (&tete);
    p.prepareToPlay (48000.0, 480);
    juce::MidiBuffer midi;
    // 288000 is six seconds at 48 kHz; the mono test below gets 264600, six seconds at 44.1 kHz.
    EXPECT_EQ (p.reglageAuto.capacite(), 288000);
    EXPECT_EQ (p.reglageAuto.capture.getNumChannels(), 2);

    p.reglageAuto.basculer (p.apvts); // listening: the histogram arms on the next block
    // Fresh blocks every time: processing changes them in place.
    const auto normal = [&] (float crete) {
        auto b = bloc (crete);
        p.processBlock (b, midi);
    };
    const auto contourne = [&] (float crete) {
        auto b = bloc (crete);
        p.processBlockBypassed (b, midi);
    };

    normal (0.0001f);
    normal (0.5f);
    EXPECT_EQ (p.histogrammeAuto.echantillons[61].load(), 480); // -80 dBFS
    // Each quiet-then-loud pair advances the capture by one block of 480 samples, here and in the
    // stopped and bypassed runs below (960, 1440).
    EXPECT_EQ (p.reglageAuto.position.load(), 480);
    EXPECT_EQ (p.histogrammeChef.echantillons[61].load(), 0); // the leader's setting is not listening

    tete.joue = false; // stopped: the histogram counts nothing, the capture goes on
    normal (0.0001f);
    normal (0.5f);
    EXPECT_EQ (p.histogrammeAuto.echantillons[61].load(), 480);
    EXPECT_EQ (p.reglageAuto.position.load(), 960);

    tete.joue = true; // bypassed: the same
    contourne (0.0001f);
    contourne (0.5f);
    EXPECT_EQ (p.histogrammeAuto.echantillons[61].load(), 480);
    EXPECT_EQ (p.reglageAuto.position.load(), 1440);

    tete.donnePosition = false; // a play head without a position never pauses the histograms
    normal (0.0001f);
    // 480 more in the −80 dBFS bin for one quiet block, and another 480 with no play head at all.
    EXPECT_EQ (p.histogrammeAuto.echantillons[61].load(), 960);
    p.setPlayHead (nullptr);
    normal (0.0001f);
    EXPECT_EQ (p.histogrammeAuto.echantillons[61].load(), 1440);
}

TEST_F (Cablage, AMonoBusPreparesMonoCaptures)
{
    GateProcessor p;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    // With the second input bus disabled, both captures are prepared with a single channel.
    mono.inputBuses.add (juce::AudioChannelSet::disabled());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (p.setBusesLayout (mono));
    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (p.reglageAuto.capture.getNumChannels(), 1);
    EXPECT_EQ (p.ecouteChef.autoChef.capture.getNumChannels(), 1);
    EXPECT_EQ (p.ecouteChef.autoChef.capacite(), 264600);
}

TEST_F (Cablage, LeaderRequestsReachEcouteChef)
{
    GateProcessor p;
    p.prepareToPlay (48000.0, 480);
    // traiterMessage routes an "ecoute-chef" request to ecouteChef, which starts listening and
    // keeps its n for the reply.
    p.membre.traiterMessage (creerObjet ({ { "type", "ecoute-chef" }, { "n", 9 }, { "instrument", "voix" } }));
    EXPECT_EQ (p.ecouteChef.autoChef.etat.load(), Auto::ecoute);
    EXPECT_EQ ((int) p.ecouteChef.etatPourChef()["n"], 9);
    // Another type, even with an n, leaves ecouteChef untouched.
    p.membre.traiterMessage (creerObjet ({ { "type", "autre" }, { "n", 10 } }));
    EXPECT_EQ ((int) p.ecouteChef.etatPourChef()["n"], 9);
}

TEST_F (Cablage, TheAutoButtonAnalysesWhatItHeard)
{
    GateProcessor p;
    p.prepareToPlay (48000.0, 480);
    nommer (p, "Lead Vox");
    juce::MidiBuffer midi;
    p.reglageAuto.basculer (p.apvts);

    // Speech-like bursts over noise at -55 dBFS, 7 s of blocks.
    unsigned alea = 5;
    juce::AudioBuffer<float> b (2, 480);
    for (int k = 0; k < 700; ++k)
    {
        for (int i = 0; i < 480; ++i)
        {
            // Linear congruential step; the upper 24 bits, divided by 2^23 and shifted by 1, give
            // noise in [−1, 1), scaled by 0.00178, about −55 dBFS.
            alea = alea * 1664525u + 1013904223u;
            const float bruit = 0.00178f * ((float) (alea >> 8) / 8388608.0f - 1.0f);
            // Bursts alternate every 30 blocks, 14400 samples or 0.3 s at 48 kHz: odd groups carry
            // a 0.25 sine, even groups only the noise. The 700 blocks make 336000 samples, more
            // than the 288000 capture.
            const float voix = (k / 30) % 2 == 1 ? 0.25f * (float) std::sin (0.0235 * (k * 480 + i)) : 0.0f;
            b.setSample (0, i, voix + bruit);
            b.setSample (1, i, voix + bruit);
        }
        p.processBlock (b, midi);
    }
    // Waits for the applied or the error state, whichever comes, and prints the status if the
    // result is wrong.
    ASSERT_TRUE (attendre (
        [&] { return p.reglageAuto.etat.load() == Auto::applique || p.reglageAuto.etat.load() == Auto::erreur; }));
    EXPECT_EQ (p.reglageAuto.etat.load(), Auto::applique) << p.reglageAuto.lireStatut();
    EXPECT_TRUE (p.reglageAuto.lireStatut().startsWith ("Voix : fond ")) << p.reglageAuto.lireStatut();
    EXPECT_EQ (p.lireReglages().attaque, 2.0f);
}

TEST_F (Cablage, BlocksAllocateNothingWithEverythingListening)
{
    GateProcessor p;
    TeteDeLecture tete;
    p.setPlayHead (&tete);
    p.prepareToPlay (48000.0, 480);
    p.reglageAuto.basculer (p.apvts);
    // The button's setting and the leader's listening are both active, so every capturing path
    // runs during the counted blocks.
    p.ecouteChef.recevoirMessage (creerObjet ({ { "type", "ecoute-chef" }, { "n", 1 } }), p.apvts);
    ASSERT_EQ (p.ecouteChef.autoChef.etat.load(), Auto::ecoute);
    // Buffers are reused here: only allocations matter, not the exact histogram counts.
    auto calme = bloc (0.0001f), fort = bloc (0.5f);
    juce::MidiBuffer midi;

    // Allocations are counted from here; the loop runs 150 blocks across normal and bypassed
    // processing.
    CompteurAllocations compteur;
    for (int i = 0; i < 50; ++i)
    {
        p.processBlock (calme, midi);
        p.processBlock (fort, midi);
        p.processBlockBypassed (fort, midi);
    }
    EXPECT_EQ (compteur.allocations(), 0);
    // These show the counted blocks did reach the leader's histogram and capture.
    EXPECT_GT (p.histogrammeChef.echantillons[61].load(), 0);
    EXPECT_GT (p.ecouteChef.autoChef.position.load(), 0);
}

TEST_F (Cablage, FiftyInstancesInARow)
{
    for (const bool avecLeader : { false, true })
    {
        std::unique_ptr<Chef> leader;
        if (avecLeader)
        {
            leader = std::make_unique<Chef>();
            ASSERT_TRUE (leader->beginWaitingForSocket (portDeBase(), adresse));
        }
        const auto avant = juce::Time::getMillisecondCounterHiRes();
        for (int i = 0; i < 50; ++i)
        {
            GateProcessor p;
            p.prepareToPlay (48000.0, 512);
            // Every tenth instance waits up to 3 s for its member to connect, so connections are
            // really made amid the churn.
            if (avecLeader && i % 10 == 0)
                attendre ([&] { return p.membre.relie.load(); }, 3000);
            // A short dispatch slice between instances lets queued messages run.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - avant, 30000.0) << avecLeader;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        if (leader != nullptr)
        {
            // Every destroyed instance must leave the leader's member list.
            EXPECT_TRUE (attendre ([&] { return leader->membres.empty(); }));
        }
    }
}

TEST_F (Cablage, DestroyingWhileConnectedAndListeningEndsWithinTheStops)
{
    Chef leader;
    ASSERT_TRUE (leader.beginWaitingForSocket (portDeBase() + 1, adresse));
    auto p = std::make_unique<GateProcessor>();
    p->prepareToPlay (48000.0, 480);
    // Destruction is tested from the busiest state: connected, with the button's setting listening
    // and the leader's listening started.
    ASSERT_TRUE (attendre ([&] { return p->membre.relie.load() && ! leader.membres.empty(); }));
    p->reglageAuto.basculer (p->apvts);
    p->membre.traiterMessage (creerObjet ({ { "type", "ecoute-chef" }, { "n", 1 } }));
    ASSERT_EQ (p->reglageAuto.etat.load(), Auto::ecoute);
    ASSERT_EQ (p->ecouteChef.autoChef.etat.load(), Auto::ecoute);

    const auto avant = juce::Time::getMillisecondCounterHiRes();
    p.reset();
    const auto duree = juce::Time::getMillisecondCounterHiRes() - avant;
    EXPECT_LT (duree, 2000.0 + 3000.0); // the measurement thread's and the member's stops
    EXPECT_LT (duree, 1000.0);          // in practice: both wake at once
    // The leader still sees the member leave.
    EXPECT_TRUE (attendre ([&] { return leader.membres.empty(); }));
}
