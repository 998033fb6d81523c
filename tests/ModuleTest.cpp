// Loads the built Dormella.vst3 the way a host does and reads what its factory declares.
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include "support/CompteurAllocations.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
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

/** A host's automation of one parameter within a call: one point at the call's start. */
class Automation final : public Vst::IParameterChanges, public Vst::IParamValueQueue
{
public:
    tresult PLUGIN_API queryInterface (const TUID, void** objet) override
    {
        *objet = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; } // lives on the test's stack
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getParameterCount() override { return 1; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32) override { return this; }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint (int32, int32& decalage, Vst::ParamValue& v) override
    {
        decalage = 0;
        v = valeur;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

    Vst::ParamID id = 0;
    Vst::ParamValue valeur = 0.5;
};

/** A test object's answer to queryInterface: itself for `iid` and for FUnknown. */
tresult interfaceDe (FUnknown* soi, const TUID iid, const TUID demande, void** objet)
{
    const bool oui = FUnknownPrivate::iidEqual (demande, iid) || FUnknownPrivate::iidEqual (demande, FUnknown_iid);
    *objet = oui ? soi : nullptr;
    return oui ? kResultOk : kNoInterface;
}

/** The host context as newer hosts give it on Linux: their run loop, whose timers they fire on
    their own thread. Lives on the test's thread alone. */
class ContexteHote final : public Linux::IRunLoop
{
public:
    tresult PLUGIN_API queryInterface (const TUID demande, void** objet) override
    {
        return interfaceDe (this, Linux::IRunLoop_iid, demande, objet);
    }
    uint32 PLUGIN_API addRef() override { return 1; } // lives on the test's stack
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler*, Linux::FileDescriptor) override
    {
        return kNotImplemented;
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler*) override { return kNotImplemented; }
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* minuterie, Linux::TimerInterval) override
    {
        minuteries.push_back (minuterie);
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* minuterie) override
    {
        minuteries.erase (std::remove (minuteries.begin(), minuteries.end(), minuterie), minuteries.end());
        return kResultOk;
    }

    /** One turn of the host's loop: every timer fires. */
    void tourner()
    {
        for (auto* m : std::vector<Linux::ITimerHandler*> (minuteries))
            m->onTimer();
    }

    std::vector<Linux::ITimerHandler*> minuteries;
};
#pragma GCC diagnostic pop

constexpr uint32 brvn = 0x4272766e; // 'Brvn'
constexpr uint32 drml = 0x44726d6c; // 'Drml'

using Canaux = std::vector<std::vector<float>>;

/** What the host gives the sidechain bus: no bus at all in the calls, a mono or a stereo key,
    the bus in the calls while the host keeps it inactive, or the bus disabled (no channels). */
enum class Cle
{
    absente,
    mono,
    stereo,
    inactive,
    vide
};

/** The buses as the host sets them up: the main pair mono or stereo, and the sidechain. */
struct Disposition
{
    int32 canaux = 2;
    Cle cle = Cle::absente;

    std::string nom() const
    {
        static const char* const cles[] = { "no sidechain", "mono key", "stereo key", "inactive sidechain",
                                            "disabled sidechain" };
        return std::string (canaux == 1 ? "mono" : "stereo") + ", " + cles[(int) cle];
    }
};

/** How a call departs from a conforming one. */
struct Appel
{
    bool sansEntrees = false, sansSorties = false;
    Canaux* cle = nullptr;
    void (*changer) (Vst::ProcessData&) = nullptr;
    Vst::IParameterChanges* changements = nullptr;
    Vst::IParameterChanges* sorties = nullptr; // the processor's changes for the host
};

/** The audio component as a host drives it: the buses of `disposition`, processing set up for
    blocks of `annonce` samples at 48 kHz. */
struct Composant
{
    Composant (IPluginFactory* fabrique, int32 annonce, Disposition d = {})
        : disposition (d)
    {
        const TUID cid = INLINE_UID (0xABCDEF01, 0x9182FAEB, brvn, drml);
        if (fabrique->createInstance (cid, Vst::IComponent_iid, reinterpret_cast<void**> (&composant)) != kResultOk)
            return;
        composant->initialize (nullptr);
        composant->queryInterface (Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processeur));
        if (processeur == nullptr)
            return;

        const auto arrangement = [] (int32 n) {
            return n == 0 ? Vst::SpeakerArr::kEmpty : n == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
        };
        Vst::SpeakerArrangement entrees[2] = { arrangement (d.canaux), arrangement (canauxCle()) };
        Vst::SpeakerArrangement sortie = arrangement (d.canaux);
        disposee = processeur->setBusArrangements (entrees, 2, &sortie, 1);
        composant->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        composant->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        composant->activateBus (Vst::kAudio, Vst::kInput, 1, d.cle == Cle::mono || d.cle == Cle::stereo);

        Vst::ProcessSetup reglage { Vst::kRealtime, Vst::kSample32, annonce, 48000.0 };
        {
            const CompteurAllocations compteur;
            preparation = processeur->setupProcessing (reglage);
            allocationsPreparation = compteur.allocations();
        }
        composant->setActive (true);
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

    int32 canauxCle() const { return disposition.cle == Cle::vide ? 0 : disposition.cle == Cle::mono ? 1 : 2; }

    /** One call over samples [debut, debut + n) of `canaux`, in place, with the key from
        `appel.cle`; a null input or output bus array keeps its count, and `appel.changer` may
        change the call before it goes. Allocates nothing itself. */
    tresult traiter (Canaux& canaux, int debut, int n, const Appel& appel = {})
    {
        float* pointeurs[2] = { canaux[0].data() + debut, canaux[(size_t) disposition.canaux - 1].data() + debut };
        float* pointeursCle[2] = {};
        if (appel.cle != nullptr)
            for (size_t c = 0; c < 2; ++c)
                pointeursCle[c] = (*appel.cle)[c].data() + debut;

        Vst::AudioBusBuffers entrees[2] {}, sortie {};
        entrees[0].numChannels = disposition.canaux;
        entrees[0].channelBuffers32 = pointeurs;
        entrees[1].numChannels = canauxCle();
        entrees[1].channelBuffers32 = pointeursCle;
        sortie.numChannels = disposition.canaux;
        sortie.channelBuffers32 = pointeurs;

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = n;
        data.numInputs = disposition.cle == Cle::absente ? 1 : 2;
        data.inputs = appel.sansEntrees ? nullptr : entrees;
        data.numOutputs = 1;
        data.outputs = appel.sansSorties ? nullptr : &sortie;
        data.inputParameterChanges = appel.changements;
        data.outputParameterChanges = appel.sorties;
        if (appel.changer != nullptr)
            appel.changer (data);
        return processeur->process (data);
    }

    Disposition disposition;
    Vst::IComponent* composant = nullptr;
    Vst::IAudioProcessor* processeur = nullptr;
    tresult disposee = kResultFalse;
    tresult preparation = kResultFalse;
    long allocationsPreparation = 0;
};

/** The plug-in's window as a host opens it: the controller connected to the component, and the
    view it creates (the editor exists from then on, its timers running); without `avecVue`, the
    controller alone, initialised with the host's `contexte`. */
struct Fenetre
{
    Fenetre (IPluginFactory* fabrique, Composant& c, bool avecVue = true, FUnknown* contexte = nullptr)
    {
        const TUID cid = INLINE_UID (0xABCDEF01, 0x1234ABCD, brvn, drml);
        if (fabrique->createInstance (cid, Vst::IEditController_iid, reinterpret_cast<void**> (&controleur))
            != kResultOk)
            return;
        controleur->initialize (contexte);
        c.composant->queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&pointComposant));
        controleur->queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&pointControleur));
        if (pointComposant == nullptr || pointControleur == nullptr)
            return;
        pointComposant->connect (pointControleur);
        pointControleur->connect (pointComposant);
        if (avecVue)
            vue = controleur->createView (Vst::ViewType::kEditor);
    }

    ~Fenetre()
    {
        if (vue != nullptr)
            vue->release();
        if (pointComposant != nullptr && pointControleur != nullptr)
        {
            pointControleur->disconnect (pointComposant);
            pointComposant->disconnect (pointControleur);
        }
        for (auto* point : { pointComposant, pointControleur })
            if (point != nullptr)
                point->release();
        if (controleur != nullptr)
        {
            controleur->terminate();
            controleur->release();
        }
    }

    ViewRect taille() const
    {
        ViewRect r;
        vue->getSize (&r);
        return r;
    }

    Vst::IEditController* controleur = nullptr;
    Vst::IConnectionPoint* pointComposant = nullptr;
    Vst::IConnectionPoint* pointControleur = nullptr;
    IPlugView* vue = nullptr;
};

/** The leader stand-in on the process's base port, its member messages in a file. */
class Chef
{
public:
    Chef()
        : journal (std::string (::testing::TempDir()) + "chef-" + std::to_string (getpid()) + ".txt")
    {
        entree = popen ((std::string (DORMELLA_CHEF) + " > '" + journal + "' 2> /dev/null").c_str(), "w");
    }

    ~Chef()
    {
        if (entree != nullptr)
        {
            commande ("quitter");
            pclose (entree);
        }
        std::remove (journal.c_str());
    }

    void commande (const std::string& ligne)
    {
        std::fputs ((ligne + "\n").c_str(), entree);
        std::fflush (entree);
    }

    /** Waits up to `ms` for a member message that holds `texte`; gives its line. */
    std::string attendre (const std::string& texte, int ms) const
    {
        for (int attente = 0;; attente += 50)
        {
            std::ifstream f (journal);
            for (std::string ligne; std::getline (f, ligne);)
                if (ligne.find (texte) != std::string::npos)
                    return ligne;
            if (attente >= ms)
                return {};
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
    }

    bool lance() const { return entree != nullptr; }

private:
    std::string journal;
    FILE* entree = nullptr;
};

/** The ID of the parameter whose title is `titre`, as a controller connected to `c` gives it;
    0 for none. */
Vst::ParamID idDe (IPluginFactory* fabrique, Composant& c, const std::string& titre)
{
    Fenetre fenetre (fabrique, c);
    if (fenetre.controleur == nullptr)
        return 0;
    for (int32 i = 0; i < fenetre.controleur->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        fenetre.controleur->getParameterInfo (i, info);
        std::string t;
        for (const auto* lettre = info.title; *lettre != 0; ++lettre)
            t += (char) *lettre;
        if (t == titre)
            return info.id;
    }
    return 0;
}

/** Resident memory of the process, in bytes. */
long memoireResidente()
{
    long pages = 0, residentes = 0;
    std::ifstream ("/proc/self/statm") >> pages >> residentes;
    return residentes * sysconf (_SC_PAGESIZE);
}

/** The samples in which two signals of the same shape differ. */
long ecarts (const Canaux& a, const Canaux& b)
{
    long n = 0;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            n += a[c][i] != b.at (c).at (i) ? 1 : 0;
    return n;
}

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

    // 23 to 30 bytes ending in the mark: its length field is there, the private data it frames
    // cannot be, whatever length it gives (AddressSanitizer's build sees any byte read outside).
    for (size_t taille = marque.size() + 8; taille < marque.size() + 16; ++taille)
        for (const uint64_t longueur : std::vector<uint64_t> { 0, 1, lireLongueur (bon), taille - 23, taille, ~0ull })
            for (const auto& debut : { std::string (8, '\0'), std::string ("VC2!\0\0\0\0", 8) })
            {
                std::vector<char> b (debut.begin(), debut.end());
                b.resize (taille - marque.size() - 8);
                b.insert (b.end(), reinterpret_cast<const char*> (&longueur),
                          reinterpret_cast<const char*> (&longueur) + 8);
                b.insert (b.end(), marque.begin(), marque.end());
                ASSERT_EQ (b.size(), taille);
                restaurer (bon);
                restaurer (b);
                EXPECT_EQ (etat(), bon) << taille << ", " << longueur;
            }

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

    auto pieces = salves (12000), entier = pieces;
    {
        const CompteurAllocations compteur;
        annonce512.traiter (pieces, 0, 512);
        annonce4096.traiter (entier, 0, 512);
        EXPECT_EQ (compteur.allocations(), 0) << "two calls of the announced size";
    }

    long allocations = 0;
    for (int debut = 512; debut < 12000; debut += 4096)
    {
        const int longueur = std::min (4096, 12000 - debut);
        annonce4096.traiter (entier, debut, longueur);
        const CompteurAllocations compteur;
        annonce512.traiter (pieces, debut, longueur);
        allocations += compteur.allocations();
    }
    EXPECT_EQ (allocations, 0) << "calls in pieces";
    EXPECT_EQ (ecarts (pieces, entier), 0);

    // Null bus arrays with their counts, within and beyond the announced size.
    const CompteurAllocations compteur;
    annonce512.traiter (pieces, 0, 512, { true, false });
    annonce512.traiter (pieces, 0, 512, { false, true });
    annonce512.traiter (pieces, 0, 4096, { true, true });
    EXPECT_EQ (compteur.allocations(), 0) << "calls without bus arrays";
}

TEST_F (Module, NoProcessCallAllocatesInAnyLayoutWithTheWindowOpenOrTheLeaderConnected)
{
    struct Genre
    {
        const char* nom;
        int longueur;
        bool sansEntrees, sansSorties;
    };
    // Announced: 512.
    const Genre genres[] = {
        { "of the announced size", 512, false, false },
        { "shorter", 100, false, false },
        { "in pieces", 3000, false, false },
        { "without inputs", 512, true, false },
        { "without outputs", 2000, false, true },
        { "without bus arrays", 4096, true, true },
    };

    auto signal = salves (48000), cle = salves (48000);
    Automation automation;
    // Four passes over the bursts, the gate opening and closing; the allocations of each kind
    // of call, and whether any call was refused.
    const auto passer = [&] (Composant& c, bool automatise) {
        std::vector<long> allocations (std::size (genres));
        bool refuse = false;
        int debut = 0;
        for (int tour = 0; tour < 4; ++tour)
            for (size_t g = 0; g < std::size (genres); ++g)
            {
                const auto& genre = genres[g];
                if (debut + genre.longueur > (int) signal[0].size())
                    debut = 0;
                automation.valeur = tour % 2 == 0 ? 0.3 : 0.6;
                const Appel appel { genre.sansEntrees, genre.sansSorties, &cle, nullptr,
                                    automatise ? &automation : nullptr };
                const CompteurAllocations compteur;
                refuse |= c.traiter (signal, debut, genre.longueur, appel) != kResultOk;
                allocations[g] += compteur.allocations();
                debut += genre.longueur;
            }
        EXPECT_FALSE (refuse) << c.disposition.nom();
        return allocations;
    };
    const auto sansAllocation = [&] (const std::vector<long>& allocations, const std::string& quand) {
        for (size_t g = 0; g < std::size (genres); ++g)
            EXPECT_EQ (allocations[g], 0) << quand << ", calls " << genres[g].nom;
    };

    for (const int32 canaux : { 1, 2 })
        for (const auto cleHote : { Cle::absente, Cle::mono, Cle::stereo, Cle::inactive, Cle::vide })
        {
            const Disposition d { canaux, cleHote };
            Composant c (fabrique, 512, d);
            ASSERT_EQ (c.disposee, kResultTrue) << d.nom();
            ASSERT_EQ (c.preparation, kResultOk) << d.nom();
            EXPECT_GT (c.allocationsPreparation, 0) << d.nom() << ": the counter sees the module";
            sansAllocation (passer (c, false), d.nom());
        }

    // The window open, with the host automating the threshold. The leader listens before the
    // component exists, so its member is the first and only one to join.
    Chef chef;
    ASSERT_TRUE (chef.lance());
    ContexteHote contexte; // its run loop takes the leader's change while no view is attached
    Composant c (fabrique, 512, { 2, Cle::stereo });
    Fenetre fenetre (fabrique, c, true, &contexte);
    ASSERT_NE (fenetre.vue, nullptr);
    for (int32 i = 0; i < fenetre.controleur->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        fenetre.controleur->getParameterInfo (i, info);
        if (info.title[0] == 'T' && info.title[1] == 'h' && info.title[2] == 'r') // "Threshold"
            automation.id = info.id;
    }
    ASSERT_NE (automation.id, 0u);
    sansAllocation (passer (c, false), "the window open");
    sansAllocation (passer (c, true), "the window open, the host automating");

    // The member connected, the leader moving a parameter while blocks run.
    const auto bonjour = chef.attendre ("\"type\": \"bonjour\"", 10000);
    ASSERT_FALSE (bonjour.empty()) << "the member did not join the leader";
    const auto numero = bonjour.substr (0, bonjour.find (' '));
    chef.commande ("regler " + numero + " attaque brut 7");
    std::vector<long> allocations (std::size (genres));
    bool regle = false;
    for (int tour = 0; tour < 200 && ! regle; ++tour) // until the member reports the attack of 7 ms
    {
        const auto n = passer (c, false);
        for (size_t g = 0; g < n.size(); ++g)
            allocations[g] += n[g];
        contexte.tourner();
        regle = ! chef.attendre ("\"texte\": \"7.0 ms\"", 0).empty();
        std::this_thread::sleep_for (std::chrono::milliseconds (25));
    }
    EXPECT_TRUE (regle) << "the leader's change was not applied";
    sansAllocation (allocations, "the member connected");
}

namespace
{
// A host's 64-bit buffers, for a call that says it carries them.
double doubles[2][512 + 64];
double* pointeursDoubles[2] = { doubles[0], doubles[1] };
} // namespace

TEST_F (Module, CallsWithImpossibleCountsOrTheOtherPrecisionAreRefusedAndTouchNothing)
{
    // Calls whose counts describe no buffer, or whose buffers are not of the precision set up:
    // refused as invalid arguments, the host's buffers left as they were (a guard past each
    // channel's end too), nothing allocated.
    struct Refus
    {
        const char* nom;
        Disposition disposition;
        void (*changer) (Vst::ProcessData&);
    };
    const Disposition seule { 2, Cle::absente }, avecCle { 2, Cle::stereo };
    const Refus refus[] = {
        { "numSamples -1", seule, [] (Vst::ProcessData& d) { d.numSamples = -1; } },
        { "numSamples -512", seule, [] (Vst::ProcessData& d) { d.numSamples = -512; } },
        { "numSamples INT_MIN", seule, [] (Vst::ProcessData& d) { d.numSamples = INT_MIN; } },
        { "numSamples -1 and no buses", seule,
          [] (Vst::ProcessData& d) {
              d.numSamples = -1;
              d.numInputs = d.numOutputs = 0;
              d.inputs = d.outputs = nullptr;
          } },
        { "numInputs -1", seule, [] (Vst::ProcessData& d) { d.numInputs = -1; } },
        { "numInputs -1 and no input array", seule,
          [] (Vst::ProcessData& d) {
              d.numInputs = -1;
              d.inputs = nullptr;
          } },
        { "numOutputs -1", seule, [] (Vst::ProcessData& d) { d.numOutputs = -1; } },
        { "numOutputs -1 and no output array", seule,
          [] (Vst::ProcessData& d) {
              d.numOutputs = -1;
              d.outputs = nullptr;
          } },
        { "a main input of -1 channels", seule, [] (Vst::ProcessData& d) { d.inputs[0].numChannels = -1; } },
        { "a sidechain of -1 channels", avecCle, [] (Vst::ProcessData& d) { d.inputs[1].numChannels = -1; } },
        { "an output of -2 channels", seule, [] (Vst::ProcessData& d) { d.outputs[0].numChannels = -2; } },
        { "64-bit buffers in a 32-bit setup", seule,
          [] (Vst::ProcessData& d) {
              d.symbolicSampleSize = Vst::kSample64;
              d.inputs[0].channelBuffers64 = d.outputs[0].channelBuffers64 = pointeursDoubles;
          } },
    };
    for (auto& canal : doubles)
        for (size_t i = 0; i < std::size (canal); ++i)
            canal[i] = std::sin (0.01 * (double) i);
    const std::vector<double> doublesAvant (&doubles[0][0], &doubles[0][0] + 2 * std::size (doubles[0]));

    for (const auto& r : refus)
    {
        Composant c (fabrique, 512, r.disposition);
        ASSERT_EQ (c.preparation, kResultOk) << r.nom;
        auto signal = salves (512 + 64), cle = salves (512 + 64);
        const auto avant = signal, cleAvant = cle;
        {
            const CompteurAllocations compteur;
            EXPECT_EQ (c.traiter (signal, 0, 512, { false, false, &cle, r.changer }), kInvalidArgument) << r.nom;
            EXPECT_EQ (compteur.allocations(), 0) << r.nom;
        }
        EXPECT_EQ (ecarts (signal, avant), 0) << r.nom;
        EXPECT_EQ (ecarts (cle, cleAvant), 0) << r.nom;
        EXPECT_EQ (std::vector<double> (&doubles[0][0], &doubles[0][0] + 2 * std::size (doubles[0])), doublesAvant)
            << r.nom;
        EXPECT_EQ (c.traiter (signal, 0, 512, { false, false, &cle }), kResultOk)
            << r.nom << ": a conforming call after it";
    }
}

TEST_F (Module, ACallWithNothingToReadOrWriteCostsOneSilentBlockAtMost)
{
    // A call whose arrays are missing goes over spare channels of at most 4096 samples, and
    // one with neither array runs as one such piece: afterwards the component hears what one
    // that got a conforming call of `silence` samples instead hears (silent where the inputs
    // were missing).
    struct Cas
    {
        const char* nom;
        int32 annonce;
        int longueur;
        bool sansEntrees, sansSorties;
        int silence;
    };
    const Cas cas[] = {
        { "INT_MAX samples without arrays", 512, INT_MAX, true, true, 512 },
        { "100000 samples without arrays, 16777216 announced", 16777216, 100000, true, true, 4096 },
        { "10000 samples without inputs, 16777216 announced", 16777216, 10000, true, false, 10000 },
        { "3000 samples without outputs", 512, 3000, false, true, 3000 },
    };
    for (const auto& k : cas)
    {
        Composant essai (fabrique, k.annonce), temoin (fabrique, k.annonce);
        ASSERT_EQ (essai.preparation, kResultOk) << k.nom;
        auto a = salves (40000), b = a;
        essai.traiter (a, 0, 4096);
        temoin.traiter (b, 0, 4096);
        // Only the arrays the call has are read or written, over at most 10000 samples here.
        auto rebut = salves (10000);
        auto entendu = k.sansEntrees ? Canaux (2, std::vector<float> ((size_t) k.silence)) : rebut;
        EXPECT_EQ (essai.traiter (rebut, 0, k.longueur, { k.sansEntrees, k.sansSorties }), kResultOk) << k.nom;
        temoin.traiter (entendu, 0, k.silence);
        for (auto* s : { &a, &b })
            for (auto& canal : *s)
                std::fill (canal.begin(), canal.begin() + 4096, 0.0f);
        essai.traiter (a, 4096, 40000 - 4096);
        temoin.traiter (b, 4096, 40000 - 4096);
        EXPECT_EQ (ecarts (a, b), 0) << k.nom;
    }
}

TEST_F (Module, HugeAnnouncedBlocksPrepareLittleAndStillProcess)
{
    // Announced sizes that no call needs: the wrapper's channels stay small (JUCE's scratch is
    // capped, the spare ones bounded, nothing is prepared for 64-bit processing) and a long
    // call gives what a component announced at 4096 gives.
    const int32 annonces[] = { 16777216, 1 << 30, INT_MAX };
    for (const auto annonce : annonces)
    {
        // Against what a component announced at 4096 takes, made first (the sanitizers' shadow
        // memory counts too).
        const auto avantTemoin = memoireResidente();
        ASSERT_GT (avantTemoin, 0);
        Composant temoin (fabrique, 4096);
        const auto avant = memoireResidente();
        Composant c (fabrique, annonce);
        ASSERT_EQ (c.preparation, kResultOk) << annonce;
        EXPECT_LT (memoireResidente() - avant, avant - avantTemoin + (32L << 20)) << annonce;

        auto a = salves (70000), b = a;
        EXPECT_EQ (c.traiter (a, 0, 70000), kResultOk) << annonce;
        for (int debut = 0; debut < 70000; debut += 4096)
            temoin.traiter (b, debut, std::min (4096, 70000 - debut));
        EXPECT_EQ (ecarts (a, b), 0) << annonce;
    }
}

TEST_F (Module, ALayoutChangedWhileInactiveIsPreparedFor)
{
    // Set up mono with a mono key, then, deactivated, stereo with a stereo key: the calls get
    // the channels of the new layout, as a component set up that way from the start does.
    Composant c (fabrique, 512, { 1, Cle::mono }), temoin (fabrique, 512, { 2, Cle::stereo });
    ASSERT_EQ (c.preparation, kResultOk);
    c.processeur->setProcessing (false);
    c.composant->setActive (false);
    Vst::SpeakerArrangement entrees[2] = { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo };
    Vst::SpeakerArrangement sortie = Vst::SpeakerArr::kStereo;
    ASSERT_EQ (c.processeur->setBusArrangements (entrees, 2, &sortie, 1), kResultTrue);
    c.composant->activateBus (Vst::kAudio, Vst::kInput, 1, true);
    c.composant->setActive (true);
    c.processeur->setProcessing (true);
    c.disposition = { 2, Cle::stereo };

    auto a = salves (20000), b = a, cle = salves (20000);
    for (int debut = 0; debut < 20000; debut += 512)
    {
        const CompteurAllocations compteur;
        EXPECT_EQ (c.traiter (a, debut, std::min (512, 20000 - debut), { false, false, &cle }), kResultOk);
        EXPECT_EQ (compteur.allocations(), 0) << debut;
        temoin.traiter (b, debut, std::min (512, 20000 - debut), { false, false, &cle });
    }
    EXPECT_EQ (ecarts (a, b), 0);
}

TEST_F (Module, AContentScaleOutsideItsBoundsIsIgnored)
{
    Composant c (fabrique, 512);
    Fenetre fenetre (fabrique, c);
    ASSERT_NE (fenetre.vue, nullptr);
    IPlugViewContentScaleSupport* echelle = nullptr;
    ASSERT_EQ (fenetre.vue->queryInterface (IPlugViewContentScaleSupport_iid, reinterpret_cast<void**> (&echelle)),
               kResultOk);

    const auto attendreTaille = [&] (int32 largeur) {
        // The wrapper resizes the editor on its message thread.
        for (int i = 0; i < 250 && fenetre.taille().getWidth() != largeur; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        return fenetre.taille();
    };
    const auto une = attendreTaille (fenetre.taille().getWidth());
    ASSERT_GT (une.getWidth(), 0);
    ASSERT_EQ (echelle->setContentScaleFactor (2.0f), kResultTrue);
    const auto deux = attendreTaille (2 * une.getWidth());
    ASSERT_EQ (deux.getWidth(), 2 * une.getWidth());
    ASSERT_EQ (deux.getHeight(), 2 * une.getHeight());

    const float nonValides[] = { std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 0.0f,
                                 -1.0f,
                                 1e-6f,
                                 0.2f,
                                 4.01f,
                                 8.0f,
                                 1e9f,
                                 std::numeric_limits<float>::max() };
    for (const auto e : nonValides)
    {
        EXPECT_EQ (echelle->setContentScaleFactor (e), kResultFalse) << e;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        const auto t = fenetre.taille();
        EXPECT_EQ (t.getWidth(), deux.getWidth()) << e;
        EXPECT_EQ (t.getHeight(), deux.getHeight()) << e;
    }
    EXPECT_EQ (echelle->setContentScaleFactor (4.0f), kResultTrue);
    EXPECT_EQ (attendreTaille (4 * une.getWidth()).getWidth(), 4 * une.getWidth()) << "the largest scale taken";
    echelle->release();
}

// The SDK's interfaces are released through release(), never deleted through a base pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace
{
/** A host's stream over a saved state, as the SDK allows it to behave: the bytes in pieces of
    any size, with or without a size it announces (ISizeableStream, possibly wrong), and the
    faults a stream can have: a read that fails, an end before the last byte, a count of bytes
    read that is not what it was asked for. */
class FluxHote final : public IBStream, public ISizeableStream
{
public:
    struct Conduite
    {
        int32 morceau = INT_MAX; // bytes a read gives at most
        bool taille = false;     // offers ISizeableStream
        int64 annonce = -1;      // the size it announces; -1 for the real one
        long finA = -1;          // ends after this many bytes (-1: at the end)
        int echecAuAppel = -1;   // this read (from 0) and the later ones fail
        int fauxAuAppel = -1;    // this read reports what it was asked for plus `ecartFaux`
        int64 ecartFaux = 0;
        bool fauxALaFin = false;      // a read that reaches the end fails, with its count (the SDK's file stream)
        bool echecAvecOctets = false; // the reads that fail still give their bytes
        bool sansFin = false;         // never ends: zeros after its bytes
    };

    /** The stream stands at `debut` at first. */
    FluxHote (std::vector<char> contenu, Conduite c, long debut = 0)
        : octets (std::move (contenu)),
          conduite (c),
          position (debut)
    {
    }

    tresult PLUGIN_API queryInterface (const TUID demande, void** objet) override
    {
        if (FUnknownPrivate::iidEqual (demande, IBStream_iid) || FUnknownPrivate::iidEqual (demande, FUnknown_iid))
        {
            *objet = static_cast<IBStream*> (this);
            return kResultOk;
        }
        if (conduite.taille && FUnknownPrivate::iidEqual (demande, ISizeableStream_iid))
        {
            *objet = static_cast<ISizeableStream*> (this);
            return kResultOk;
        }
        *objet = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; } // lives on the test's stack
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void* tampon, int32 n, int32* lus) override
    {
        const auto appel = appels++;
        const auto echec = conduite.echecAuAppel >= 0 && appel >= conduite.echecAuAppel;
        if (echec && ! conduite.echecAvecOctets)
        {
            *lus = 0;
            return kResultFalse;
        }
        const auto taille = (long) octets.size();
        const auto fin = conduite.sansFin ? LONG_MAX : conduite.finA >= 0 ? std::min (taille, conduite.finA) : taille;
        const auto k = (int32) std::max (0L, std::min ({ (long) n, (long) conduite.morceau, fin - position }));
        const auto copies = std::clamp (taille - position, 0L, (long) k);
        if (copies > 0)
            std::memcpy (tampon, octets.data() + position, (size_t) copies);
        std::memset (static_cast<char*> (tampon) + copies, 0, (size_t) (k - copies));
        position += k;
        donnes += k;
        *lus = appel == conduite.fauxAuAppel ? (int32) std::clamp<int64> (n + conduite.ecartFaux, INT_MIN, INT_MAX) : k;
        return echec || (conduite.fauxALaFin && position >= fin) ? kResultFalse : kResultOk;
    }
    tresult PLUGIN_API write (void*, int32, int32*) override { return kResultFalse; }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* resultat) override
    {
        if (mode != kIBSeekSet)
            return kResultFalse;
        position = (long) pos;
        if (resultat != nullptr)
            *resultat = position;
        return kResultTrue;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = position;
        return kResultTrue;
    }
    tresult PLUGIN_API getStreamSize (int64& taille) override
    {
        taille = conduite.annonce >= 0 ? conduite.annonce : (int64) octets.size();
        return kResultOk;
    }
    tresult PLUGIN_API setStreamSize (int64) override { return kResultFalse; }

    /** The bytes its reads gave. */
    long donnes = 0;

private:
    std::vector<char> octets;
    Conduite conduite;
    long position;
    int appels = 0;
};
#pragma GCC diagnostic pop

/** The threshold a component's saved state holds, in dB. */
double seuilDe (Vst::IComponent& composant)
{
    Flux f;
    if (composant.getState (&f) != kResultOk)
        return NAN;
    const std::string texte (f.octets.begin(), f.octets.end());
    const std::string marque = "id=\"seuil\" value=\"";
    const auto ou = texte.find (marque);
    return ou == std::string::npos ? NAN : std::strtod (texte.c_str() + ou + marque.size(), nullptr);
}

/** A component's saved state with its threshold's stored text replaced, of the same length. */
std::vector<char> avecSeuil (std::vector<char> etat, const std::string& ancien, const std::string& nouveau)
{
    std::string texte (etat.begin(), etat.end());
    const auto ou = texte.find ("id=\"seuil\" value=\"" + ancien + "\"");
    if (ou == std::string::npos || ancien.size() != nouveau.size())
        return {};
    texte.replace (ou + 18, ancien.size(), nouveau);
    return { texte.begin(), texte.end() };
}
} // namespace

TEST_F (Module, SavedStatesLoadThroughAnyLegalStreamAndOnlyWhenWhole)
{
    Composant c (fabrique, 512);
    ASSERT_EQ (c.preparation, kResultOk);
    Flux defaut;
    ASSERT_EQ (c.composant->getState (&defaut), kResultOk);
    const auto avant = avecSeuil (defaut.octets, "-40.0", "-55.5"); // the settings the project has
    const auto sauve = avecSeuil (defaut.octets, "-40.0", "-70.2"); // the state the host loads
    ASSERT_FALSE (sauve.empty());
    const auto n = (long) sauve.size();

    // The plug-in's block ("VC2!", the text's length, the text and a zero), then the wrapper's
    // private data framed by 8 zero bytes before it and its length and "JUCEPrivateData" after.
    uint64_t prive = 0;
    std::memcpy (&prive, sauve.data() + n - 23, 8);
    ASSERT_LT (prive, 64u);
    const std::vector<char> bloc (sauve.begin(), sauve.end() - (long) prive - 31);
    const auto nb = (long) bloc.size();
    uint32_t texte = 0;
    std::memcpy (&texte, bloc.data() + 4, 4);
    ASSERT_EQ (std::string (bloc.begin(), bloc.begin() + 4), "VC2!");
    ASSERT_EQ ((long) texte + 9, nb);
    ASSERT_EQ (std::string (sauve.begin() + nb, sauve.begin() + nb + 8), std::string (8, '\0'));

    const std::string hote = "the host's own bytes\x01\x02", autres = "bytes the host keeps after the state";

    using C = FluxHote::Conduite;
    enum class Etat
    {
        entier,       // as the wrapper writes it
        seul,         // the plug-in's block alone, without the wrapper's private data
        aucun,        // no state at all
        compteEnorme, // "VC2!" and a text length no state reaches
        abime         // its private data's length damaged
    };
    struct Cas
    {
        const char* nom;
        C conduite;
        bool charge;
        std::string apres = {}; // the host's bytes after the state
        std::string avant = {}; // before it, the stream standing at the state
        Etat etat = Etat::entier;
        bool aZero = false; // the stream stands at the host's bytes before the state
    };
    const auto finEnEchec = [] (int32 morceau, bool taille) {
        C conduite { morceau, taille };
        conduite.fauxALaFin = true;
        return conduite;
    };
    const auto sansFin = [] (int32 morceau, bool taille) {
        C conduite { morceau, taille };
        conduite.sansFin = true;
        return conduite;
    };
    const Cas cas[] = {
        { "whole", {}, true },
        { "whole, sized", { INT_MAX, true }, true },
        { "pieces of 1", { 1 }, true },
        { "pieces of 1, sized", { 1, true }, true },
        { "pieces of 7", { 7 }, true },
        { "pieces of 7, sized", { 7, true }, true },
        { "pieces of 4095", { 4095 }, true },
        { "pieces of 4095, sized", { 4095, true }, true },
        { "sized at half its length", { 7, true, n / 2 }, true },
        { "sized at twice its length", { 7, true, 2 * n }, true },
        { "sized at 0", { 7, true, 0 }, true },
        { "failing at once", { INT_MAX, false, -1, -1, 0 }, false },
        { "failing at once, sized", { INT_MAX, true, -1, -1, 0 }, false },
        { "failing half way", { 7, false, -1, -1, (int) (n / 14) }, false },
        { "failing half way, sized", { 7, true, -1, -1, (int) (n / 14) }, false },
        { "failing half way, its bytes still given", { 7, false, -1, -1, (int) (n / 14), -1, 0, false, true }, false },
        { "ending half way", { 7, false, -1, n / 2 }, false },
        { "ending half way, sized", { 7, true, -1, n / 2 }, false },
        { "ending one byte short, sized", { INT_MAX, true, -1, n - 1 }, false },
        { "zero bytes", { INT_MAX, false, -1, 0 }, false },
        { "zero bytes, sized", { INT_MAX, true, -1, 0 }, false },
        { "a count larger than asked", { 7, false, -1, -1, -1, 3, 1 << 20 }, false },
        { "a count larger than asked, sized", { 4095, true, -1, -1, -1, 0, 8192 }, false },
        { "a count one larger than asked", { INT_MAX, false, -1, -1, -1, 0, 1 }, false },
        { "a negative count", { 7, false, -1, -1, -1, 2, -(1 << 20) }, false },
        { "a negative count, sized", { 7, true, -1, -1, -1, 0, INT_MIN }, false },
        // The SDK's file stream fails a read that meets the end of its file, with its count.
        { "the last read failing with its bytes", finEnEchec (INT_MAX, false), true },
        { "the last read failing with its bytes, sized", finEnEchec (4096, true), true },
        { "the last read failing with its bytes, pieces of 7", finEnEchec (7, false), true },
        // A state where the stream stands, whatever comes before or after it.
        { "whole, then other bytes", {}, true, autres },
        { "whole, then other bytes, sized", { INT_MAX, true }, true, autres },
        { "whole, then other bytes, pieces of 7, sized", { 7, true }, true, autres },
        { "whole, then zeros", { 4095, true }, true, std::string (64, '\0') },
        { "whole, then zeros for ever", sansFin (4096, false), true },
        { "after the host's bytes", {}, true, {}, hote },
        { "after the host's bytes, sized", { 7, true }, true, {}, hote },
        { "between the host's bytes, sized", { INT_MAX, true }, true, autres, hote },
        { "the host's bytes where the stream stands", {}, false, {}, hote, Etat::entier, true },
        { "the host's bytes where the stream stands, sized", { 7, true }, false, {}, hote, Etat::entier, true },
        // The plug-in's block without the wrapper's private data.
        { "the block alone", {}, true, {}, {}, Etat::seul },
        { "the block alone, sized", { 7, true }, true, {}, {}, Etat::seul },
        { "the block alone, then other bytes", { INT_MAX, true }, true, autres, {}, Etat::seul },
        { "the block alone, one byte short", { 7, false, -1, nb - 1 }, false, {}, {}, Etat::seul },
        { "a damaged private-data length", { 7, true }, true, {}, {}, Etat::abime },
        { "a damaged private-data length, then other bytes", { 7, true }, false, autres, {}, Etat::abime },
        { "cut short in its private data", { 7, false, -1, nb + 12 }, false },
        // Streams that never end.
        { "the block, then zeros for ever", sansFin (4096, false), false, {}, {}, Etat::seul },
        { "the block, then zeros for ever, in bytes", sansFin (1, false), false, {}, {}, Etat::seul },
        { "zeros for ever", sansFin (4096, true), false, {}, {}, Etat::aucun },
        { "a text longer than any state, for ever", sansFin (4096, false), false, {}, {}, Etat::compteEnorme },
    };
    for (const auto& k : cas)
    {
        FluxHote d (avant, {});
        ASSERT_EQ (c.composant->setState (&d), kResultOk) << k.nom;
        ASSERT_NEAR (seuilDe (*c.composant), -55.5, 1e-4) << k.nom;

        std::vector<char> contenu (k.avant.begin(), k.avant.end());
        const std::vector<char> enorme = { 'V', 'C', '2', '!', '\xf0', '\xff', '\xff', '\x7f' };
        auto abime = sauve;
        abime[(size_t) n - 23] ^= 0x40;
        const auto& etat = k.etat == Etat::entier  ? sauve
                           : k.etat == Etat::seul  ? bloc
                           : k.etat == Etat::abime ? abime
                                                   : enorme;
        if (k.etat != Etat::aucun)
            contenu.insert (contenu.end(), etat.begin(), etat.end());
        contenu.insert (contenu.end(), k.apres.begin(), k.apres.end());

        FluxHote f (contenu, k.conduite, k.aZero ? 0 : (long) k.avant.size());
        EXPECT_EQ (c.composant->setState (&f), k.charge ? kResultOk : kResultFalse) << k.nom;
        EXPECT_NEAR (seuilDe (*c.composant), k.charge ? -70.2 : -55.5, 1e-4) << k.nom;

        // Nothing past a whole state is read (the host's bytes after it stay unread), but the
        // few bytes that show a block has no private data; a stream that never ends is read
        // only so far.
        if (k.charge)
            EXPECT_LE (f.donnes, k.etat == Etat::seul ? nb + 8 : n) << k.nom;
        else
            EXPECT_LT (f.donnes, 4L << 20) << k.nom;
    }

    // The component still processes after all of them.
    auto signal = salves (4096);
    EXPECT_EQ (c.traiter (signal, 0, 512), kResultOk);
}

TEST_F (Module, ArrangementsWithoutTheirArraysAreRefusedAndChangeNothing)
{
    Composant c (fabrique, 512, { 1, Cle::mono });
    ASSERT_EQ (c.disposee, kResultTrue);
    c.processeur->setProcessing (false);
    c.composant->setActive (false);

    const auto disposition = [&] {
        std::vector<Vst::SpeakerArrangement> a;
        for (const auto sens : { Vst::kInput, Vst::kOutput })
            for (int32 b = 0; b < c.composant->getBusCount (Vst::kAudio, sens); ++b)
            {
                Vst::SpeakerArrangement s = 0;
                c.processeur->getBusArrangement (sens, b, s);
                a.push_back (s);
            }
        return a;
    };
    const auto avant = disposition();
    Vst::SpeakerArrangement stereo[2] = { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo };
    struct Cas
    {
        const char* nom;
        Vst::SpeakerArrangement* entrees;
        int32 nbEntrees;
        Vst::SpeakerArrangement* sorties;
        int32 nbSorties;
    };
    const Cas cas[] = {
        { "no input array", nullptr, 2, stereo, 1 },
        { "no output array", stereo, 2, nullptr, 1 },
        { "neither array", nullptr, 1, nullptr, 1 },
        { "no input array for one bus", nullptr, 1, stereo, 1 },
        { "no input array, a count of -1", nullptr, -1, stereo, 1 },
        { "no output array, a count of -1", stereo, 2, nullptr, -1 },
        { "a negative input count with its array", stereo, INT_MIN, stereo, 1 },
        { "a negative output count with its array", stereo, 2, stereo, -1 },
    };
    for (const auto& k : cas)
    {
        EXPECT_EQ (c.processeur->setBusArrangements (k.entrees, k.nbEntrees, k.sorties, k.nbSorties), kInvalidArgument)
            << k.nom;
        EXPECT_EQ (disposition(), avant) << k.nom;
    }

    // The same component then takes a conforming arrangement and processes in it.
    ASSERT_EQ (c.processeur->setBusArrangements (stereo, 2, stereo, 1), kResultTrue);
    EXPECT_NE (disposition(), avant);
    c.composant->setActive (true);
    c.processeur->setProcessing (true);
    c.disposition = { 2, Cle::stereo };
    auto signal = salves (1024), cle = salves (1024);
    EXPECT_EQ (c.traiter (signal, 0, 512, { false, false, &cle }), kResultOk);
}

TEST_F (Module, SampleRatesAboveTheCeilingAreRefusedAndNothingThrows)
{
    // The component as a host sets it up: the rate, then the activation; a refused rate leaves
    // the last accepted one, and nothing leaves an entry point as an exception. A rate too
    // small to run the engine counts as 48 kHz.
    struct Cas
    {
        const char* nom;
        double frequence;
        bool acceptee;
        double comptee; // the rate the plug-in runs at
    };
    const Cas cas[] = {
        { "768 kHz", 768000.0, true, 768000.0 },
        { "the ceiling", DORMELLA_FREQUENCE_MAX, true, DORMELLA_FREQUENCE_MAX },
        { "just above", std::nextafter (DORMELLA_FREQUENCE_MAX, 1e300), false, 48000.0 },
        { "1e9 Hz", 1e9, false, 48000.0 },
        { "1e11 Hz", 1e11, false, 48000.0 },
        { "infinite", std::numeric_limits<double>::infinity(), false, 48000.0 },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), false, 48000.0 },
        { "10 Hz", 10.0, true, 10.0 },
        { "the smallest normal number", std::numeric_limits<double>::min(), true, std::numeric_limits<double>::min() },
        { "subnormal, 1e-310 Hz", 1e-310, true, 48000.0 },
        { "the smallest subnormal", std::numeric_limits<double>::denorm_min(), true, 48000.0 },
        { "0 Hz", 0.0, true, 48000.0 },
        { "-44100 Hz", -44100.0, true, 48000.0 },
    };
    Automation ecoute;
    {
        Composant c (fabrique, 512);
        ecoute.id = idDe (fabrique, c, "Key Listen");
    }
    ecoute.valeur = 1.0;
    ASSERT_NE (ecoute.id, 0u);
    for (const auto& k : cas)
    {
        Composant c (fabrique, 512); // active at 48 kHz: a latency of 240 samples
        ASSERT_EQ (c.preparation, kResultOk) << k.nom;
        c.processeur->setProcessing (false);
        c.composant->setActive (false);

        const auto avant = memoireResidente();
        Vst::ProcessSetup reglage { Vst::kRealtime, Vst::kSample32, 512, k.frequence };
        EXPECT_EQ (c.processeur->setupProcessing (reglage), k.acceptee ? kResultTrue : kResultFalse) << k.nom;
        EXPECT_EQ (c.composant->setActive (true), kResultOk) << k.nom;
        // The capture of the automatic settings (6 s of stereo at the rate, twice) is the most.
        EXPECT_LT (memoireResidente() - avant, (long) (2 * 6 * 2 * 4 * DORMELLA_FREQUENCE_MAX) + (64L << 20)) << k.nom;
        c.processeur->setProcessing (true);

        const auto latence = (uint32) std::max (1L, std::lround (k.comptee * 0.005));
        EXPECT_EQ (c.processeur->getLatencySamples(), latence) << k.nom;
        // At the defaults, then with Key Listen, which outputs the filtered key.
        auto signal = salves (8192);
        for (int debut = 0; debut < 8192; debut += 512)
            EXPECT_EQ (
                c.traiter (signal, debut, 512, { false, false, nullptr, nullptr, debut < 4096 ? nullptr : &ecoute }),
                kResultOk)
                << k.nom;
        for (const auto& canal : signal)
            EXPECT_TRUE (std::all_of (canal.begin(), canal.end(), [] (float v) { return std::isfinite (v); })) << k.nom;
    }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace
{
/** A host's parameter changes: one queue per parameter, each with one point. */
class ChangementsTous final : public Vst::IParameterChanges
{
public:
    class File final : public Vst::IParamValueQueue
    {
    public:
        tresult PLUGIN_API queryInterface (const TUID, void** objet) override
        {
            *objet = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return 1; }
        tresult PLUGIN_API getPoint (int32, int32& decalage, Vst::ParamValue& v) override
        {
            decalage = 0;
            v = valeur;
            return kResultOk;
        }
        tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

        Vst::ParamID id = 0;
        Vst::ParamValue valeur = 0.0;
    };

    explicit ChangementsTous (const std::vector<Vst::ParamID>& ids)
        : files (ids.size())
    {
        for (size_t i = 0; i < ids.size(); ++i)
            files[i].id = ids[i];
    }

    /** The same point on every queue. */
    void fixer (Vst::ParamValue v)
    {
        for (auto& f : files)
            f.valeur = v;
    }

    tresult PLUGIN_API queryInterface (const TUID, void** objet) override
    {
        *objet = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int32 PLUGIN_API getParameterCount() override { return (int32) files.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 i) override { return &files.at ((size_t) i); }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

    std::vector<File> files;
};
} // namespace
#pragma GCC diagnostic pop

TEST_F (Module, ValuesThatAreNoNumberLeaveEveryParameterAsItWas)
{
    Composant c (fabrique, 512);
    Fenetre fenetre (fabrique, c); // the controller, connected to the component
    ASSERT_NE (fenetre.controleur, nullptr);
    std::vector<Vst::ParamID> ids;
    for (int32 i = 0; i < fenetre.controleur->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        fenetre.controleur->getParameterInfo (i, info);
        ids.push_back (info.id);
    }
    ASSERT_EQ (ids.size(), 16u) << "15 parameters and the wrapper's bypass";

    // Every parameter moved off its default first, so that a value lost would show.
    ChangementsTous changements (ids);
    changements.fixer (0.375);
    auto signal = salves (48000);
    ASSERT_EQ (c.traiter (signal, 0, 512, { false, false, nullptr, nullptr, &changements }), kResultOk);
    const auto etat = [&] {
        Flux f;
        EXPECT_EQ (c.composant->getState (&f), kResultOk);
        return f.octets;
    };
    const auto avant = etat();
    std::vector<Vst::ParamValue> normalisees;
    for (const auto id : ids)
        normalisees.push_back (fenetre.controleur->getParamNormalized (id));

    const double nonNombres[] = { std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() };
    int debut = 512;
    for (const auto v : nonNombres)
    {
        changements.fixer (v);
        EXPECT_EQ (c.traiter (signal, debut, 512, { false, false, nullptr, nullptr, &changements }), kResultOk) << v;
        debut += 512;
        EXPECT_EQ (etat(), avant) << "through the host's queue: " << v;

        for (const auto id : ids)
            fenetre.controleur->setParamNormalized (id, v);
        EXPECT_EQ (etat(), avant) << "through the controller: " << v;
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ (fenetre.controleur->getParamNormalized (ids[i]), normalisees[i]) << v << ", parameter " << i;
    }
    EXPECT_TRUE (
        std::all_of (signal[0].begin(), signal[0].begin() + debut, [] (float s) { return std::isfinite (s); }));

    // A fresh component reads that state back to the same settings.
    Composant relu (fabrique, 512);
    Flux f (avant);
    ASSERT_EQ (relu.composant->setState (&f), kResultOk);
    Flux relue;
    ASSERT_EQ (relu.composant->getState (&relue), kResultOk);
    EXPECT_EQ (relue.octets, avant);

    // A value that is a number still moves them.
    changements.fixer (0.625);
    ASSERT_EQ (c.traiter (signal, debut, 512, { false, false, nullptr, nullptr, &changements }), kResultOk);
    EXPECT_NE (etat(), avant);

    // One queue of a block with a point that is no number: every other parameter of that block,
    // before or after it, takes its own change, as in a block without that queue.
    for (const size_t nonNombre : { (size_t) 0, ids.size() / 2, ids.size() - 2, ids.size() - 1 })
    {
        Composant avec (fabrique, 512), sans (fabrique, 512);
        std::vector<Vst::ParamID> autres (ids);
        autres.erase (autres.begin() + (long) nonNombre);
        ChangementsTous tous (ids), sauf (autres);
        for (size_t i = 0; i < ids.size(); ++i)
            tous.files[i].valeur = 0.1 + 0.05 * (double) i;
        tous.files[nonNombre].valeur = std::numeric_limits<double>::quiet_NaN();
        for (size_t i = 0; i < autres.size(); ++i)
            sauf.files[i].valeur = tous.files[i < nonNombre ? i : i + 1].valeur;

        Flux etatNeuf;
        ASSERT_EQ (sans.composant->getState (&etatNeuf), kResultOk);
        auto a = salves (512), b = salves (512);
        ASSERT_EQ (avec.traiter (a, 0, 512, { false, false, nullptr, nullptr, &tous }), kResultOk);
        ASSERT_EQ (sans.traiter (b, 0, 512, { false, false, nullptr, nullptr, &sauf }), kResultOk);
        Flux etatAvec, etatSans;
        ASSERT_EQ (avec.composant->getState (&etatAvec), kResultOk);
        ASSERT_EQ (sans.composant->getState (&etatSans), kResultOk);
        EXPECT_EQ (etatAvec.octets, etatSans.octets) << "no number on queue " << nonNombre;
        EXPECT_EQ (ecarts (a, b), 0) << "no number on queue " << nonNombre;
        EXPECT_NE (etatSans.octets, etatNeuf.octets) << "the block moves the parameters";
    }
}

namespace
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

/** The host's handler of the controller's edits: what it was told, and from which threads. A
    host's handler belongs to its own thread; a call from any other is noted. */
class Gestionnaire final : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API queryInterface (const TUID demande, void** objet) override
    {
        return interfaceDe (this, Vst::IComponentHandler_iid, demande, objet);
    }
    uint32 PLUGIN_API addRef() override { return 1; } // lives on the test's stack
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return noter ("beginEdit"); }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue v) override
    {
        const std::lock_guard<std::mutex> g (verrou);
        if (std::this_thread::get_id() == hote)
            valeurs[id] = v;
        return noterSousVerrou ("performEdit");
    }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return noter ("endEdit"); }
    tresult PLUGIN_API restartComponent (int32) override { return noter ("restartComponent"); }

    /** The value the host was told of, on its own thread, or -1. */
    Vst::ParamValue valeur (Vst::ParamID id)
    {
        const std::lock_guard<std::mutex> g (verrou);
        const auto v = valeurs.find (id);
        return v == valeurs.end() ? -1.0 : v->second;
    }

    std::vector<std::string> horsFil()
    {
        const std::lock_guard<std::mutex> g (verrou);
        return appelsHorsFil;
    }

    const std::thread::id hote = std::this_thread::get_id();

private:
    tresult noter (const char* appel)
    {
        const std::lock_guard<std::mutex> g (verrou);
        return noterSousVerrou (appel);
    }
    tresult noterSousVerrou (const char* appel)
    {
        if (std::this_thread::get_id() != hote)
            appelsHorsFil.push_back (appel);
        return kResultOk;
    }

    std::mutex verrou;
    std::map<Vst::ParamID, Vst::ParamValue> valeurs;
    std::vector<std::string> appelsHorsFil;
};

/** The changes a processor hands the host in a process call: the last point of each queue. */
class Sorties final : public Vst::IParameterChanges
{
public:
    class File final : public Vst::IParamValueQueue
    {
    public:
        tresult PLUGIN_API queryInterface (const TUID, void** objet) override
        {
            *objet = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return points; }
        tresult PLUGIN_API getPoint (int32, int32& decalage, Vst::ParamValue& v) override
        {
            decalage = 0;
            v = valeur;
            return points > 0 ? kResultOk : kResultFalse;
        }
        tresult PLUGIN_API addPoint (int32, Vst::ParamValue v, int32& index) override
        {
            index = points++;
            valeur = v;
            return kResultOk;
        }

        Vst::ParamID id = 0;
        Vst::ParamValue valeur = 0.0;
        int32 points = 0;
    };

    tresult PLUGIN_API queryInterface (const TUID, void** objet) override
    {
        *objet = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int32 PLUGIN_API getParameterCount() override { return n; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 i) override
    {
        return i >= 0 && i < n ? &files[(size_t) i] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        for (index = 0; index < n; ++index)
            if (files[(size_t) index].id == id)
                return &files[(size_t) index];
        if (n == (int32) files.size())
            return nullptr;
        files[(size_t) n] = {};
        files[(size_t) n].id = id;
        return &files[(size_t) n++];
    }

    /** Empties the queues for the next call. */
    void vider() { n = 0; }

private:
    std::array<File, 32> files {};
    int32 n = 0;
};
#pragma GCC diagnostic pop
} // namespace

TEST_F (Module, ALeadersChangeWithTheWindowClosedReachesTheHostOnItsOwnThreadOnly)
{
    // No view: JUCE runs its own message thread inside the module, and the member's calls from
    // the network run there. The host sets the instance up, processes and saves from this
    // thread while the leader moves the attack.
    struct Cas
    {
        const char* nom;
        bool boucle;                 // the host's context offers its run loop
        void (*entree) (Composant&); // else the host's thread comes into the plug-in so
    };
    const Cas tous[] = {
        { "a run loop in the host's context", true, nullptr },
        { "no run loop, an activation", false,
          [] (Composant& c) {
              c.processeur->setProcessing (false);
              c.composant->setActive (false);
              c.composant->setActive (true);
              c.processeur->setProcessing (true);
          } },
        { "no run loop, a save", false,
          [] (Composant& c) {
              Flux etat;
              EXPECT_EQ (c.composant->getState (&etat), kResultOk);
          } },
    };
    for (const auto& cas : tous)
    {
        SCOPED_TRACE (cas.nom);
        ContexteHote contexte;
        Chef chef;
        ASSERT_TRUE (chef.lance());
        Gestionnaire gestionnaire;
        {
            Composant c (fabrique, 512);
            Fenetre controleur (fabrique, c, false, cas.boucle ? &contexte : nullptr);
            ASSERT_NE (controleur.controleur, nullptr);
            ASSERT_EQ (controleur.controleur->setComponentHandler (&gestionnaire), kResultTrue);
            EXPECT_EQ (contexte.minuteries.size(), cas.boucle ? 1u : 0u);
            Vst::ParamID attaque = 0;
            for (int32 i = 0; i < controleur.controleur->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info {};
                controleur.controleur->getParameterInfo (i, info);
                if (info.title[0] == 'A' && info.title[1] == 't' && info.title[2] == 't') // "Attack"
                    attaque = info.id;
            }
            ASSERT_NE (attaque, 0u);

            const auto bonjour = chef.attendre ("\"type\": \"bonjour\"", 10000);
            ASSERT_FALSE (bonjour.empty()) << "the member did not join the leader";
            chef.commande ("regler " + bonjour.substr (0, bonjour.find (' ')) + " attaque brut 7");

            auto signal = salves (48000);
            Sorties sorties;
            Vst::ParamValue sortie = -1.0; // the attack as the processor's output changes gave it
            int tours = 0;
            bool rapporte = false; // the member reported the attack of 7 ms to the leader
            // One turn of the host: a process call, what it hands on to the controller, its view
            // of the controller, its run loop, and once the plug-in may have made the change, a
            // save.
            bool sauver = cas.boucle;
            const auto tour = [&] {
                sorties.vider();
                EXPECT_EQ (c.traiter (signal, (tours++ % 90) * 512, 512,
                                      { false, false, nullptr, nullptr, nullptr, &sorties }),
                           kResultOk);
                for (int32 i = 0; i < sorties.getParameterCount(); ++i)
                    if (auto* file = sorties.getParameterData (i); file->getParameterId() == attaque)
                    {
                        int32 decalage = 0;
                        EXPECT_EQ (file->getPoint (file->getPointCount() - 1, decalage, sortie), kResultOk);
                        controleur.controleur->setParamNormalized (attaque, sortie);
                    }
                if (sauver)
                {
                    Flux etat;
                    EXPECT_EQ (c.composant->getState (&etat), kResultOk);
                }
                for (int32 i = 0; i < controleur.controleur->getParameterCount(); ++i)
                {
                    Vst::ParameterInfo info {};
                    controleur.controleur->getParameterInfo (i, info);
                    controleur.controleur->getParamNormalized (info.id);
                }
                contexte.tourner();
                rapporte = ! chef.attendre ("\"texte\": \"7.0 ms\"", 0).empty();
                std::this_thread::sleep_for (std::chrono::milliseconds (25));
            };
            const auto entendu = [&] {
                return sortie >= 0.0 || gestionnaire.valeur (attaque) >= 0.0 || ! gestionnaire.horsFil().empty();
            };

            if (cas.entree != nullptr)
            {
                // Nothing of the host's runs the change: it waits, whole, for the host's thread.
                for (int n = 0; n < 60; ++n)
                    tour();
                EXPECT_FALSE (rapporte) << "the change was made on JUCE's own thread";
                cas.entree (c);
                sauver = true;
            }
            while (tours < 400 && ! (rapporte && entendu()))
                tour();

            EXPECT_TRUE (rapporte) << "the member never reported the leader's attack";
            const auto horsFil = gestionnaire.horsFil();
            EXPECT_EQ (horsFil.size(), 0u) << "calls to the host's handler from another thread, the first "
                                           << (horsFil.empty() ? std::string() : horsFil.front());
            const auto appris = gestionnaire.valeur (attaque) >= 0.0 ? gestionnaire.valeur (attaque) : sortie;
            ASSERT_GE (appris, 0.0) << "the host was never told of the leader's change";
            Vst::String128 texte {};
            ASSERT_EQ (controleur.controleur->getParamStringByValue (attaque, appris, texte), kResultOk);
            std::string ascii;
            for (int i = 0; texte[i] != 0; ++i)
                ascii += (char) texte[i];
            EXPECT_EQ (ascii, "7.0") << "the value the host was told, in its text without the unit";
            controleur.controleur->setComponentHandler (nullptr);
        }
        EXPECT_TRUE (contexte.minuteries.empty()) << "the instance left its timer in the host's run loop";
    }
}
