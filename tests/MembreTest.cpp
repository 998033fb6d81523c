// The member and the leader side over real TCP on 127.0.0.1, on the free ports that the test
// process took at start.
#include "network/Membre.h"
#include "network/Chef.h"
#include "network/EnvoiGarde.h"
#include "network/Json.h"
#include "network/LecteurTrames.h"
#include "network/Livraison.h"
#include "network/Messages.h"

#include "support/Attente.h"
#include "support/ChefEspion.h"

#include <gtest/gtest.h>

#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

using namespace brivane::reseau;
using essais::ChefEspion;

namespace
{
// Fixture for every test here. The GUI initialiser gives each test a JUCE message manager, so
// `pomper`, timers and deferred work have a loop to run on. `base` is the first of the ports the
// tests use, offset by up to 4. `liste` is the parameter list that members built by
// `nouveauMembre` report.
class Reseau : public ::testing::Test
{
protected:
    // Every wait in these tests has a deadline, 5 s unless the caller passes another, so a
    // behaviour that never comes shows as a failed assertion instead of a hung test.
    template<typename Predicat>
    static bool attendre (Predicat predicat, int ms = 5000)
    {
        return essais::attendre (predicat, ms);
    }

    // Runs the JUCE dispatch loop for `ms` milliseconds. Work posted to the message thread, such
    // as the leader's deferred deletions or queued deliveries, only runs while something turns
    // this loop, so tests pump before checking what that work changes.
    void pomper (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // The plugin name, role and version set here are the values the bonjour test checks field by
    // field.
    std::unique_ptr<Membre> nouveauMembre()
    {
        auto m = std::make_unique<Membre> ("Dormella", "plugin", "1.0.0");
        m->logiciel = "Hote d'essai";
        // The member calls this from its own thread, so `liste` is copied out under `listeVerrou`.
        // The member gets a value it can keep, and `changerListe` can replace the list while the
        // member runs.
        m->parametres = [this] {
            const std::lock_guard<std::mutex> g (listeVerrou);
            return liste;
        };
        return m;
    }

    // Declared first so that it is built before `base` and `liste`, and torn down after them.
    juce::ScopedJuceInitialiser_GUI juce;
    const int base = portDeBase();
    // Replaces the whole list under the same lock that the member's callback takes. A read
    // therefore sees either the old list or the new one, never a mix.
    void changerListe (const juce::var& nouvelle)
    {
        const std::lock_guard<std::mutex> g (listeVerrou);
        liste = nouvelle;
    }

    std::mutex listeVerrou;
    // One entry, id "seuil" and brut -40.0. The bonjour test expects exactly this list back,
    // serialised as `[{"id": "seuil", "brut": -40.0}]`.
    juce::var liste { juce::Array<juce::var> { creerObjet ({ { "id", "seuil" }, { "brut", -40.0 } }) } };
};

/** A raw peer on a port: accepts one connection after another and lets the test write bytes. */
class PairBrut
{
public:
    // A listener that fails to open is recorded as a test failure rather than thrown. A later
    // `accepter` then simply returns false.
    explicit PairBrut (int port) { EXPECT_TRUE (ecoute.createListener (port, adresse)); }

    /** Waits for the next connection. */
    bool accepter (int ms = 5000)
    {
        // `waitForNextConnection` blocks, so it runs on a helper thread. Meanwhile this thread
        // pumps the message loop in 10 ms slices, so the member's message-thread work goes on
        // during the wait.
        std::atomic<juce::StreamingSocket*> s { nullptr };
        std::atomic<bool> fini { false };
        std::thread t ([&] {
            s = ecoute.waitForNextConnection();
            fini = true;
        });
        const auto fin = juce::Time::getMillisecondCounterHiRes() + ms;
        while (! fini && juce::Time::getMillisecondCounterHiRes() < fin)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        // On timeout the listener is closed so that the blocked wait can end and `join` returns
        // instead of hanging the test.
        if (! fini)
            ecoute.close();
        t.join();
        // Replacing `connexion` deletes the previous connection. Each accepted socket lasts until
        // the next accept or until the pair goes away.
        connexion.reset (s.load());
        return connexion != nullptr;
    }

    // Writes a whole frame: the 4-byte magic, the 4-byte payload length, both little-endian as
    // `writeInt` writes them, then the payload, all in one write. `magieIci` lets a test send a
    // header with another magic.
    void trame (const std::string& charge, juce::uint32 magieIci = magie)
    {
        juce::MemoryOutputStream o;
        o.writeInt ((int) magieIci);
        o.writeInt ((int) charge.size());
        o.write (charge.data(), charge.size());
        connexion->write (o.getData(), (int) o.getDataSize());
    }

    // Sends bytes with no framing at all. Tests use it for cut headers and for headers whose
    // payload never comes.
    void octets (const void* p, int n) { connexion->write (p, n); }

    juce::StreamingSocket ecoute;
    std::unique_ptr<juce::StreamingSocket> connexion;
};
} // namespace

// The leader listens only on `base + 3`. The test expects the member to find it there and to
// announce itself with a bonjour.
TEST_F (Reseau, FindsTheLeaderOnBasePlus3AndSaysBonjour)
{
    ChefEspion chef (base + 3);
    auto membre = nouveauMembre();
    membre->startThread();
    ASSERT_TRUE (attendre ([&] { return chef.nombre ("bonjour") == 1; }));
    EXPECT_TRUE (membre->relie.load());

    const auto bonjour = chef.dernier ("bonjour");
    // The key order is checked as well as the keys: all 8, in this sequence, and no others.
    const char* cles[] = { "type", "id", "plugin", "role", "version", "piste", "logiciel", "parametres" };
    const auto& proprietes = bonjour.getDynamicObject()->getProperties();
    ASSERT_EQ (proprietes.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (proprietes.getName (i).toString(), cles[i]);
    // The id must be 32 characters, all lowercase hex digits.
    EXPECT_EQ (bonjour["id"].toString().length(), 32);
    EXPECT_TRUE (bonjour["id"].toString().containsOnly ("0123456789abcdef"));
    EXPECT_EQ (bonjour["plugin"].toString(), "Dormella");
    EXPECT_EQ (bonjour["role"].toString(), "plugin");
    EXPECT_EQ (bonjour["version"].toString(), "1.0.0");
    EXPECT_EQ (bonjour["logiciel"].toString(), "Hote d'essai");
    // The list comes out as the fixture built it. The separators `": "` and `", "` are what
    // `ecrireJson` writes, and -40.0 keeps its decimal point.
    EXPECT_EQ (ecrireJson (bonjour["parametres"]), "[{\"id\": \"seuil\", \"brut\": -40.0}]");

    // The leader's record of it, numbered from 1.
    ASSERT_EQ (chef.membres.size(), 1u);
    // The first member the leader records gets number 1, and its record carries the id the member
    // itself holds.
    const auto& fiche = chef.membres.begin()->second;
    EXPECT_EQ (fiche.index, 1);
    EXPECT_EQ (fiche.id, membre->id);
    EXPECT_EQ (fiche.plugin, "Dormella");
}

// No leader here, only a raw peer on `base`, so the test sees the member's first frame exactly as
// sent. The track name contains a character outside ASCII, to check how the JSON carries it.
TEST_F (Reseau, FrameBytesOnTheWire)
{
    PairBrut pair (base);
    auto membre = nouveauMembre();
    membre->changerPiste (juce::String::fromUTF8 ("Ch\u0153ur"));
    membre->startThread();
    ASSERT_TRUE (pair.accepter());

    // The first four header bytes are fixed. The next four hold the payload length, read
    // little-endian.
    unsigned char entete[8] {};
    ASSERT_EQ (pair.connexion->read (entete, 8, true), 8);
    EXPECT_EQ (entete[0], 0x56);
    EXPECT_EQ (entete[1], 0x49);
    EXPECT_EQ (entete[2], 0x52);
    EXPECT_EQ (entete[3], 0x42);
    const auto longueur = (int) juce::ByteOrder::littleEndianInt (entete + 4);
    std::string charge ((size_t) longueur, '\0');
    ASSERT_EQ (pair.connexion->read (charge.data(), longueur, true), longueur);
    EXPECT_NE (charge.find ("\"piste\": \"Ch\xc5\x93ur\""), std::string::npos) << charge;
    // The payload must contain no newline. The frame's length field marks where a message ends, so
    // the JSON is written on a single line.
    EXPECT_EQ (charge.find ('\n'), std::string::npos);
    // The payload must start with the type and then the id, in that order.
    EXPECT_EQ (charge.rfind ("{\"type\": \"bonjour\", \"id\": ", 0), 0u);
}

// After the bonjour, 700 ms without a change must send no parametres message. After a change
// exactly one must arrive, within 800 ms. Another 600 ms must bring no repeat. Together these
// checks expect the member to watch its list and send only when the list differs.
TEST_F (Reseau, ParametersGoOutOnlyWhenTheyChange)
{
    ChefEspion chef (base);
    auto membre = nouveauMembre();
    membre->startThread();
    ASSERT_TRUE (attendre ([&] { return chef.nombre ("bonjour") == 1; }));

    pomper (700);
    EXPECT_EQ (chef.nombre ("parametres"), 0);

    juce::var nouvelle { juce::Array<juce::var> { creerObjet ({ { "id", "seuil" }, { "brut", -32.0 } }) } };
    const auto avant = juce::Time::getMillisecondCounterHiRes();
    // The new list, -32.0 in place of -40.0, differs from the one sent in the bonjour.
    changerListe (nouvelle); // read by the member's thread through its callback
    ASSERT_TRUE (attendre ([&] { return chef.nombre ("parametres") == 1; }, 2000));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - avant, 800.0);
    EXPECT_EQ (ecrireJson (chef.dernier ("parametres")["parametres"]), ecrireJson (nouvelle));
    pomper (600);
    EXPECT_EQ (chef.nombre ("parametres"), 1);
    membre.reset();
}

// The first leader is on `base + 1`. Once it is gone, the member must count itself unlinked within
// 2 s. It must then find a new leader on `base` within 6 s, and say bonjour again with the same
// id.
TEST_F (Reseau, ALostLeaderIsFoundAgainWithTheSameId)
{
    auto chef = std::make_unique<ChefEspion> (base + 1);
    auto membre = nouveauMembre();
    membre->startThread();
    ASSERT_TRUE (attendre ([&] { return chef->nombre ("bonjour") == 1; }));
    const auto id = chef->dernier ("bonjour")["id"].toString();

    chef.reset();
    ASSERT_TRUE (attendre ([&] { return ! membre->relie.load(); }, 2000));

    chef = std::make_unique<ChefEspion> (base);
    ASSERT_TRUE (attendre ([&] { return chef->nombre ("bonjour") == 1; }, 6000));
    EXPECT_EQ (chef->dernier ("bonjour")["id"].toString(), id);
    EXPECT_TRUE (membre->relie.load());
}

// Track changes made before the thread starts are stored, not sent. The bonjour carries the last
// one, and no separate piste message goes out for it.
TEST_F (Reseau, TrackNames)
{
    auto membre = nouveauMembre();
    membre->changerPiste ("Voix lead"); // not connected: stored, carried by the bonjour
    membre->changerPiste ("Voix lead");
    ChefEspion chef (base + 2);
    membre->startThread();
    ASSERT_TRUE (attendre ([&] { return chef.nombre ("bonjour") == 1; }));
    EXPECT_EQ (chef.dernier ("bonjour")["piste"].toString(), "Voix lead");
    EXPECT_EQ (chef.nombre ("piste"), 0);

    // Setting the name it already has must send nothing. Only the change to "Choeurs" must reach
    // the leader, once.
    membre->changerPiste ("Voix lead"); // the same name: nothing
    membre->changerPiste ("Choeurs");
    ASSERT_TRUE (attendre ([&] { return chef.nombre ("piste") == 1; }));
    // The 300 ms gives a duplicate piste message time to arrive, if one were sent.
    pomper (300);
    EXPECT_EQ (chef.nombre ("piste"), 1);
    EXPECT_EQ (chef.membres.begin()->second.piste, "Choeurs");
}

// Calls `traiterMessage` directly with parsed messages, without any socket, and records which
// callback fired with which arguments.
TEST_F (Reseau, LeaderMessagesAreRouted)
{
    Membre membre ("Dormella", "plugin", "1.0.0");
    juce::StringArray appels;
    membre.reglerBrut = [&] (const juce::String& id, float v) { appels.add ("brut " + id + " " + juce::String (v)); };
    membre.reglerNormalise = [&] (const juce::String& id, float v) {
        appels.add ("valeur " + id + " " + juce::String (v));
    };
    membre.autreMessage = [&] (const juce::var& m) { appels.add ("autre " + m["type"].toString()); };

    const auto lire = [] (const char* texte) { return lireMessage (juce::MemoryBlock (texte, strlen (texte))); };
    // Each row pairs a message with the expected callback, or with null for none. When both brut
    // and valeur are given, brut wins. `true` becomes 1 and null becomes 0. A string such as
    // "-12dB" gives its leading number. bienvenue reaches no callback. Any other type, a type in
    // other case, no type, a non-object or unparsable text all go to `autreMessage`, with an empty
    // type where none can be read.
    const std::pair<const char*, const char*> cas[] = {
        { "{\"type\": \"regler\", \"parametre\": \"seuil\", \"brut\": -32}", "brut seuil -32" },
        { "{\"type\": \"regler\", \"parametre\": \"seuil\", \"brut\": -32.5}", "brut seuil -32.5" },
        { "{\"type\": \"regler\", \"parametre\": \"ratio\", \"brut\": 1.0e1}", "brut ratio 10" },
        { "{\"type\": \"regler\", \"parametre\": \"mix\", \"valeur\": true}", "valeur mix 1" },
        { "{\"type\": \"regler\", \"parametre\": \"mix\", \"valeur\": 0.6}", "valeur mix 0.6" },
        { "{\"type\": \"regler\", \"parametre\": \"seuil\", \"valeur\": 0.2, \"brut\": -20}", "brut seuil -20" },
        { "{\"type\": \"regler\", \"parametre\": \"seuil\", \"brut\": null}", "brut seuil 0" },
        { "{\"type\": \"regler\", \"parametre\": \"seuil\", \"brut\": \"-12dB\"}", "brut seuil -12" },
        { "{\"type\": \"bienvenue\"}", nullptr },
        { "{\"type\": \"ecoute-chef\", \"n\": 3}", "autre ecoute-chef" },
        { "{\"type\": \"Regler\"}", "autre Regler" },
        { "{\"n\": 1}", "autre " },
        { "[1, 2]", "autre " },
        { "pas du json", "autre " },
    };
    for (const auto& [texte, attendu] : cas)
    {
        appels.clear();
        membre.traiterMessage (lire (texte));
        if (attendu == nullptr)
            EXPECT_TRUE (appels.isEmpty()) << texte;
        else
            EXPECT_EQ (appels.joinIntoString ("|"), attendu) << texte;
    }
}

// Builds a leader directly, with two clients that never touch a socket. The clients are added
// under `verrou`, the lock this file takes wherever it reads `clients`.
TEST_F (Reseau, LeaderRecordsNumbersAndLosses)
{
    Chef chef (1);
    int changements = 0;
    chef.changement = [&] { ++changements; };
    auto a = std::make_unique<Chef::Client> (chef);
    auto b = std::make_unique<Chef::Client> (chef);
    auto* pa = a.get();
    auto* pb = b.get();
    {
        const std::lock_guard<std::mutex> garde (chef.verrou);
        chef.clients.push_back (std::move (a));
        chef.clients.push_back (std::move (b));
    }

    // `pb` speaks first, with a mesures message and no bonjour, so it gets number 1, keeps an
    // empty id, and stores the message as its `dernierMessage`. Then `pa` gets 2.
    chef.traiterMessage (*pb, creerObjet ({ { "type", "mesures" }, { "entree", -12.0 } }));
    chef.traiterMessage (
        *pa, creerObjet ({ { "type", "bonjour" }, { "id", "x" }, { "plugin", "Dormella" }, { "piste", "Kick" } }));
    EXPECT_EQ (chef.membres[pb].index, 1); // numbered in the order of the first messages
    EXPECT_EQ (chef.membres[pa].index, 2);
    EXPECT_TRUE (chef.membres[pb].id.isEmpty());
    EXPECT_EQ ((double) chef.membres[pb].dernierMessage["entree"], -12.0);
    EXPECT_EQ (chef.membres[pa].piste, "Kick");
    // `changement` fires once per handled message: twice so far.
    EXPECT_EQ (changements, 2);

    const auto vu = chef.membres[pa].vuLe;
    // A piste message changes only the track name. The id from the bonjour stays, and `vuLe` must
    // not go back.
    chef.traiterMessage (*pa, creerObjet ({ { "type", "piste" }, { "piste", "Kick In" } }));
    EXPECT_EQ (chef.membres[pa].piste, "Kick In");
    EXPECT_EQ (chef.membres[pa].id, "x");
    EXPECT_GE (chef.membres[pa].vuLe, vu);

    // Removal drops the record and fires `changement` again. The count is 2 for the messages, plus
    // 1 for the piste, plus 1 for the loss, which makes 4.
    chef.retirerClient (*pb);
    EXPECT_EQ (chef.membres.count (pb), 0u);
    EXPECT_EQ (changements, 4);
    // The client object stays in `clients` until the message thread runs the queued deletion.
    // `pomper (50)` lets that run.
    EXPECT_EQ (chef.clients.size(), 2u); // deleted later, on the message thread
    pomper (50);
    EXPECT_EQ (chef.clients.size(), 1u);
}

// Each case is a fresh leader fed one member's messages in order. The record, minus its number, is
// then compared as JSON. Together the cases show the following. A parametres message replaces the
// list, or sets it to null when it carries none. Piste changes the track. Types the leader does
// not read, "Bonjour" included, land in `dernierMessage`. A second bonjour rewrites every field
// from what it carries, and fields it omits become empty.
TEST_F (Reseau, LeaderRecordsWhatEachMessageSays)
{
    const std::string bonjour = R"({"type": "bonjour", "id": "a1", "plugin": "Dormella", "role": "plugin", )"
                                R"("version": "1.0.0", "piste": "Kick", "logiciel": "Hote", )"
                                R"("parametres": [{"id": "seuil", "brut": -40.0}]})";
    const std::string apresBonjour = R"("id": "a1", "plugin": "Dormella", "role": "plugin", "version": "1.0.0", )";
    struct Cas
    {
        std::vector<std::string> messages; // from one member, in order
        std::string fiche;                 // its record after the last, but the number
    };
    const Cas cas[] = {
        { { bonjour },
          "{" + apresBonjour
              + R"("piste": "Kick", "logiciel": "Hote", "parametres": [{"id": "seuil", "brut": -40.0}], )"
              + R"("dernierMessage": null})" },
        { { bonjour, R"({"type": "parametres", "parametres": [{"id": "seuil", "brut": -32.0}]})" },
          "{" + apresBonjour
              + R"("piste": "Kick", "logiciel": "Hote", "parametres": [{"id": "seuil", "brut": -32.0}], )"
              + R"("dernierMessage": null})" },
        { { bonjour, R"({"type": "piste", "piste": "Kick In"})" },
          "{" + apresBonjour
              + R"("piste": "Kick In", "logiciel": "Hote", "parametres": [{"id": "seuil", "brut": -40.0}], )"
              + R"("dernierMessage": null})" },
        { { R"({"type": "mesures", "entree": -12.0})" },
          R"({"id": "", "plugin": "", "role": "", "version": "", "piste": "", "logiciel": "", "parametres": null, )"
          R"("dernierMessage": {"type": "mesures", "entree": -12.0}})" },
        { { bonjour, R"({"type": "mesures", "entree": -12.0})", R"({"type": "ecoute-chef", "ecouteChef": null})" },
          "{" + apresBonjour
              + R"("piste": "Kick", "logiciel": "Hote", "parametres": [{"id": "seuil", "brut": -40.0}], )"
              + R"("dernierMessage": {"type": "ecoute-chef", "ecouteChef": null}})" },
        { { bonjour, R"({"type": "Bonjour", "id": "b2", "piste": "Snare"})" },
          "{" + apresBonjour
              + R"("piste": "Kick", "logiciel": "Hote", "parametres": [{"id": "seuil", "brut": -40.0}], )"
              + R"("dernierMessage": {"type": "Bonjour", "id": "b2", "piste": "Snare"}})" },
        { { bonjour, R"({"type": "parametres"})" },
          "{" + apresBonjour + R"("piste": "Kick", "logiciel": "Hote", "parametres": null, "dernierMessage": null})" },
        { { bonjour, R"({"type": "bonjour", "id": "a1", "plugin": "Dormella", "piste": "Snare", "parametres": null})" },
          R"({"id": "a1", "plugin": "Dormella", "role": "", "version": "", "piste": "Snare", "logiciel": "", )"
          R"("parametres": null, "dernierMessage": null})" },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.messages.back());
        Chef chef (1);
        int changements = 0;
        chef.changement = [&] { ++changements; };
        Chef::Client client (chef);

        juce::uint32 avant = 0;
        for (const auto& m : c.messages)
        {
            if (chef.membres.count (&client) != 0)
                chef.membres[&client].vuLe = 0; // so that a missed update shows
            avant = juce::Time::getMillisecondCounter();
            chef.traiterMessage (client, lireMessage (juce::MemoryBlock (m.data(), m.size())));
        }

        ASSERT_EQ (chef.membres.size(), 1u);
        const auto& f = chef.membres.begin()->second;
        EXPECT_EQ (ecrireJson (creerObjet ({ { "id", f.id },
                                             { "plugin", f.plugin },
                                             { "role", f.role },
                                             { "version", f.version },
                                             { "piste", f.piste },
                                             { "logiciel", f.logiciel },
                                             { "parametres", f.parametres },
                                             { "dernierMessage", f.dernierMessage } }))
                       .toStdString(),
                   c.fiche);
        EXPECT_EQ (f.index, 1) << "numbered once, on the first message";
        // A leader built with 1 that has numbered one member holds 2 as its next number.
        EXPECT_EQ (chef.compteur, 2);
        EXPECT_GE (f.vuLe, avant) << "the time of the last message";
        EXPECT_LE (f.vuLe, juce::Time::getMillisecondCounter());
        // One `changement` per message, whatever the message changed.
        EXPECT_EQ (changements, (int) c.messages.size());
    }
}

// Each member sends twice, to show that a second message does not renumber it. Counting up from
// the first number given, 0 is skipped: a start of 0 gives 1, 2, 3, and a start of -1 gives -1,
// then 1, 2.
TEST_F (Reseau, TheLeaderNeverHandsOutNumberZero)
{
    // First number given to the leader, then the numbers of three members, each sending twice.
    const std::pair<int, std::vector<int>> cas[] = {
        { 1, { 1, 2, 3 } },
        { 0, { 1, 2, 3 } },
        { 5, { 5, 6, 7 } },
        { -1, { -1, 1, 2 } },
    };
    for (const auto& [premier, attendus] : cas)
    {
        SCOPED_TRACE (premier);
        Chef chef (premier);
        // These clients are not in `chef.clients`. The leader only records them, and the vector
        // owns them.
        std::vector<std::unique_ptr<Chef::Client>> clients;
        for (int tour = 0; tour < 2; ++tour)
            for (size_t i = 0; i < attendus.size(); ++i)
            {
                if (tour == 0)
                    clients.push_back (std::make_unique<Chef::Client> (chef));
                chef.traiterMessage (*clients[i], creerObjet ({ { "type", "mesures" } }));
            }
        std::vector<int> numeros;
        for (const auto& c : clients)
            numeros.push_back (chef.membres[c.get()].index);
        EXPECT_EQ (numeros, attendus);
    }
}

// The second `retirerClient` finds no record. It must fire nothing, and it must not queue a second
// deletion of the same client.
TEST_F (Reseau, ALossNoticedTwiceRetiresTheMemberOnce)
{
    // The round may find a client's reading ended and its loss notice come after.
    Chef chef (1);
    int changements = 0;
    chef.changement = [&] { ++changements; };
    chef.clients.push_back (std::make_unique<Chef::Client> (chef));
    auto& client = *chef.clients.front();
    chef.traiterMessage (client, creerObjet ({ { "type", "mesures" } }));
    chef.retirerClient (client);
    chef.retirerClient (client);
    EXPECT_EQ (changements, 2) << "one for the message, one for the loss";
    EXPECT_TRUE (chef.membres.empty());
    pomper (50);
    EXPECT_TRUE (chef.clients.empty());
}

/** A leader's client that counts its deletions. */
struct ClientCompte : Chef::Client
{
    ClientCompte (Chef& proprietaire, int& compte)
        : Chef::Client (proprietaire),
          detruits (compte)
    {
    }
    ~ClientCompte() override { ++detruits; }
    int& detruits;
};

TEST_F (Reseau, ADeferredDeletionThatFindsItsLeaderGoneDoesNothing)
{
    // The leader's end first marks it gone: a deletion queued before leaves the client alone.
    {
        // Declared before `chef`, so the counter is still alive when the leader's destruction
        // deletes the client at the end of this block.
        int detruits = 0;
        Chef chef (5);
        chef.clients.push_back (std::make_unique<ClientCompte> (chef, detruits));
        // Queues the deferred deletion. Resetting `vivant` then marks the leader as gone before
        // that deletion runs.
        chef.retirerClient (*chef.clients.front());
        chef.vivant.reset();
        pomper (50);
        // The queued deletion saw the leader as gone and left the client in place: still listed,
        // never destroyed.
        EXPECT_EQ (chef.clients.size(), 1u);
        EXPECT_EQ (detruits, 0);
    }

    // Once the leader is really gone, its own end deleted the client, once; the queued deletion
    // touches nothing (the sanitiser builds see any use of the dead leader).
    int detruits = 0;
    {
        auto chef = std::make_unique<Chef> (5);
        chef->clients.push_back (std::make_unique<ClientCompte> (*chef, detruits));
        // The leader is destroyed at the end of this block with a deletion still queued. Its own
        // destruction deletes the client once, and the pumped deletion afterwards must not count a
        // second time.
        chef->retirerClient (*chef->clients.front());
    }
    EXPECT_EQ (detruits, 1);
    pomper (50);
    EXPECT_EQ (detruits, 1);
}

// Two members connect one after the other. Their numbers must be 1 and 2 in some order, since
// `membres` is not kept in connection order, which is why they are sorted.
TEST_F (Reseau, TwoMembersGetConsecutiveNumbers)
{
    ChefEspion chef (base);
    auto premier = nouveauMembre();
    premier->startThread();
    ASSERT_TRUE (attendre ([&] { return chef.nombre ("bonjour") == 1; }));
    auto second = nouveauMembre();
    second->startThread();
    ASSERT_TRUE (attendre ([&] { return chef.nombre ("bonjour") == 2; }));

    std::vector<int> numeros;
    for (const auto& [client, fiche] : chef.membres)
        numeros.push_back (fiche.index);
    std::sort (numeros.begin(), numeros.end());
    EXPECT_EQ (numeros, (std::vector<int> { 1, 2 }));
    // The latest bonjour is compared with the first message the leader received. Two members
    // started from the same code must not share an id.
    EXPECT_NE (chef.dernier ("bonjour")["id"].toString(), chef.recus.front().message["id"].toString());

    // Destroying one member must lead the leader to drop its record.
    second.reset();
    ASSERT_TRUE (attendre ([&] { return chef.membres.size() == 1; }));
}

// No leader is started here. Whatever point the member has reached in its attempts after 50, 400
// or 1500 ms, destroying it must return within 400 ms.
TEST_F (Reseau, DestroyingAMemberEndsPromptly)
{
    for (const int attente : { 50, 400, 1500 })
    {
        auto membre = nouveauMembre();
        membre->startThread();
        pomper (attente);
        const auto avant = juce::Time::getMillisecondCounterHiRes();
        membre.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - avant, 400.0) << attente;
    }
}

TEST_F (Reseau, HostilePeersNeverStopTheMember)
{
    PairBrut pair (base);
    auto membre = nouveauMembre();
    // A wrong call adds 100 instead of 1. A stray or misrouted call therefore shows up as a large
    // count instead of an off-by-one.
    int regles = 0, autres = 0;
    membre->reglerBrut = [&] (const juce::String& id, float v) { regles += (id == "seuil" && v == -30.0f) ? 1 : 100; };
    membre->autreMessage = [&] (const juce::var& m) {
        autres += m.hasProperty ("type") && m["type"].toString() == "regler" ? 100 : 1;
    };
    membre->startThread();

    // Garbage of every kind, then a well-formed "regler": only that one acts.
    ASSERT_TRUE (pair.accepter());
    pair.trame ("pas du json");
    pair.trame ("[1, 2, 3]");
    pair.trame ("{\"parametre\": \"seuil\", \"brut\": 5}");
    // Deep nesting within the length limit reaches the screening, and is handed on as void.
    pair.trame (std::string (60000, '['));
    pair.trame ("['\"', " + std::string (60000, '['));
    pair.trame ("[-\", " + std::string (60000, '['));
    pair.trame (std::string (LecteurTrames::longueurMax + 1, '[')); // never handed on
    pair.trame ("");
    pair.trame ("{\"type\": \"regler\", \"parametre\": \"seuil\", \"brut\": -30}");
    ASSERT_TRUE (attendre ([&] { return regles > 0; }));
    EXPECT_EQ (regles, 1);
    // Only the last, well-formed regler reached `reglerBrut`. The link stays up through all of the
    // garbage.
    EXPECT_EQ (autres, 6);
    EXPECT_TRUE (membre->relie.load());

    // A wrong magic ends the reading without a loss notice: the member starts over.
    pair.trame ("{\"type\": \"regler\", \"parametre\": \"seuil\", \"brut\": -30}", 0x12345678);
    ASSERT_TRUE (pair.accepter (15000));
    EXPECT_EQ (regles, 1);

    // A header cut short, then the peer goes away.
    pair.octets ("VIR", 3);
    pair.connexion->close();
    ASSERT_TRUE (pair.accepter (15000));

    // A peer that never reads: sends give up within a bounded time and the member reconnects.
    // The peer's accept can return before the member counts itself connected: wait for that.
    ASSERT_TRUE (attendre ([&] { return membre->relie.load(); }));
    const juce::String gros (std::string (60000, 'x'));
    double pire = 0.0;
    for (int i = 0; i < 200 && membre->relie.load(); ++i)
    {
        const auto avant = juce::Time::getMillisecondCounterHiRes();
        membre->envoyer (creerObjet ({ { "type", "mesures" }, { "bourrage", gros } }));
        pire = std::max (pire, juce::Time::getMillisecondCounterHiRes() - avant);
    }
    EXPECT_FALSE (membre->relie.load());
    EXPECT_LT (pire, 500.0);
    ASSERT_TRUE (pair.accepter (15000));

    // A peer that has closed: the first send draws its reset, the next would raise SIGPIPE,
    // which must not end the process.
    pair.connexion->close();
    // The 30 ms pause between sends gives the peer's reset time to arrive, so the later sends hit
    // a closed connection.
    for (int i = 0; i < 5; ++i)
    {
        juce::Thread::sleep (30);
        membre->envoyer (creerObjet ({ { "type", "mesures" }, { "entree", -20.0 } }));
    }
    ASSERT_TRUE (pair.accepter (15000));
    EXPECT_EQ (regles, 1);
}

namespace
{
/** The process's peak resident memory so far, in kB (VmHWM). */
long memoireCrete()
{
    // Takes the number after the field name. `getLargeIntValue` reads the leading digits and
    // ignores the trailing "kB". If the file cannot be read the result is 0.
    const auto etat = juce::File ("/proc/self/status").loadFileAsString();
    return etat.fromFirstOccurrenceOf ("VmHWM:", false, false).trim().getLargeIntValue();
}

// Builds a regler for "seuil", padded with trailing spaces up to `longueur`. JSON allows trailing
// whitespace, so a padded frame still parses as the same message. `std::to_string` writes six
// decimals, so -30.0f gives `"brut": -30.000000`.
std::string reglerSeuil (float valeur, size_t longueur = 0)
{
    auto texte = "{\"type\": \"regler\", \"parametre\": \"seuil\", \"brut\": " + std::to_string (valeur) + "}";
    texte.resize (std::max (texte.size(), longueur), ' ');
    return texte;
}
} // namespace

// Each frame here is either larger than the reader allows or cut short by a close. The member must
// deliver none of them and must not allocate the declared lengths: the peak memory may grow by
// less than 64 MiB, even with 2 GiB and 4 GiB declared.
TEST_F (Reseau, OversizedOrCutFramesAreDroppedWithoutAllocatingTheirLength)
{
    PairBrut pair (base);
    auto membre = nouveauMembre();
    std::atomic<int> appels { 0 };
    std::atomic<float> seuil { 0.0f };
    membre->reglerBrut = [&] (const juce::String&, float v) {
        ++appels;
        seuil = v;
    };
    membre->autreMessage = [&] (const juce::var&) { ++appels; };
    membre->startThread();
    ASSERT_TRUE (pair.accepter());

    // Writes a header only, with the declared length and no payload.
    const auto entete = [&] (juce::uint32 longueur) {
        juce::MemoryOutputStream o;
        o.writeInt ((int) magie);
        o.writeInt ((int) longueur);
        pair.octets (o.getData(), (int) o.getDataSize());
    };
    const auto avant = memoireCrete();

    struct Cas
    {
        const char* nom;
        juce::uint32 longueur;
        std::string charge;
    };
    const auto plusQueLaLimite = reglerSeuil (-31.0f, LecteurTrames::longueurMax + 1);
    // 0xffffffff is written as the int -1, so the four length bytes are all ones.
    const Cas cas[] = {
        { "2 GiB declared, then a close", 0x7fffffffu, std::string (4096, 'x') },
        { "4 GiB declared", 0xffffffffu, "" },
        { "one byte over the limit", LecteurTrames::longueurMax + 1, plusQueLaLimite },
        { "cut short by the close", 1000, reglerSeuil (-33.0f) },
    };
    for (const auto& c : cas)
    {
        entete (c.longueur);
        if (! c.charge.empty())
            pair.octets (c.charge.data(), (int) c.charge.size());
        // The close after each case makes the member start over, and `accepter` waits for that new
        // connection.
        pair.connexion->close();
        ASSERT_TRUE (pair.accepter (15000)) << c.nom; // dropped, and the member started over
    }
    pomper (300);
    EXPECT_EQ (appels.load(), 0) << "nothing was delivered";
    EXPECT_LT (memoireCrete() - avant, 64 * 1024) << "kB more at the peak";

    // A frame of exactly the limit still reads.
    const auto auPlus = reglerSeuil (-30.0f, LecteurTrames::longueurMax);
    pair.trame (auPlus);
    ASSERT_TRUE (attendre ([&] { return appels.load() == 1; }));
    EXPECT_EQ (seuil.load(), -30.0f);
    EXPECT_TRUE (membre->relie.load());

    // A frame over the limit is dropped alone: the connection stays and the next one reads.
    pair.trame (plusQueLaLimite);
    pair.trame (reglerSeuil (-29.0f));
    ASSERT_TRUE (attendre ([&] { return appels.load() == 2; }));
    EXPECT_EQ (seuil.load(), -29.0f);
    EXPECT_TRUE (membre->relie.load());
    EXPECT_FALSE (pair.accepter (500)) << "the member did not start over";
}

// Drives a `LecteurTrames` directly over a local socket pair. The callback keeps each frame's
// token, and while tokens are held the reader must stop after `attenteMax` frames.
TEST_F (Reseau, ReadingPausesWhileFramesAreHeld)
{
    juce::StreamingSocket ecoute;
    ASSERT_TRUE (ecoute.createListener (base, adresse));
    juce::StreamingSocket client;
    ASSERT_TRUE (client.connect (adresse, base, 1000));
    std::unique_ptr<juce::StreamingSocket> serveur (ecoute.waitForNextConnection());
    ASSERT_NE (serveur, nullptr);

    std::mutex verrouTenus;
    std::vector<std::shared_ptr<const LecteurTrames::Jeton>> tenus;
    std::atomic<int> recues { 0 };
    size_t plusTenus = 0;
    LecteurTrames lecteur (
        client, magie,
        [&] (juce::MemoryBlock&&, std::shared_ptr<const LecteurTrames::Jeton> jeton) {
            const std::lock_guard<std::mutex> g (verrouTenus);
            tenus.push_back (std::move (jeton));
            plusTenus = std::max (plusTenus, tenus.size());
            ++recues;
        },
        [] (LecteurTrames::Fin) {});
    lecteur.startThread();

    // Five times the limit is written at once, so plenty of data is waiting when the reader stops.
    constexpr int total = 5 * LecteurTrames::attenteMax;
    for (int i = 0; i < total; ++i)
    {
        const auto charge = reglerSeuil ((float) i);
        juce::MemoryOutputStream o;
        o.writeInt ((int) magie);
        o.writeInt ((int) charge.size());
        o.write (charge.data(), charge.size());
        ASSERT_EQ (serveur->write (o.getData(), (int) o.getDataSize()), (int) o.getDataSize());
    }

    // The extra 300 ms shows that the reader really stopped at the limit and did not merely fall
    // behind.
    ASSERT_TRUE (attendre ([&] { return recues.load() == LecteurTrames::attenteMax; }));
    pomper (300);
    EXPECT_EQ (recues.load(), LecteurTrames::attenteMax) << "read on while every frame was held";

    // Releasing them lets the reading go on, a bounded batch at a time.
    ASSERT_TRUE (attendre ([&] {
        const std::lock_guard<std::mutex> g (verrouTenus);
        tenus.clear();
        return recues.load() == total;
    }));
    EXPECT_EQ (plusTenus, (size_t) LecteurTrames::attenteMax);
    serveur->close();
}

// A peer floods frames that are slow to parse. The gap between frames written and frames handled
// must stay bounded, and a regler sent after the flood must still act.
TEST_F (Reseau, AFloodIsHeldBackAndAReglerAfterItActs)
{
    PairBrut pair (base);
    auto membre = nouveauMembre();
    std::atomic<int> recues { 0 };
    std::atomic<float> seuil { 0.0f };
    membre->autreMessage = [&] (const juce::var& m) {
        if (m["type"].toString() == "bourrage")
            ++recues;
    };
    membre->reglerBrut = [&] (const juce::String&, float v) { seuil = v; };
    membre->startThread();
    ASSERT_TRUE (pair.accepter());

    // Frames that take the parser far longer than the socket takes to carry them.
    std::string charge = "{\"type\": \"bourrage\", \"t\": [";
    // 70 inner arrays of 250 zeros give a payload of 52,667 bytes, or 52,675 with the header.
    for (int i = 0; i < 70; ++i)
    {
        charge += i == 0 ? "[0" : ", [0";
        for (int j = 1; j < 250; ++j)
            charge += ", 0";
        charge += "]";
    }
    charge += "]}";
    ASSERT_LT (charge.size(), 60000u);
    juce::MemoryOutputStream trame;
    trame.writeInt ((int) magie);
    trame.writeInt ((int) charge.size());
    trame.write (charge.data(), charge.size());

    // Written but not yet handled: the two sockets' buffers (64 KiB each, doubled by the
    // kernel) and the few frames the member holds, far below this; a queue without bound
    // passes it within a fraction of a second.
    constexpr juce::int64 ecartMax = 16 << 20;
    std::atomic<juce::int64> ecrites { 0 }, pireEcart { 0 };
    std::atomic<bool> finie { false };
    // Writes for 3 s, stopping early if a write fails or the gap passes the bound, then sends the
    // regler. The member's callback raises `recues` as it handles frames, so the gap can be
    // computed after each write.
    std::thread inondation ([&] {
        const auto fin = juce::Time::getMillisecondCounterHiRes() + 3000.0;
        while (juce::Time::getMillisecondCounterHiRes() < fin)
        {
            if (pair.connexion->write (trame.getData(), (int) trame.getDataSize()) != (int) trame.getDataSize())
                break;
            const auto ecart = (++ecrites - recues.load()) * (juce::int64) trame.getDataSize();
            pireEcart = std::max (pireEcart.load(), ecart);
            if (ecart > ecartMax)
                break;
        }
        pair.trame (reglerSeuil (-27.0f));
        finie = true;
    });
    const bool floodEnded = attendre ([&] { return finie.load(); }, 60000);
    const bool regle = floodEnded && attendre ([&] { return seuil.load() == -27.0f; }, 20000);
    // If the flood never ended, the writer may be blocked in `write`. Closing the connection makes
    // that write fail so that `join` returns.
    if (! floodEnded)
        pair.connexion->close();
    inondation.join();

    EXPECT_LE (pireEcart.load(), ecartMax) << "bytes written and not handled";
    EXPECT_GT (ecrites.load(), 100) << "the flood ran";
    EXPECT_TRUE (regle) << "the regler after the flood";
    EXPECT_TRUE (membre->relie.load());
}

namespace
{
/** The dearest frames the screening lets through, numbered: at the limits of depth and width
    (about 16,000 arrays), or many empty arrays in a shallow tree. */
std::string trameChere (bool profonde, int numero)
{
    // Builds the costliest payload the screening still accepts. Deep: each level holds
    // `membresMaxMessage - 2` empty arrays plus the previous level, which makes `membresMaxMessage
    // - 1` members, and the arrays nest `profondeurMaxMessage - 1` deep. Wide: 25 arrays of
    // `membresMaxMessage - 1` empty arrays each. `n` numbers the frame so that the order of
    // delivery can be checked.
    std::string tableau;
    if (profonde)
    {
        tableau = "[]";
        for (int niveau = 1; niveau < profondeurMaxMessage - 1; ++niveau)
        {
            std::string n = "[";
            for (int i = 1; i < membresMaxMessage - 1; ++i)
                n += "[], ";
            tableau = n + tableau + "]";
        }
    }
    else
    {
        tableau = "[";
        for (int i = 0; i < 25; ++i)
        {
            tableau += i == 0 ? "[[]" : ", [[]";
            for (int j = 1; j < membresMaxMessage - 1; ++j)
                tableau += ", []";
            tableau += "]";
        }
        tableau += "]";
    }
    return "{\"type\": \"bourrage\", \"n\": " + std::to_string (numero) + ", \"t\": " + tableau + "}";
}

/** A heartbeat in the message loop: a 10 ms timer, and the loop's own turns (the returns from
    JUCE's dispatch, where a host's loop gets its turn), each with the longest wait seen. */
struct Battement : juce::Timer
{
    // A 10 ms timer. The longest gap between its callbacks shows how long the message loop was
    // kept from timers.
    Battement() { startTimer (10); }
    ~Battement() override { stopTimer(); }
    void timerCallback() override { noter (dernierRappel, pireRappelMs); }

    /** Turns the loop until the predicate holds; false when `ms` milliseconds pass first. */
    template<typename Predicat>
    bool tournerJusqua (Predicat predicat, int ms)
    {
        const auto fin = juce::Time::getMillisecondCounterHiRes() + ms;
        // Reset here so that time spent before this call does not count as a long turn.
        dernierTour = juce::Time::getMillisecondCounterHiRes();
        while (! predicat())
        {
            if (juce::Time::getMillisecondCounterHiRes() > fin)
                return false;
            // Turns the loop 1 ms at a time. The longest gap between returns is the longest that a
            // host's own loop would have waited for its turn.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            noter (dernierTour, pireTourMs);
        }
        return true;
    }

    // Records the time since `dernier` when it beats the worst seen so far, then moves `dernier`
    // to now.
    static void noter (double& dernier, double& pire)
    {
        const auto maintenant = juce::Time::getMillisecondCounterHiRes();
        pire = std::max (pire, maintenant - dernier);
        dernier = maintenant;
    }

    double dernierRappel = juce::Time::getMillisecondCounterHiRes(), pireRappelMs = 0.0;
    double dernierTour = 0.0, pireTourMs = 0.0;
};
} // namespace

// All 40 calls are queued from another thread before the loop first runs. The predicate, run
// between turns, counts how many calls each turn ran.
TEST_F (Reseau, DeliveriesKeepTheirOrderAFewPerTurnOfTheLoop)
{
    // Calls of 1 ms each, handed over from another thread: a batch stops at its time budget.
    Livraison livraison;
    std::vector<int> ordre;
    int cetteFois = 0, pireTour = 0, tours = 0;
    std::thread remise ([&] {
        for (int i = 0; i < 40; ++i)
            livraison.ajouter ([&, i] {
                juce::Thread::sleep (1);
                ordre.push_back (i);
                ++cetteFois;
            });
    });
    remise.join();

    Battement battement;
    ASSERT_TRUE (battement.tournerJusqua (
        [&] {
            pireTour = std::max (pireTour, cetteFois);
            tours += cetteFois > 0 ? 1 : 0;
            cetteFois = 0;
            return ordre.size() == 40;
        },
        5000));
    std::vector<int> attendu (40);
    std::iota (attendu.begin(), attendu.end(), 0);
    EXPECT_EQ (ordre, attendu);
    // A batch stops once its time budget is spent. The call running when the budget runs out still
    // finishes, which gives at most `budgetMs + 1` calls of 1 ms per turn.
    EXPECT_LE (pireTour, (int) Livraison::budgetMs + 1) << "calls in one turn of the loop";
    // At most `budgetMs + 1` calls per turn means at least 40 / (`budgetMs + 1`) turns that ran
    // calls. With a budget of 4 ms that would be at least 8.
    EXPECT_GE (tours, 40 / ((int) Livraison::budgetMs + 1));

    // Calls still waiting when it goes are dropped, with what they hold.
    auto tenu = std::make_shared<int> (0);
    {
        Livraison autre;
        for (int i = 0; i < 3; ++i)
            autre.ajouter ([tenu] { ++*tenu; });
        // Three queued copies plus `tenu` itself make a count of 4.
        EXPECT_EQ (tenu.use_count(), 4);
    }
    pomper (50);
    // The calls never ran, and destroying the queue released the copies they held, leaving only
    // `tenu`'s own reference.
    EXPECT_EQ (*tenu, 0);
    EXPECT_EQ (tenu.use_count(), 1);
}

// The heaviest frames the screening accepts flood in for 2.5 s. Neither the timer nor a turn of
// the loop may wait 100 ms or more, every frame must be handled in order, and the regler sent
// afterwards must act.
TEST_F (Reseau, AFloodOfTheDearestFramesLeavesTheMessageLoopItsTurns)
{
    for (const bool profonde : { true, false })
    {
        SCOPED_TRACE (profonde ? "deep frames" : "wide frames");
        PairBrut pair (base);
        auto membre = nouveauMembre();
        int recues = 0, horsOrdre = 0;
        float seuil = 0.0f;
        membre->autreMessage = [&] (const juce::var& m) {
            if (m["type"].toString() == "bourrage" && m["t"].isArray())
                horsOrdre += (int) m["n"] == recues++ ? 0 : 1;
        };
        membre->reglerBrut = [&] (const juce::String&, float v) { seuil = v; };
        membre->startThread();
        ASSERT_TRUE (pair.accepter());
        ASSERT_TRUE (attendre ([&] { return membre->relie.load(); }));

        const auto echantillon = trameChere (profonde, 0);
        // The sample must parse to something other than void. If the screening rejected these
        // frames, the flood would measure nothing.
        ASSERT_FALSE (lireMessage (juce::MemoryBlock (echantillon.data(), echantillon.size())).isVoid());

        std::atomic<int> ecrites { 0 };
        std::atomic<bool> finie { false };
        std::thread inondation ([&] {
            const auto fin = juce::Time::getMillisecondCounterHiRes() + 2500.0;
            while (juce::Time::getMillisecondCounterHiRes() < fin)
            {
                const auto charge = trameChere (profonde, ecrites.load());
                juce::MemoryOutputStream trame;
                trame.writeInt ((int) magie);
                trame.writeInt ((int) charge.size());
                trame.write (charge.data(), charge.size());
                if (pair.connexion->write (trame.getData(), (int) trame.getDataSize()) != (int) trame.getDataSize())
                    break;
                ++ecrites;
            }
            pair.trame (reglerSeuil (-27.0f));
            finie = true;
        });

        Battement battement;
        const bool regle = battement.tournerJusqua ([&] { return finie.load() && seuil == -27.0f; }, 30000);
        // Closing on failure ends a write that may be blocked, so `join` returns.
        if (! regle)
            pair.connexion->close();
        inondation.join();

        EXPECT_LT (battement.pireRappelMs, 100.0) << "the longest the timer waited, in ms";
        EXPECT_LT (battement.pireTourMs, 100.0) << "the longest turn of the loop, in ms";
        EXPECT_TRUE (regle) << "the regler after the flood";
        EXPECT_GT (ecrites.load(), 10) << "the flood ran";
        // Every frame written must have been handled, and `horsOrdre` counts frames whose `n` did
        // not match their place in the order received.
        EXPECT_EQ (recues, ecrites.load()) << "every frame handled";
        EXPECT_EQ (horsOrdre, 0);
    }
}

namespace
{
int descripteursOuverts()
{
    // Counts the entries of /proc/self/fd, which is the process's open descriptors on Linux.
    return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories);
}

/** Reads one frame off a socket; void when none came whole. */
juce::var lireTrame (juce::StreamingSocket& s)
{
    // Reads the length from the last four header bytes and ignores the magic. Both reads block
    // until complete, and a short read at either step gives void.
    char entete[8];
    if (s.read (entete, 8, true) != 8)
        return {};
    juce::MemoryBlock charge (juce::ByteOrder::littleEndianInt (entete + 4));
    if (s.read (charge.getData(), (int) charge.getSize(), true) != (int) charge.getSize())
        return {};
    return lireMessage (charge);
}
} // namespace

// 300 peers connect and end the leader's reading without a loss notice. The leader must still let
// go of all of them, keeping only the client of the member that stayed.
TEST_F (Reseau, TheLeaderLetsGoOfPeersWhoseReadingEnded)
{
    ChefEspion chef (base);
    auto membre = nouveauMembre(); // connected all along, and silent after its bonjour
    membre->startThread();
    ASSERT_TRUE (attendre ([&] { return chef.nombre ("bonjour") == 1; }));
    const auto avant = descripteursOuverts();

    // Peers that end JUCE's reader without a loss notice, then close.
    const auto magieFausse = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x12345678);
    const std::pair<const char*, std::string> cas[] = {
        { "half a header", std::string ("VIRB", 4) },
        { "a wrong magic", std::string (reinterpret_cast<const char*> (&magieFausse), 4) + std::string (4, '\1') },
        { "nothing at all", "" },
    };
    constexpr int parCas = 100;
    for (const auto& [nom, octets] : cas)
        for (int i = 0; i < parCas; ++i)
        {
            juce::StreamingSocket pair;
            ASSERT_TRUE (pair.connect (adresse, base, 1000)) << nom;
            if (! octets.empty())
            {
                ASSERT_EQ (pair.write (octets.data(), (int) octets.size()), (int) octets.size()) << nom;
            }
            pair.close();
            // Pumping every 20 peers lets the leader's message-thread work run during the burst.
            if (i % 20 == 0)
                pomper (5);
        }

    const bool relaches = attendre ([&] {
        const std::lock_guard<std::mutex> g (chef.verrou);
        return chef.clients.size() == 1;
    });
    // gtest evaluates the streamed message only when the expectation fails.
    EXPECT_TRUE (relaches) << chef.clients.size() << " clients held after " << 3 * parCas << " dead peers";
    // After the wait, no more than 5 descriptors beyond the count taken before the burst.
    EXPECT_LE (descripteursOuverts(), avant + 5);

    // The member that stayed keeps its record, and a newcomer is greeted.
    EXPECT_EQ (chef.membres.size(), 1u);
    EXPECT_TRUE (membre->relie.load());
    juce::StreamingSocket nouveau;
    ASSERT_TRUE (nouveau.connect (adresse, base, 1000));
    // The leader speaks first: a newcomer's first frame must be a bienvenue.
    ASSERT_TRUE (attendre ([&] { return nouveau.waitUntilReady (true, 0) > 0; }));
    EXPECT_EQ (lireTrame (nouveau)["type"].toString(), "bienvenue");
}

namespace
{
/** A line of /proc/self/status in kB: VmRSS, resident now, or VmHWM, its peak. */
long memoireKb (const char* champ)
{
    const auto etat = juce::File ("/proc/self/status").loadFileAsString();
    return etat.fromFirstOccurrenceOf (champ, false, false).trim().getLargeIntValue();
}

/** Brings the peak of resident memory down to what is resident now. */
void remettreCrete()
{
    // Writing to clear_refs resets the peak (VmHWM) to the current resident size. If the file
    // cannot be opened the peak stays higher, which only raises the baseline taken below.
    if (auto* f = std::fopen ("/proc/self/clear_refs", "w"))
    {
        std::fputs ("5", f);
        std::fclose (f);
    }
}

// The declared length is passed separately from the payload, so a header can claim more than is
// ever sent.
void ecrireTrame (juce::StreamingSocket& s, juce::uint32 longueur, const std::string& charge)
{
    juce::MemoryOutputStream o;
    o.writeInt ((int) magie);
    o.writeInt ((int) longueur);
    o.write (charge.data(), charge.size());
    s.write (o.getData(), (int) o.getDataSize());
}
} // namespace

// Each case has peers declare large or cut frames and then close. The leader must not allocate the
// declared size, must deliver nothing, must keep no record, and must still greet and read the next
// peer.
TEST_F (Reseau, TheLeaderNeitherHoldsWhatAFrameDeclaresNorDeliversACutOne)
{
    ChefEspion chef (base);
    const std::string piste = "{\"type\": \"piste\", \"piste\": \"Coupee\"}";
    struct Cas
    {
        const char* nom;
        int pairs;
        juce::uint32 longueur; // declared by each peer's header, then the peer closes
        std::string charge;    // what of it is sent
    };
    // Four peers at 512 MiB each declare 2 GiB in total. In the last case the payload is a
    // complete, valid message, but its frame claims one byte more, so it must still not be
    // delivered.
    const Cas cas[] = {
        { "1 GiB declared", 1, 1u << 30, "" },
        { "four peers declaring 512 MiB each", 4, 1u << 29, "" },
        { "1 GiB declared, 100 kB of it sent", 1, 1u << 30, std::string (100000, ' ') },
        { "a whole message, its frame cut short", 1, 1000, piste },
        { "a frame one byte short", 1, (juce::uint32) piste.size() + 1, piste },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        remettreCrete();
        // The baseline is the larger of peak and current, so that a peak that failed to reset
        // cannot make the growth look negative.
        const auto avant = std::max (memoireKb ("VmHWM:"), memoireKb ("VmRSS:"));

        std::vector<std::unique_ptr<juce::StreamingSocket>> pairs;
        for (int i = 0; i < c.pairs; ++i)
        {
            pairs.push_back (std::make_unique<juce::StreamingSocket>());
            ASSERT_TRUE (pairs.back()->connect (adresse, base, 1000));
            ecrireTrame (*pairs.back(), c.longueur, c.charge);
        }
        // Waiting until the leader holds every peer, then pumping 200 ms, gives it time to start
        // reading each header before the peers close.
        ASSERT_TRUE (attendre ([&] {
            const std::lock_guard<std::mutex> g (chef.verrou);
            return chef.clients.size() == pairs.size();
        }));
        pomper (200);
        for (auto& p : pairs)
            p->close();
        const bool relaches = attendre ([&] {
            const std::lock_guard<std::mutex> g (chef.verrou);
            return chef.clients.empty();
        });
        EXPECT_TRUE (relaches);
        pomper (100);

        EXPECT_LT (memoireKb ("VmHWM:") - avant, 32 * 1024) << "kB more at the peak";
        // `recus.front()` is only reached when the list is not empty, because the stream runs only
        // on failure.
        EXPECT_TRUE (chef.recus.empty()) << chef.recus.size() << " delivered, the first "
                                         << ecrireJson (chef.recus.front().message);
        EXPECT_TRUE (chef.membres.empty());
        chef.recus.clear();

        // A peer that comes next is greeted, and its bonjour read.
        juce::StreamingSocket nouveau;
        ASSERT_TRUE (nouveau.connect (adresse, base, 1000));
        ASSERT_TRUE (attendre ([&] { return nouveau.waitUntilReady (true, 0) > 0; }));
        EXPECT_EQ (lireTrame (nouveau)["type"].toString(), "bienvenue");
        const std::string bonjour = "{\"type\": \"bonjour\", \"id\": \"n\", \"piste\": \"Kick\"}";
        ecrireTrame (nouveau, (juce::uint32) bonjour.size(), bonjour);
        ASSERT_TRUE (attendre ([&] { return chef.nombre ("bonjour") == 1; }));
        ASSERT_EQ (chef.membres.size(), 1u);
        EXPECT_EQ (chef.membres.begin()->second.piste, "Kick");
        nouveau.close();
        // Closing the newcomer must remove its client and its record, leaving the leader empty for
        // the next case.
        ASSERT_TRUE (attendre ([&] {
            const std::lock_guard<std::mutex> g (chef.verrou);
            return chef.clients.empty() && chef.membres.empty();
        }));
        chef.recus.clear();
    }
}

TEST_F (Reseau, LeaderStandIn)
{
    // `createTempFile` only picks a path that is not in use. The path is then made into a
    // directory.
    const auto dossier = juce::File::createTempFile ("leader");
    dossier.createDirectory();
    const auto sortie = dossier.getChildFile ("sortie.txt"), erreurs = dossier.getChildFile ("erreurs.txt");
    // Runs the leader program given by `DORMELLA_CHEF` on `base + 4`. Its output and errors go to
    // files, and its commands are written to its stdin through `popen`.
    const auto commande = juce::String (DORMELLA_CHEF) + " --port " + juce::String (base + 4) + " > "
                          + sortie.getFullPathName().quoted() + " 2> " + erreurs.getFullPathName().quoted();
    FILE* entree = popen (commande.toRawUTF8(), "w");
    ASSERT_NE (entree, nullptr);
    const auto ecrire = [entree] (const char* ligne) {
        std::fputs (ligne, entree);
        std::fflush (entree);
    };

    auto membre = nouveauMembre();
    std::atomic<float> regle { 0.0f };
    std::atomic<int> ecoutes { 0 };
    membre->reglerBrut = [&] (const juce::String& id, float v) {
        if (id == "seuil")
            regle = v;
    };
    membre->autreMessage = [&] (const juce::var& m) {
        if (m["type"].toString() == "ecoute-chef" && (int) m["n"] == 7)
            ++ecoutes;
    };
    membre->startThread();
    // The program prints each message it receives on one line, prefixed with the sender's number,
    // here 1.
    ASSERT_TRUE (attendre ([&] { return sortie.loadFileAsString().contains ("1 {\"type\": \"bonjour\""); }, 8000));

    // Garbage, then a regler whose value is not a number: each must print one error line and
    // change nothing. The valid regler must set -32, and the ecoute command must reach the member
    // as an ecoute-chef with n equal to 7.
    ecrire ("n'importe quoi\n");
    ecrire ("regler 1 seuil brut pas-un-nombre\n");
    ecrire ("regler 1 seuil brut -32\n");
    ecrire ("ecoute 1 7 voix\n");
    ASSERT_TRUE (attendre ([&] { return regle.load() == -32.0f && ecoutes.load() == 1; }));
    membre->changerPiste ("Kick In");
    ASSERT_TRUE (attendre (
        [&] { return sortie.loadFileAsString().contains ("1 {\"type\": \"piste\", \"piste\": \"Kick In\"}"); }));

    ecrire ("quitter\n");
    // "quitter" must end the program with exit status 0, which `pclose` returns.
    EXPECT_EQ (pclose (entree), 0);
    const auto lignes = juce::StringArray::fromLines (erreurs.loadFileAsString().trim());
    EXPECT_EQ (lignes.size(), 3) << erreurs.loadFileAsString(); // listening, then one line per bad command
    EXPECT_TRUE (lignes[1].startsWith ("error: unknown command"));
    EXPECT_TRUE (lignes[2].startsWith ("error: not a number"));
    dossier.deleteRecursively();
}
