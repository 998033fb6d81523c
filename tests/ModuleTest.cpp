// Loads the built Dormella.vst3 the way a host does and reads what its factory declares.
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include "support/CompteurAllocations.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
class Module : public ::testing::Test
{
protected:
    void SetUp() override
    {
        poignee = dlopen (DORMELLA_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (poignee, nullptr) << dlerror();

        auto entree = reinterpret_cast<bool (*) (void*)> (dlsym (poignee, "ModuleEntry"));
        auto fabriqueDe = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (poignee, "GetPluginFactory"));
        ASSERT_NE (entree, nullptr);
        ASSERT_NE (fabriqueDe, nullptr);
        ASSERT_NE (dlsym (poignee, "ModuleExit"), nullptr);
        ASSERT_TRUE (entree (poignee));

        fabrique = fabriqueDe();
        ASSERT_NE (fabrique, nullptr);
    }

    void TearDown() override
    {
        if (fabrique != nullptr)
            fabrique->release();
        if (poignee != nullptr)
        {
            if (auto sortie = reinterpret_cast<bool (*)()> (dlsym (poignee, "ModuleExit")))
                sortie();
            dlclose (poignee);
        }
    }

    void* poignee = nullptr;
    IPluginFactory* fabrique = nullptr;
};

std::string uid (const TUID id)
{
    std::string texte;
    char octet[3];
    for (int i = 0; i < 16; ++i)
    {
        std::snprintf (octet, sizeof (octet), "%02X", (unsigned) (uint8_t) id[i]);
        texte += octet;
    }
    return texte;
}

// The SDK's interfaces are released through release(), never deleted through a base pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

/** The bytes a host keeps of a component's state, as an IBStream. */
class Flux final : public IBStream
{
public:
    explicit Flux (std::vector<char> contenu = {})
        : octets (std::move (contenu))
    {
    }

    tresult PLUGIN_API queryInterface (const TUID demande, void** objet) override
    {
        if (FUnknownPrivate::iidEqual (demande, IBStream_iid) || FUnknownPrivate::iidEqual (demande, FUnknown_iid))
        {
            *objet = this;
            return kResultOk;
        }
        *objet = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; } // lives on the test's stack
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void* tampon, int32 n, int32* lus) override
    {
        const auto k = std::max<int32> (0, std::min<int32> (n, (int32) octets.size() - position));
        std::memcpy (tampon, octets.data() + position, (size_t) k);
        position += k;
        if (lus != nullptr)
            *lus = k;
        return kResultOk;
    }
    tresult PLUGIN_API write (void* tampon, int32 n, int32* ecrits) override
    {
        octets.resize (std::max (octets.size(), (size_t) (position + n)));
        std::memcpy (octets.data() + position, tampon, (size_t) n);
        position += n;
        if (ecrits != nullptr)
            *ecrits = n;
        return kResultOk;
    }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* resultat) override
    {
        position = (int32) (mode == kIBSeekSet   ? pos
                            : mode == kIBSeekCur ? position + pos
                                                 : (int64) octets.size() + pos);
        if (resultat != nullptr)
            *resultat = position;
        return kResultTrue;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = position;
        return kResultTrue;
    }

    std::vector<char> octets;
    int32 position = 0;
};
#pragma GCC diagnostic pop

constexpr uint32 brvn = 0x4272766e; // 'Brvn'
constexpr uint32 drml = 0x44726d6c; // 'Drml'

using Canaux = std::vector<std::vector<float>>;

/** The audio component as a host drives it: the main buses active, the sidechain not,
    processing set up for blocks of `annonce` samples at 48 kHz. */
struct Composant
{
    Composant (IPluginFactory* fabrique, int32 annonce)
    {
        const TUID cid = INLINE_UID (0xABCDEF01, 0x9182FAEB, brvn, drml);
        if (fabrique->createInstance (cid, Vst::IComponent_iid, reinterpret_cast<void**> (&composant)) != kResultOk)
            return;
        composant->initialize (nullptr);
        composant->queryInterface (Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processeur));
        composant->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        composant->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        Vst::ProcessSetup reglage { Vst::kRealtime, Vst::kSample32, annonce, 48000.0 };
        {
            const CompteurAllocations compteur;
            preparation = processeur != nullptr ? processeur->setupProcessing (reglage) : kResultFalse;
            allocationsPreparation = compteur.allocations();
        }
        composant->setActive (true);
        if (processeur != nullptr)
            processeur->setProcessing (true);
    }

    ~Composant()
    {
        if (processeur != nullptr)
        {
            processeur->setProcessing (false);
            processeur->release();
        }
        if (composant != nullptr)
        {
            composant->setActive (false);
            composant->terminate();
            composant->release();
        }
    }

    /** One call over samples [debut, debut + n) of a stereo signal, in place; a null input or
        output bus array keeps its count. */
    void traiter (Canaux& canaux, int debut, int n, bool sansEntrees = false, bool sansSorties = false)
    {
        float* pointeurs[2] = { canaux[0].data() + debut, canaux[1].data() + debut };
        Vst::AudioBusBuffers entrees[2] {}, sortie {};
        entrees[0].numChannels = 2;
        entrees[0].channelBuffers32 = pointeurs;
        sortie.numChannels = 2;
        sortie.channelBuffers32 = pointeurs;

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = n;
        data.numInputs = 2;
        data.inputs = sansEntrees ? nullptr : entrees;
        data.numOutputs = 1;
        data.outputs = sansSorties ? nullptr : &sortie;
        processeur->process (data);
    }

    Vst::IComponent* composant = nullptr;
    Vst::IAudioProcessor* processeur = nullptr;
    tresult preparation = kResultFalse;
    long allocationsPreparation = 0;
};

/** Bursts that open and close the gate, on two channels. */
Canaux salves (int n)
{
    Canaux canaux (2, std::vector<float> ((size_t) n));
    for (size_t c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            canaux[c][(size_t) i] =
                ((i / 1500) % 2 == 0 ? 0.316f : 0.001f) * std::sin (0.0576f * (float) i + (float) c);
    return canaux;
}
} // namespace

TEST_F (Module, FactoryInformation)
{
    PFactoryInfo info;
    ASSERT_EQ (fabrique->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Brivane");
    EXPECT_GT (std::strlen (info.url), 0u);
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
}

TEST_F (Module, TwoClassesWithTheDerivedIdentifiers)
{
    FUnknown* inconnu = fabrique;
    IPluginFactory2* fabrique2 = nullptr;
    ASSERT_EQ (inconnu->queryInterface (IPluginFactory2_iid, reinterpret_cast<void**> (&fabrique2)), kResultOk);

    struct Attendu
    {
        const char* categorie;
        TUID cid;
    };
    const Attendu attendus[] = {
        { "Audio Module Class", INLINE_UID (0xABCDEF01, 0x9182FAEB, brvn, drml) },
        { "Component Controller Class", INLINE_UID (0xABCDEF01, 0x1234ABCD, brvn, drml) },
    };

    ASSERT_EQ (fabrique->countClasses(), 2);
    for (int32 i = 0; i < 2; ++i)
    {
        PClassInfo2 info;
        ASSERT_EQ (fabrique2->getClassInfo2 (i, &info), kResultOk);
        SCOPED_TRACE (info.category);

        const Attendu* attendu = nullptr;
        for (const auto& a : attendus)
            if (std::strcmp (a.categorie, info.category) == 0)
                attendu = &a;
        ASSERT_NE (attendu, nullptr);

        EXPECT_EQ (uid (info.cid), uid (attendu->cid));
        EXPECT_STREQ (info.name, "Dormella");
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_STREQ (info.subCategories, "Fx|Dynamics");
        EXPECT_STREQ (info.vendor, "Brivane");
        EXPECT_STREQ (info.version, "1.0.0");
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.2");
    }
    fabrique2->release();
}

TEST_F (Module, IdentifiersInTheSdkByteOrder)
{
    // On Linux the SDK stores the four words big-endian, one after the other.
    PClassInfo info;
    ASSERT_EQ (fabrique->getClassInfo (0, &info), kResultOk);
    ASSERT_STREQ (info.category, "Audio Module Class");
    EXPECT_EQ (uid (info.cid), "ABCDEF019182FAEB4272766E44726D6C");
}

TEST_F (Module, DamagedStatesNeverCrashTheWrapper)
{
    Vst::IComponent* composant = nullptr;
    const TUID cid = INLINE_UID (0xABCDEF01, 0x9182FAEB, brvn, drml);
    ASSERT_EQ (fabrique->createInstance (cid, Vst::IComponent_iid, reinterpret_cast<void**> (&composant)), kResultOk);
    ASSERT_EQ (composant->initialize (nullptr), kResultOk);

    const auto etat = [&] {
        Flux f;
        EXPECT_EQ (composant->getState (&f), kResultOk);
        return f.octets;
    };
    const auto restaurer = [&] (std::vector<char> octets) {
        Flux f (std::move (octets));
        composant->setState (&f);
    };

    // The plug-in's state, then the wrapper's private data framed by a zero, its length and
    // "JUCEPrivateData".
    const auto bon = etat();
    const std::string marque ("JUCEPrivateData");
    ASSERT_GT (bon.size(), marque.size() + 16);
    ASSERT_EQ (std::string (bon.end() - (long) marque.size(), bon.end()), marque);
    const auto champLongueur = bon.size() - marque.size() - 8;
    const auto lireLongueur = [&] (const std::vector<char>& b) {
        uint64_t l = 0;
        std::memcpy (&l, b.data() + champLongueur, 8);
        return l;
    };

    // A length that does not fit is no private data: the plug-in's part still loads.
    ASSERT_LT (lireLongueur (bon), 64u);
    for (const uint64_t longueur : std::vector<uint64_t> { 0x7fff0000u, champLongueur - 7, ~0ull, bon.size() })
    {
        auto b = bon;
        std::memcpy (b.data() + champLongueur, &longueur, 8);
        restaurer (b);
        EXPECT_EQ (etat(), bon) << longueur;
    }

    // The private data is the wrapper's bypass flag, read back only in the form the wrapper
    // writes; anything else there is no private data, however it nests or counts.
    const auto avecPrive = [&] (const std::string& prive) {
        std::vector<char> b (bon.begin(), bon.begin() + (long) (bon.size() - marque.size() - 8));
        const auto debut = champLongueur - (size_t) lireLongueur (bon);
        b.resize (debut);
        b.insert (b.end(), prive.begin(), prive.end());
        const uint64_t longueur = prive.size();
        b.insert (b.end(), reinterpret_cast<const char*> (&longueur), reinterpret_cast<const char*> (&longueur) + 8);
        b.insert (b.end(), marque.begin(), marque.end());
        return b;
    };
    const std::string prive (bon.begin() + (long) (champLongueur - (size_t) lireLongueur (bon)),
                             bon.begin() + (long) champLongueur);
    ASSERT_EQ (prive.substr (0, 16), std::string ("JUCEPrivateData", 16));
    auto contourne = prive;
    ASSERT_EQ (contourne[contourne.size() - 2], 3); // false
    contourne[contourne.size() - 2] = 2;            // true
    restaurer (avecPrive (contourne));
    EXPECT_EQ (etat(), avecPrive (contourne)) << "bypass restored";

    std::string profond;
    for (int i = 0; i < 300000; ++i)
        profond += std::string ("a\0\0\x01\x01", 5); // a tree of one child, 300,000 times
    const std::string sansLimite[] = {
        profond, std::string ("JUCEPrivateData\0\x04\xff\xff\xff\x7f", 21), // two billion properties
        std::string ("JUCEPrivateData\0\0\x04\xff\xff\xff\x7f", 22),        // two billion children
    };
    for (const auto& p : sansLimite)
    {
        restaurer (bon);
        restaurer (avecPrive (p));
        EXPECT_EQ (etat(), bon) << p.size();
    }

    // Random changes to the last bytes, and the state cut short there.
    std::mt19937 aleatoire (20261216);
    const auto queue = marque.size() + 48;
    for (int essai = 0; essai < 400; ++essai)
    {
        auto b = bon;
        for (int k = 0; k < 1 + essai % 4; ++k)
            b[b.size() - 1 - aleatoire() % queue] = (char) aleatoire();
        restaurer (b);
        restaurer (std::vector<char> (bon.begin(), bon.end() - (long) (aleatoire() % queue)));
    }
    restaurer (bon);
    EXPECT_EQ (etat(), bon);

    composant->terminate();
    composant->release();
}

TEST_F (Module, CallsBeyondTheHostsPromisesAllocateNothingOfTheirOwn)
{
    // The same blocks of 4096 through a component set up for 512 and one set up for 4096.
    Composant annonce512 (fabrique, 512), annonce4096 (fabrique, 4096);
    ASSERT_EQ (annonce512.preparation, kResultOk);
    ASSERT_EQ (annonce4096.preparation, kResultOk);
    EXPECT_GT (annonce512.allocationsPreparation, 0) << "the counter sees the module's allocations";

    // JUCE 7.0.5's bus mapping copies each input bus's channel map on every call (one
    // allocation per bus and call); pieces of the announced size may cost that, nothing more.
    auto pieces = salves (12000), entier = pieces;
    const auto parAppel = [&] {
        const CompteurAllocations compteur;
        annonce512.traiter (pieces, 0, 512);
        annonce4096.traiter (entier, 0, 512);
        return compteur.allocations() / 2;
    }();
    EXPECT_LE (parAppel, 2);

    long allocations = 0;
    int morceaux = 0;
    for (int debut = 512; debut < 12000; debut += 4096)
    {
        const int longueur = std::min (4096, 12000 - debut);
        annonce4096.traiter (entier, debut, longueur);
        const CompteurAllocations compteur;
        annonce512.traiter (pieces, debut, longueur);
        allocations += compteur.allocations();
        morceaux += (longueur + 511) / 512;
    }
    EXPECT_EQ (allocations, morceaux * parAppel);
    int differents = 0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < pieces[c].size(); ++i)
            differents += pieces[c][i] != entier[c][i] ? 1 : 0;
    EXPECT_EQ (differents, 0);

    // Null bus arrays with their counts, within and beyond the announced size: 10 pieces.
    const CompteurAllocations compteur;
    annonce512.traiter (pieces, 0, 512, true, false);
    annonce512.traiter (pieces, 0, 512, false, true);
    annonce512.traiter (pieces, 0, 4096, true, true);
    EXPECT_EQ (compteur.allocations(), 10 * parAppel);
}
