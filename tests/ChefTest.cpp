// The leader side over real TCP on 127.0.0.1, against raw peers: its sends to members that stop
// reading, its listening thread's stops and failed accepts, and the cap on its clients.
#include "network/Chef.h"
#include "network/Messages.h"
#include "network/Protocole.h"

#include "support/Attente.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using namespace brivane::reseau;
using essais::attendre;

namespace
{
/** A peer of the leader that reads only when told: the bytes it got, cut into frames. */
class Pair
{
public:
    /** Connects; false when no connection was made. */
    bool connecter (int port) { return socket.connect (adresse, port, 1000); }

    /** Reads what has come, then what comes until the end or until nothing came for `silenceMs`. */
    void lire (int silenceMs)
    {
        char tampon[65536];
        while (! fin && socket.waitUntilReady (true, silenceMs) == 1)
        {
            const int n = socket.read (tampon, (int) sizeof (tampon), false);
            if (n <= 0)
                fin = true; // closed or reset by the leader
            else
                octets.append (tampon, (size_t) n);
        }
    }

    /** Reads, turning the message loop, until a first frame came whole. */
    bool accueilli()
    {
        return attendre ([this] {
            lire (0);
            return ! decouper().messages.empty();
        });
    }

    void envoyer (const juce::var& message)
    {
        const auto charge = ecrireMessage (message);
        juce::MemoryOutputStream trame;
        trame.writeInt ((int) magie);
        trame.writeInt ((int) charge.getSize());
        trame << charge;
        ASSERT_EQ (socket.write (trame.getData(), (int) trame.getDataSize()), (int) trame.getDataSize());
    }

    struct Decoupe
    {
        std::vector<juce::var> messages; // the whole frames, in order
        size_t reste = 0;                // bytes after them: a frame not yet whole, or cut short
        bool magieFausse = false;        // the bytes after them do not start a frame
    };

    Decoupe decouper() const
    {
        Decoupe d;
        size_t i = 0;
        while (octets.size() - i >= 8)
        {
            const auto* entete = octets.data() + i;
            const auto longueur = juce::ByteOrder::littleEndianInt (entete + 4);
            if (juce::ByteOrder::littleEndianInt (entete) != magie)
            {
                d.magieFausse = true;
                break;
            }
            if (octets.size() - i - 8 < longueur)
                break;
            d.messages.push_back (lireMessage (juce::MemoryBlock (entete + 8, longueur)));
            i += 8 + longueur;
        }
        d.reste = octets.size() - i;
        return d;
    }

    juce::StreamingSocket socket;
    std::string octets;
    bool fin = false;
};

class Chefs : public ::testing::Test
{
protected:
    static size_t nombreClients (Chef& chef)
    {
        const std::lock_guard<std::mutex> g (chef.verrou);
        return chef.clients.size();
    }

    /** Listens on `base`, connects the peer and waits for its welcome; the client made for it,
        null when any step failed. */
    Chef::Client* accueillir (Chef& chef, Pair& pair) const
    {
        if (! chef.beginWaitingForSocket (base, adresse) || ! pair.connecter (base) || ! pair.accueilli())
            return nullptr;
        const std::lock_guard<std::mutex> g (chef.verrou);
        return chef.clients.size() == 1 ? chef.clients.front().get() : nullptr;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const int base = portDeBase();
};

juce::var bourrage (int n, int octets)
{
    return creerObjet (
        { { "type", "bourrage" }, { "n", n }, { "t", juce::String (std::string ((size_t) octets, 'x')) } });
}

/** Sends numbered frames to a client that reads nothing until one does not go out; how many did. */
int envoyerJusquaRefus (Chef::Client& client, int octets)
{
    int faits = 0;
    while (faits < 10000 && client.envoyer (bourrage (faits, octets)))
        ++faits;
    return faits;
}

Chef::Client* clientNumero (Chef& chef, int numero)
{
    for (const auto& [client, fiche] : chef.membres)
        if (fiche.index == numero)
            return const_cast<Chef::Client*> (client);
    return nullptr;
}

int descripteursOuverts()
{
    return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories);
}

int fils() { return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories); }

double secondesCpu (int qui)
{
    rusage r {};
    getrusage (qui, &r);
    return (double) r.ru_utime.tv_sec + (double) r.ru_stime.tv_sec
           + 1e-6 * (double) (r.ru_utime.tv_usec + r.ru_stime.tv_usec);
}
} // namespace

TEST_F (Chefs, ASendCutShortEndsTheConnectionAndNoFrameFollowsIt)
{
    Chef chef;
    Pair pair;
    auto* client = accueillir (chef, pair);
    ASSERT_NE (client, nullptr);

    // The peer reads nothing: its buffers fill, and a send ends within its bound, most often
    // with part of its frame written.
    constexpr int octets = 50000;
    const int faits = envoyerJusquaRefus (*client, octets);
    ASSERT_LT (faits, 10000);

    // Then the peer reads again, and more frames are sent while it does.
    std::thread lecture ([&] { pair.lire (2000); });
    std::vector<bool> apres;
    for (int i = 0; i < 5; ++i)
    {
        juce::Thread::sleep (50);
        apres.push_back (client->envoyer (bourrage (faits + 1 + i, octets)));
    }
    lecture.join();

    EXPECT_EQ (apres, std::vector<bool> (5, false)) << "sends after the failed one";
    const auto d = pair.decouper();
    EXPECT_FALSE (d.magieFausse) << "a frame followed one cut short";
    ASSERT_EQ ((int) d.messages.size(), faits + 1) << "the frames read whole: the bienvenue, then one per send made";
    for (int n = 0; n < faits; ++n)
        ASSERT_EQ ((int) d.messages[(size_t) n + 1]["n"], n);
    EXPECT_LT (d.reste, (size_t) octets) << "bytes after the last whole frame: the cut one at most";
    EXPECT_TRUE (pair.fin) << "the connection was dropped";
    EXPECT_TRUE (attendre ([&] { return nombreClients (chef) == 0; })) << "the leader let the client go";
}

TEST_F (Chefs, AMemberThatStopsReadingHoldsNoOtherBack)
{
    Chef chef;
    Pair lent;
    ASSERT_NE (accueillir (chef, lent), nullptr);
    lent.envoyer (creerObjet ({ { "type", "bonjour" }, { "id", "lent" } }));
    ASSERT_TRUE (attendre ([&] { return clientNumero (chef, 1) != nullptr; }));
    envoyerJusquaRefus (*clientNumero (chef, 1), 50000);

    // Requests for member 1 come in as the stand-in's commands do, one message-thread call each;
    // then a newcomer connects, whose welcome waits behind them.
    constexpr int requetes = 60;
    int sansMembre = 0, faites = 0, refusees = 0;
    for (int i = 0; i < requetes; ++i)
        juce::MessageManager::callAsync ([&, i] {
            if (auto* c = clientNumero (chef, 1))
                ++(c->envoyer (bourrage (i, 50000)) ? faites : refusees);
            else
                ++sansMembre;
        });
    const auto avant = juce::Time::getMillisecondCounterHiRes();
    Pair nouveau;
    ASSERT_TRUE (nouveau.connecter (base));
    ASSERT_TRUE (nouveau.accueilli());
    const auto attenteMs = juce::Time::getMillisecondCounterHiRes() - avant;

    // Each send to the slow member that waits out its bound (50 ms) would hold the loop.
    EXPECT_LT (attenteMs, 1000.0) << "ms before the newcomer's welcome, behind " << requetes << " requests";
    ASSERT_TRUE (attendre ([&] { return sansMembre + faites + refusees == requetes; }, 10000));
    EXPECT_EQ (sansMembre, requetes) << "the slow member went with its first failed send";
    EXPECT_EQ (nouveau.decouper().messages.front()["type"].toString(), "bienvenue");
}

TEST_F (Chefs, FramesStillQueuedForARetiredClientAreNotHandled)
{
    Chef chef;
    int changements = 0;
    chef.changement = [&] { ++changements; };
    Pair pair;
    auto* client = accueillir (chef, pair);
    ASSERT_NE (client, nullptr);

    // Read by the client's thread and handed on while the message loop does not turn; the
    // client is retired (as after a failed send) before they come to the loop.
    for (int i = 0; i < 5; ++i)
        pair.envoyer (creerObjet ({ { "type", "mesures" }, { "entree", -12.0 } }));
    juce::Thread::sleep (300);
    chef.retirerClient (*client);
    ASSERT_TRUE (attendre ([&] { return nombreClients (chef) == 0; }));
    EXPECT_TRUE (chef.membres.empty()) << "a record for a client that is gone";
    EXPECT_EQ (changements, 1) << "the loss alone";
}

TEST_F (Chefs, TheStandInDropsAMemberThatStopsReadingAndGreetsTheNext)
{
    const auto dossier = juce::File::createTempFile ("remplacant");
    dossier.createDirectory();
    const auto sortie = dossier.getChildFile ("sortie.txt"), erreurs = dossier.getChildFile ("erreurs.txt");
    // `timeout` ends a stand-in that would hang, so that the test fails instead of waiting.
    const auto commande = "exec timeout 60 " + juce::String (DORMELLA_CHEF) + " --port " + juce::String (base + 1)
                          + " > " + sortie.getFullPathName().quoted() + " 2> " + erreurs.getFullPathName().quoted();
    FILE* entree = popen (commande.toRawUTF8(), "w");
    ASSERT_NE (entree, nullptr);

    Pair lent;
    ASSERT_TRUE (attendre ([&] { return lent.connecter (base + 1); }));
    ASSERT_TRUE (lent.accueilli());
    lent.envoyer (creerObjet ({ { "type", "bonjour" }, { "id", "lent" } }));
    ASSERT_TRUE (attendre ([&] { return sortie.loadFileAsString().startsWith ("1 {\"type\": \"bonjour\""); }));

    // Far more commands for member 1 than its buffers take while it reads nothing.
    constexpr int commandes = 20000;
    for (int i = 0; i < commandes; ++i)
        std::fputs ("regler 1 seuil brut -30\n", entree);
    std::fflush (entree);
    const juce::String lache = "error: member 1 did not take the message in time and was dropped";
    const bool vu = attendre ([&] { return erreurs.loadFileAsString().contains (lache); }, 20000);
    lent.lire (2000); // what reached it, until the end of its connection

    Pair nouveau;
    ASSERT_TRUE (nouveau.connecter (base + 1));
    EXPECT_TRUE (nouveau.accueilli()) << "the next member's welcome";
    std::fputs ("quitter\n", entree);
    EXPECT_EQ (pclose (entree), 0);
    EXPECT_TRUE (vu);

    // Each command made one whole frame, the drop, or "no member 1" after it.
    const auto d = lent.decouper();
    const int regles = (int) std::count_if (d.messages.begin(), d.messages.end(),
                                            [] (const juce::var& m) { return m["type"].toString() == "regler"; });
    const auto lignes = juce::StringArray::fromLines (erreurs.loadFileAsString().trim());
    EXPECT_EQ (lignes.size(), 2 + commandes - 1 - regles) << regles << " frames whole";
    EXPECT_EQ (lignes[1], lache);
    for (int i = 2; i < lignes.size(); ++i)
        ASSERT_EQ (lignes[i], "error: no member 1") << i;
    EXPECT_FALSE (d.magieFausse);
    EXPECT_TRUE (lent.fin) << "the dropped member's connection ended";
    dossier.deleteRecursively();
}

TEST_F (Chefs, RepeatedStopsLeaveNoDescriptorOpen)
{
    Chef chef;
    ASSERT_TRUE (chef.beginWaitingForSocket (base, adresse));
    chef.stop();
    const auto avant = descripteursOuverts();
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_TRUE (chef.beginWaitingForSocket (base, adresse)) << i;
        juce::Thread::sleep (5); // the listening thread waits for a connection
        chef.stop();
    }
    EXPECT_LE (descripteursOuverts(), avant + 2) << "descriptors open after 100 stops";

    // Listening still works, and its last stop let the port go.
    ASSERT_TRUE (chef.beginWaitingForSocket (base, adresse));
    Pair pair;
    ASSERT_TRUE (pair.connecter (base));
    EXPECT_TRUE (pair.accueilli());
}

TEST_F (Chefs, WithNoDescriptorLeftTheListeningThreadWaitsAndStillStops)
{
    Chef chef;
    ASSERT_TRUE (chef.beginWaitingForSocket (base, adresse));

    // Two peers' sockets made first: connecting then takes no descriptor of the process.
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons ((uint16_t) base);
    inet_pton (AF_INET, adresse, &a.sin_addr);
    const int pairs[2] = { ::socket (AF_INET, SOCK_STREAM, 0), ::socket (AF_INET, SOCK_STREAM, 0) };
    ASSERT_GE (pairs[0], 0);
    ASSERT_GE (pairs[1], 0);

    // No descriptor left: the lowest free one is above the limit.
    rlimit limite {};
    ASSERT_EQ (getrlimit (RLIMIT_NOFILE, &limite), 0);
    const auto serrer = [&] {
        const int libre = ::open ("/dev/null", O_RDONLY);
        ::close (libre);
        rlimit serree = limite;
        serree.rlim_cur = (rlim_t) libre;
        return setrlimit (RLIMIT_NOFILE, &serree) == 0;
    };
    const auto relacher = [&] { setrlimit (RLIMIT_NOFILE, &limite); };

    ASSERT_TRUE (serrer());
    const bool relie = ::connect (pairs[0], (const sockaddr*) &a, sizeof (a)) == 0;
    const auto cpuAvant = secondesCpu (RUSAGE_SELF) - secondesCpu (RUSAGE_THREAD);
    juce::Thread::sleep (1000);
    const auto cpu = secondesCpu (RUSAGE_SELF) - secondesCpu (RUSAGE_THREAD) - cpuAvant;
    relacher();
    ASSERT_TRUE (relie);
    EXPECT_LT (cpu, 0.3) << "s of CPU in 1 s, while each accept fails";

    // Once descriptors are back, the waiting peer is taken and greeted.
    char entete[8];
    EXPECT_TRUE (attendre ([&] { return ::recv (pairs[0], entete, 8, MSG_DONTWAIT) == 8; }))
        << "the waiting peer's bienvenue";

    // Stopping while accepts fail.
    ASSERT_TRUE (serrer());
    const bool relieAussi = ::connect (pairs[1], (const sockaddr*) &a, sizeof (a)) == 0;
    juce::Thread::sleep (200);
    const auto debut = juce::Time::getMillisecondCounterHiRes();
    chef.stop();
    const auto arretMs = juce::Time::getMillisecondCounterHiRes() - debut;
    relacher();
    EXPECT_TRUE (relieAussi);
    EXPECT_LT (arretMs, 1000.0) << "ms to stop";
    ::close (pairs[0]);
    ::close (pairs[1]);
}

TEST_F (Chefs, ClientsBeyondTheCapAreRefused)
{
    Chef chef;
    ASSERT_TRUE (chef.beginWaitingForSocket (base, adresse));
    const int filsAvant = fils();

    constexpr int enTrop = 20;
    std::vector<std::unique_ptr<Pair>> pairs;
    for (int i = 0; i < Chef::clientsMax + enTrop; ++i)
    {
        pairs.push_back (std::make_unique<Pair>());
        ASSERT_TRUE (pairs.back()->connecter (base)) << i;
    }

    // Accepted in the order they connected: the first are greeted, the rest closed unread.
    int accueillis = 0, refuses = 0;
    ASSERT_TRUE (attendre (
        [&] {
            accueillis = refuses = 0;
            for (auto& p : pairs)
            {
                p->lire (0);
                accueillis += p->decouper().messages.empty() ? 0 : 1;
                refuses += p->fin && p->octets.empty() ? 1 : 0;
            }
            return accueillis + refuses == (int) pairs.size();
        },
        20000))
        << accueillis << " greeted, " << refuses << " refused";
    EXPECT_EQ (accueillis, Chef::clientsMax);
    EXPECT_EQ (refuses, enTrop);
    EXPECT_TRUE (std::all_of (pairs.end() - enTrop, pairs.end(), [] (const auto& p) { return p->fin; }))
        << "the last to connect were refused";
    EXPECT_EQ (nombreClients (chef), (size_t) Chef::clientsMax);
    EXPECT_LE (fils() - filsAvant, Chef::clientsMax + 4) << "threads more";

    // A place that frees is taken by the next peer.
    pairs.front()->socket.close();
    ASSERT_TRUE (attendre ([&] { return nombreClients (chef) == (size_t) Chef::clientsMax - 1; }));
    Pair suivant;
    ASSERT_TRUE (suivant.connecter (base));
    EXPECT_TRUE (suivant.accueilli());
}
