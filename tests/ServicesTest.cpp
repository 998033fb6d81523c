// The processor's network services: the parameter list, "regler", and the measurement sender
// on a real processor talking to the project's own leader side over 127.0.0.1.
#include "autosetting/ResultatAnalyse.h"
#include "network/Chef.h"
#include "network/FilMesures.h"
#include "network/Json.h"
#include "network/Messages.h"

#include "support/Attente.h"
#include "support/CapturesSynthetiques.h"
#include "support/ChefEspion.h"
#include "support/ParametresEssai.h"

#include <gtest/gtest.h>

using namespace brivane::reseau;

namespace
{
// Counts gesture begins and ends on any parameter and keeps the last value reported to the host.
struct Ecouteur : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float v) override { recu = v; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++debuts; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++fins; }
    int debuts = 0, fins = 0;
    float recu = -1.0f; // the normalised value the host was told
};

using essais::valeur;
} // namespace

// reglerBrut takes a real value and reglerNormalise a 0 to 1 one. The threshold runs linearly from
// -80 to 0 dB: -32.04 snaps to -32, which is 0.6 normalised, and -100 and +infinity clamp to the
// ends. The choice 0.7 rounds to 1, and mix 1.5 and -0.2 clamp to 100 and 0. Unknown or empty ids
// and NaN change nothing and start no gesture; NaN leaves the defaults -40 and 100 in place.
TEST (Services, ReglerFromTheLeader)
{
    struct Cas
    {
        const char* id;
        bool brut;
        float v;
        float attendu;
        float normalise;
        int gestes;
    };
    const Cas cas[] = {
        { "seuil", true, -32.04f, -32.0f, 0.6f, 1 },
        { "seuil", true, -100.0f, -80.0f, 0.0f, 1 },
        { "seuil", true, std::numeric_limits<float>::infinity(), 0.0f, 1.0f, 1 },
        { "detection", true, 0.7f, 1.0f, 1.0f, 1 },
        { "mix", false, 1.5f, 100.0f, 1.0f, 1 },
        { "mix", false, -0.2f, 0.0f, 0.0f, 1 },
        { "inconnu", true, 3.0f, 0.0f, 0.0f, 0 },
        { "", false, 0.5f, 0.0f, 0.0f, 0 },
        { "seuil", true, std::numeric_limits<float>::quiet_NaN(), -40.0f, 0.5f, 0 },
        { "mix", false, std::numeric_limits<float>::quiet_NaN(), 100.0f, 1.0f, 0 },
    };
    for (const auto& c : cas)
    {
        GateProcessor p;
        Ecouteur e;
        p.addListener (&e);
        (c.brut ? GateProcessor::reglerBrut : GateProcessor::reglerNormalise) (p.reglagesRetenus, p.apvts, c.id, c.v);
        EXPECT_EQ (e.debuts, c.gestes) << c.id << " " << c.v;
        EXPECT_EQ (e.fins, c.gestes) << c.id << " " << c.v;
        // Unknown and empty ids have no parameter to read back, so only their gesture counts are
        // checked.
        if (juce::String (c.id).isNotEmpty() && juce::String (c.id) != "inconnu")
        {
            EXPECT_FLOAT_EQ (valeur (p, c.id), c.attendu) << c.id << " " << c.v;
            EXPECT_FLOAT_EQ (p.apvts.getParameter (c.id)->getValue(), c.normalise) << c.id << " " << c.v;
        }
        if (c.gestes > 0)
        {
            EXPECT_FLOAT_EQ (e.recu, c.normalise) << c.id << " " << c.v;
        }
        p.removeListener (&e);
    }
}

// A setter called from a thread other than the host's applies nothing yet. It opens no gesture,
// leaves the threshold at its -40 default and keeps the change pending. When the host's thread
// next comes in, only the latest value of each parameter is applied: -32.04 snaps to -32 and mix
// 0.25 becomes 25. That makes exactly one gesture per parameter and leaves nothing pending.
TEST (Services, ALeadersChangeOffTheHostsThreadWaitsForItWithTheLatestValueOfEach)
{
    // JUCE's own message thread inside a Linux module is a juce::Thread; the host's never is.
    struct Cas
    {
        const char* nom;
        void (*hote) (GateProcessor&); // the host's thread comes into the plug-in
    };
    const Cas cas[] = {
        { "an activation", [] (GateProcessor& p) { p.prepareToPlay (48000.0, 512); } },
        { "the message thread made the host's by a view",
          [] (GateProcessor&) { juce::MessageManager::getInstance()->runDispatchLoopUntil (400); } },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        GateProcessor p;
        Ecouteur e;
        p.addListener (&e);
        juce::WaitableEvent fait;
        ASSERT_TRUE (juce::Thread::launch ([&] {
            GateProcessor::reglerBrut (p.reglagesRetenus, p.apvts, "seuil", -60.0f);
            GateProcessor::reglerNormalise (p.reglagesRetenus, p.apvts, "mix", 0.25f);
            GateProcessor::reglerBrut (p.reglagesRetenus, p.apvts, "seuil", -32.04f);
            fait.signal();
        }));
        // Waits up to 5 s for the three calls, so every check below sees them all done.
        ASSERT_TRUE (fait.wait (5000));
        EXPECT_EQ (e.debuts, 0) << "a gesture from a thread that is not the host's";
        EXPECT_EQ (valeur (p, "seuil"), -40.0f);
        EXPECT_TRUE (p.reglagesRetenus.enAttente());

        c.hote (p);
        EXPECT_EQ (valeur (p, "seuil"), -32.0f) << "the last value the leader gave";
        EXPECT_EQ (valeur (p, "mix"), 25.0f);
        EXPECT_EQ (e.debuts, 2) << "one gesture a parameter";
        EXPECT_EQ (e.fins, 2);
        EXPECT_FALSE (p.reglagesRetenus.enAttente());
        p.removeListener (&e);
    }
}

// Fifteen entries in parameter order, each serialised with keys id, nom, valeur (normalised), brut
// (real), texte and pas. A float parameter reports JUCE's maximum step count, while choices and
// switches report 2. The ratio at 30 shows "1:inf" with no unit, and the low-pass at its top still
// gets " Hz" after "Off".
TEST (Services, ParameterList)
{
    GateProcessor p;
    const auto liste = GateProcessor::decrireParametres (p.apvts);
    ASSERT_EQ (liste.size(), 15);
    EXPECT_EQ (ecrireJson (liste[0]), "{\"id\": \"seuil\", \"nom\": \"Threshold\", \"valeur\": 0.5, \"brut\": -40.0, "
                                      "\"texte\": \"-40.0 dB\", \"pas\": 2147483647}");
    EXPECT_EQ (liste[2]["texte"].toString(), "1:inf"); // no label
    EXPECT_EQ (liste[8]["texte"].toString(), "Peak");
    EXPECT_EQ ((int) liste[8]["pas"], 2);
    EXPECT_EQ ((int) liste[11]["pas"], 2);
    EXPECT_EQ (liste[10]["texte"].toString(), "Off Hz");
    EXPECT_EQ (liste[13]["texte"].toString(), "100 %");
    EXPECT_EQ (liste[14]["id"].toString(), "sortie");

    GateProcessor::reglerBrut (p.reglagesRetenus, p.apvts, "relache", 12.5f);
    // With no decimals shown, the release set to 12.5 reads "12 ms".
    EXPECT_EQ (GateProcessor::decrireParametres (p.apvts)[5]["texte"].toString(), "12 ms");
}

// The default row of every parameter, checked key by key. brut is written by ecrireJson with one
// decimal even for whole numbers, and pas must stay an int var, not a double.
TEST (Services, ParameterListAtTheDefaults)
{
    struct Ligne
    {
        const char *id, *nom, *brut, *texte;
        int pas;
    };
    constexpr int continu = 2147483647; // JUCE's steps for a float parameter
    const Ligne lignes[] = {
        { "seuil", "Threshold", "-40.0", "-40.0 dB", continu },
        { "plage", "Range", "-40.0", "-40.0 dB", continu },
        { "ratio", "Ratio", "30.0", "1:inf", continu },
        { "attaque", "Attack", "1.0", "1.0 ms", continu },
        { "maintien", "Hold", "30.0", "30 ms", continu },
        { "relache", "Release", "150.0", "150 ms", continu },
        { "hysteresis", "Hysteresis", "4.0", "4.0 dB", continu },
        { "anticipation", "Lookahead", "2.0", "2.0 ms", continu },
        { "detection", "Detection", "0.0", "Peak", 2 },
        { "hpf", "SC HPF", "20.0", "20 Hz", continu },
        { "lpf", "SC LPF", "20000.0", "Off Hz", continu },
        { "ecoute", "Key Listen", "0.0", "Off", 2 },
        { "externe", "SC Ext", "0.0", "Off", 2 },
        { "mix", "Mix", "100.0", "100 %", continu },
        { "sortie", "Output", "0.0", "0.0 dB", continu },
    };
    GateProcessor p;
    const auto liste = GateProcessor::decrireParametres (p.apvts);
    ASSERT_EQ (liste.size(), 15);
    for (int i = 0; i < 15; ++i)
    {
        const auto& l = lignes[i];
        const auto& objet = liste[i];
        SCOPED_TRACE (l.id);
        const char* cles[] = { "id", "nom", "valeur", "brut", "texte", "pas" };
        const auto& proprietes = objet.getDynamicObject()->getProperties();
        ASSERT_EQ (proprietes.size(), 6);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ (proprietes.getName (k).toString(), cles[k]);
        EXPECT_EQ (objet["id"].toString(), l.id);
        EXPECT_EQ (objet["nom"].toString(), l.nom);
        EXPECT_EQ ((double) objet["valeur"], (double) p.apvts.getParameter (l.id)->getDefaultValue());
        EXPECT_EQ (ecrireJson (objet["brut"]), l.brut);
        EXPECT_EQ (objet["texte"].toString(), l.texte);
        EXPECT_TRUE (objet["pas"].isInt());
        EXPECT_EQ ((int) objet["pas"], l.pas);
    }
}

TEST (Services, ParameterListBrutIsTheValueOnItsStep)
{
    // Every value a float parameter can hold, or a spread of them: the list's real value is the
    // one the parameter holds, not its normalised value converted back.
    GateProcessor p;
    for (int i = 0; i < (int) fichesParametres.size(); ++i)
    {
        const auto& f = fichesParametres[(size_t) i];
        if (f.genre != GenreParametre::reel)
            continue;
        auto& param = dynamic_cast<juce::AudioParameterFloat&> (*p.apvts.getParameter (f.id));
        // The number of steps across the range. The stride saut stays 1 under 800 steps, otherwise
        // it gives about 400 checks: a range of 100 with step 0.1 gives 1000 steps, saut 2.
        const auto pas = (int) std::lround ((f.max - f.min) / f.pas);
        const int saut = std::max (1, pas / 400);
        for (int k = 0; k <= pas; k += saut)
        {
            // Computed in double from the minimum rather than by adding steps, so no rounding
            // piles up over the walk.
            param.setValueNotifyingHost (param.convertTo0to1 ((float) (f.min + k * (double) f.pas)));
            const auto brut = GateProcessor::decrireParametres (p.apvts)[i]["brut"];
            ASSERT_EQ ((double) brut, (double) param.get()) << f.id << " step " << k;
        }
    }

    GateProcessor::reglerBrut (p.reglagesRetenus, p.apvts, "seuil", -32.0f);
    // After a raw -32 the list writes the real value "-32.0".
    EXPECT_EQ (ecrireJson (GateProcessor::decrireParametres (p.apvts)[0]["brut"]), "-32.0");
}

// Builds the largest realistic hello and measurement report, then checks that each encoded frame
// is at most a sixteenth of longueurMaxMessage and reads back as something other than void.
TEST (Services, TheLongestMessagesFitTheFrameLimitManyTimesOver)
{
    // The "bonjour" with the real parameter list, the longest track name a host gives (128
    // UTF-16 units, each written as a 6-byte escape) and a long host description.
    GateProcessor p;
    juce::String piste;
    for (int i = 0; i < 128; ++i)
        piste += juce::String::charToString ((juce::juce_wchar) 1);
    const auto bonjour = creerObjet ({ { "type", "bonjour" },
                                       { "id", juce::Uuid().toString() },
                                       { "plugin", "Dormella" },
                                       { "role", "plugin" },
                                       { "version", "1.0.0" },
                                       { "piste", piste },
                                       { "logiciel", juce::String::repeatedString ("Hote", 16) },
                                       { "parametres", GateProcessor::decrireParametres (p.apvts) } });

    // A "mesures" carrying a finished measurement.
    auto* requete = new juce::DynamicObject();
    requete->setProperty ("type", "ecoute-chef");
    requete->setProperty ("instrument", "voix");
    const auto resultat = mesurerPourChef (captures::voixSurBruit (4.0, -12.0, -55.0), 48000.0, piste,
                                           juce::var (requete), TramesSilences {});
    // Asserting a summary means the report below carries a full result rather than the short
    // refusal.
    ASSERT_TRUE (resultat.hasProperty ("resume")) << resultat["erreur"].toString();
    // The extremes for each field: -150 input, repeating fractions like 100/3 that print many
    // digits, a request number at INT_MAX, and the nested result.
    const auto mesures = creerObjet (
        { { "type", "mesures" },
          { "entree", -150.0 },
          { "reduction", 100.0 / 3.0 },
          { "reductionCrete", -80.0 },
          { "ouvert", 100.0 / 3.0 },
          { "ecouteChef", creerObjet ({ { "n", 2147483647 }, { "fini", true }, { "resultat", resultat } }) } });

    for (const auto& message : { bonjour, mesures })
    {
        const auto taille = ecrireMessage (message).getSize();
        EXPECT_LE (taille * 16, longueurMaxMessage) << message["type"].toString() << ": " << taille << " bytes";
        EXPECT_FALSE (lireMessage (ecrireMessage (message)).isVoid()) << message["type"].toString();
    }
}

namespace
{
// A real processor at 48 kHz with 480-sample (10 ms) blocks reports to a spy leader on
// portDeBase(). The JUCE initialiser is declared first, so it is set up before the spy and the
// processor and torn down after them.
class Mesures : public ::testing::Test
{
protected:
    // The processor starts its own measurement thread and member.
    Mesures() { processeur.prepareToPlay (48000.0, 480); }

    /** Real-time blocks of 10 ms with this peak, pumping the message loop between them. */
    void jouer (double secondes, float crete)
    {
        // Each block is a 1 kHz sine (48 samples a period) at the given peak on both channels. The
        // count of blocks is seconds times 100, and pumping for 10 ms after each keeps playback
        // near real time.
        juce::AudioBuffer<float> bloc (2, 480);
        juce::MidiBuffer midi;
        for (int i = 0; i < (int) (secondes * 100.0); ++i)
        {
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 480; ++k)
                    bloc.setSample (c, k, crete * (float) std::sin (2.0 * juce::MathConstants<double>::pi * k / 48.0));
            processeur.processBlock (bloc, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
    }

    template<typename Predicat>
    static bool attendre (Predicat predicat, int ms = 5000)
    {
        return essais::attendre (predicat, ms);
    }

    // Every message of one type the spy leader has received so far, in order of arrival.
    std::vector<juce::var> du (const char* type) const { return leader.messages (type); }

    /** What the measurement sender sent, with the times. */
    std::vector<essais::ChefEspion::Recu> rapports() const { return leader.deTypes ({ "mesures", "ecoute-chef" }); }

    juce::ScopedJuceInitialiser_GUI juce;
    essais::ChefEspion leader { portDeBase() };
    GateProcessor processeur;
};
} // namespace

// Waits for the member to connect and plays 0.7 s first, so that only reports with the gate long
// open stay after the clear. A plain report has exactly five keys in order. From the second report
// on, full scale reads 0 dB in, with no reduction and 100 % open. Intervals are checked from the
// third report on.
TEST_F (Mesures, ReportedEvery300msWhileSoundPlays)
{
    ASSERT_TRUE (attendre ([&] { return processeur.membre.relie.load(); }));
    jouer (0.7, 1.0f); // full scale, gate open
    leader.recus.clear();
    jouer (1.5, 1.0f);

    const auto mesures = du ("mesures");
    ASSERT_GE (mesures.size(), 4u);
    const char* cles[] = { "type", "entree", "reduction", "reductionCrete", "ouvert" };
    const auto& proprietes = mesures.back().getDynamicObject()->getProperties();
    ASSERT_EQ (proprietes.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (proprietes.getName (i).toString(), cles[i]);
    for (size_t i = 1; i < mesures.size(); ++i)
    {
        EXPECT_NEAR ((double) mesures[i]["entree"], 0.0, 1.0e-4);
        EXPECT_NEAR ((double) mesures[i]["reductionCrete"], 0.0, 1.0e-3); // the gate's opening is long past
        EXPECT_NEAR ((double) mesures[i]["ouvert"], 100.0, 1.0e-9);
        EXPECT_NEAR ((double) mesures[i]["reduction"], 0.0, 1.0e-3);
    }
    const auto r = rapports();
    for (size_t i = 2; i < r.size(); ++i)
        EXPECT_NEAR (r[i].ms - r[i - 1].ms, 300.0, 200.0); // generous: CI machines are loaded
}

TEST_F (Mesures, LevelsAndTheStopOneSecondAfterSound)
{
    ASSERT_TRUE (attendre ([&] { return processeur.membre.relie.load(); }));
    GateProcessor::reglerBrut (processeur.reglagesRetenus, processeur.apvts, "seuil",
                               0.0f); // closed: the floor, -40 dB
    // A half-scale sine peaks at 20 log10(0.5) = -6.0206 dB. Against a closed gate, both the mean
    // and the peak reduction sit at the 40 dB floor, with 0 % open.
    jouer (0.9, 0.5f);
    const auto demi = du ("mesures");
    ASSERT_FALSE (demi.empty());
    EXPECT_NEAR ((double) demi.back()["entree"], -6.0206, 1.0e-3);
    EXPECT_NEAR ((double) demi.back()["reduction"], 40.0, 1.0e-3);
    EXPECT_NEAR ((double) demi.back()["reductionCrete"], 40.0, 1.0e-3);
    EXPECT_EQ ((double) demi.back()["ouvert"], 0.0);

    leader.recus.clear();
    jouer (2.0, 0.0f); // silence: "-150" while sound is less than a second old, then nothing
    const auto silence = du ("mesures");
    ASSERT_FALSE (silence.empty());
    EXPECT_EQ ((double) silence.back()["entree"], -150.0);
    // After the further second of silence, no new report arrives, so the last reception time stays
    // the same.
    const auto dernier = rapports().back().ms;
    jouer (1.0, 0.0f);
    EXPECT_EQ (rapports().back().ms, dernier);
    EXPECT_LE (silence.size(), 4u);
}

TEST_F (Mesures, TheLeadersRequestRidesAlong)
{
    ASSERT_TRUE (attendre ([&] { return processeur.membre.relie.load(); }));
    // A leader request numbered 6 makes each report carry an "ecouteChef" status as the sixth key.
    processeur.ecouteChef.recevoirMessage (creerObjet ({ { "type", "ecoute-chef" }, { "n", 6 } }), processeur.apvts);
    jouer (0.7, 0.5f);
    const auto mesures = du ("mesures");
    ASSERT_FALSE (mesures.empty());
    EXPECT_EQ ((int) mesures.back()["ecouteChef"]["n"], 6);
    EXPECT_EQ (mesures.back().getDynamicObject()->getProperties().getName (5).toString(), "ecouteChef");

    // In silence, once the sound is a second old: the status alone.
    leader.recus.clear();
    // No audio for 1.8 s: past the one-second stop, only "ecoute-chef" messages with the status
    // keep coming, at least two of them.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1800);
    const auto seuls = du ("ecoute-chef");
    ASSERT_GE (seuls.size(), 2u);
    EXPECT_TRUE (ecrireJson (seuls.back())
                     .startsWith ("{\"type\": \"ecoute-chef\", \"ecouteChef\": {\"n\": 6, \"fini\": false, \"phase\": "
                                  "\"ecoute\", \"progression\": 0.1"))
        << ecrireJson (seuls.back()); // the processor's blocks fed the capture: 0.7 of 6 s

    // A request numbered 0: its status is null.
    processeur.ecouteChef.recevoirMessage (creerObjet ({ { "type", "ecoute-chef" }, { "n", 0 } }), processeur.apvts);
    leader.recus.clear();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (700);
    ASSERT_FALSE (du ("ecoute-chef").empty());
    EXPECT_TRUE (du ("ecoute-chef").back()["ecouteChef"].isVoid());
}

TEST_F (Mesures, NothingWhenNotConnected)
{
    // The spy leader and the member's thread are stopped and the link is marked down, so the
    // sender sees no connection.
    leader.stop();
    processeur.membre.signalThreadShouldExit();
    processeur.membre.stopThread (3000);
    processeur.membre.relie = false;
    leader.recus.clear();
    jouer (1.0, 0.5f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400); // one more pass
    EXPECT_TRUE (rapports().empty());
    // Even with nothing sent, each pass takes the peak and the sample count, so both read zero
    // afterwards.
    EXPECT_EQ (processeur.creteEntree.load(), 0.0f); // still taken and reset every pass
    EXPECT_EQ (processeur.echantillonsMesures.load(), 0);
}

TEST_F (Mesures, APartlyOpenGateReportsWhatTheProcessorMeasured)
{
    // A twin fed the same blocks with the same settings keeps its statistics for the test: its
    // measurement thread and member are stopped before it hears anything.
    GateProcessor jumeau;
    // Stopping the twin's measurement thread and member before prepareToPlay means nothing takes
    // or resets its sums, so they stay readable after the burst.
    jumeau.filMesures->stopThread (2000);
    jumeau.membre.signalThreadShouldExit();
    jumeau.membre.stopThread (3000);
    jumeau.prepareToPlay (48000.0, 480);
    for (auto* p : { &processeur, &jumeau })
    {
        essais::regler (*p, "seuil", -30.0f);
        essais::regler (*p, "maintien", 10.0f);
        essais::regler (*p, "relache", 20.0f);
    }
    ASSERT_TRUE (attendre ([&] { return processeur.membre.relie.load(); }));

    // 0.4 s in one go, well inside a pass: 80 ms at -6 dBFS then 120 ms at -50 dBFS, twice.
    const auto rafale = [&] {
        juce::AudioBuffer<float> bloc (2, 480);
        juce::MidiBuffer midi;
        for (int k = 0; k < 40; ++k)
        {
            const auto crete = k % 20 < 8 ? 0.5f : 0.003f;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 480; ++i)
                    bloc.setSample (c, i, crete * (float) std::sin (2.0 * juce::MathConstants<double>::pi * i / 48.0));
            for (auto* p : { &processeur, &jumeau })
            {
                // processBlock works in place, so each processor gets its own copy of the same
                // input.
                juce::AudioBuffer<float> copie (bloc);
                p->processBlock (copie, midi);
            }
        }
    };

    // A pass that falls inside the burst splits it over two reports: then another burst.
    bool entier = false;
    // Up to five tries. Each one clears the twin's sums, plays a burst, waits for a new report and
    // then 700 ms more. A try counts only if exactly one report came, meaning a single pass
    // covered the whole burst.
    for (int essai = 0; essai < 5 && ! entier; ++essai)
    {
        for (auto* stat : { &jumeau.sommeReduction, &jumeau.sommeOuvert })
            stat->exchange (0.0);
        jumeau.creteEntree.exchange (0.0f);
        jumeau.reductionCrete.exchange (0.0f);
        jumeau.colonnesMesurees.exchange (0);
        jumeau.echantillonsMesures.exchange (0);
        const auto avant = du ("mesures").size();
        rafale();
        ASSERT_TRUE (attendre ([&] { return du ("mesures").size() > avant; }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (700);
        entier = du ("mesures").size() == avant + 1;
    }
    ASSERT_TRUE (entier);

    ASSERT_EQ (jumeau.colonnesMesurees.load(), 80);
    ASSERT_EQ (jumeau.echantillonsMesures.load(), 19200);
    const auto m = du ("mesures").back();
    // Mean reduction over the 80 measured columns, and the open share as a percentage of the 19200
    // samples; the report must match these to 1e-9.
    const auto reduction = jumeau.sommeReduction.load() / 80.0;
    const auto ouvert = jumeau.sommeOuvert.load() * 100.0 / 19200.0;
    EXPECT_NEAR ((double) m["entree"], 20.0 * std::log10 ((double) jumeau.creteEntree.load()), 1.0e-4);
    EXPECT_NEAR ((double) m["entree"], -6.02, 0.01);
    EXPECT_NEAR ((double) m["reduction"], reduction, 1.0e-9);
    EXPECT_NEAR ((double) m["reductionCrete"], (double) jumeau.reductionCrete.load(), 1.0e-9);
    EXPECT_NEAR ((double) m["ouvert"], ouvert, 1.0e-9);

    // The gate shut to its floor between the loud parts, and was open for part of the time.
    EXPECT_NEAR ((double) m["reductionCrete"], 40.0, 1.0e-3);
    EXPECT_GT (reduction, 10.0);
    EXPECT_LT (reduction, 30.0);
    EXPECT_GT (ouvert, 25.0);
    EXPECT_LT (ouvert, 75.0);
}
