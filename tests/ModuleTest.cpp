// Loads the built Dormella.vst3 the way a host does and reads what its factory declares.
#include <pluginterfaces/base/ipluginbase.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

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
        auto fabriqueDe = reinterpret_cast<IPluginFactory* (*)()> (dlsym (poignee, "GetPluginFactory"));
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

constexpr uint32 brvn = 0x4272766e; // 'Brvn'
constexpr uint32 drml = 0x44726d6c; // 'Drml'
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

    struct Attendu { const char* categorie; TUID cid; };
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
