#include "Fabrique.h"
#include "Erreur.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>

using namespace Steinberg;

std::string moduleDuBundle (const std::string& bundle)
{
    namespace fs = std::filesystem;
    const fs::path chemin (bundle);
    if (fs::is_regular_file (chemin))
        return chemin.string();

    const auto dossier = chemin / "Contents" / "x86_64-linux";
    if (fs::is_directory (dossier))
        for (const auto& entree : fs::directory_iterator (dossier))
            if (entree.path().extension() == ".so")
                return entree.path().string();

    throw Erreur ("not a VST3 bundle: " + bundle);
}

namespace
{
std::string hex (const TUID id)
{
    std::string texte;
    char octet[3];
    for (int i = 0; i < 16; ++i)
    {
        std::snprintf (octet, sizeof (octet), "%02X", (unsigned) (unsigned char) id[i]);
        texte += octet;
    }
    return texte;
}
} // namespace

Fabrique lireFabrique (const std::string& bundle)
{
    const auto module = moduleDuBundle (bundle);
    void* poignee = dlopen (module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (poignee == nullptr)
        throw Erreur ("cannot load " + module + ": " + dlerror());

    auto entree = reinterpret_cast<bool (*) (void*)> (dlsym (poignee, "ModuleEntry"));
    auto sortie = reinterpret_cast<bool (*)()> (dlsym (poignee, "ModuleExit"));
    auto fabriqueDe = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (poignee, "GetPluginFactory"));
    if (fabriqueDe == nullptr || (entree != nullptr && ! entree (poignee)))
    {
        dlclose (poignee);
        throw Erreur ("not a VST3 module: " + module);
    }

    Fabrique f;
    if (auto* fabrique = fabriqueDe())
    {
        PFactoryInfo info;
        if (fabrique->getFactoryInfo (&info) == kResultOk)
        {
            f.vendeur = info.vendor;
            f.site = info.url;
            f.courriel = info.email;
        }

        IPluginFactory2* fabrique2 = nullptr;
        fabrique->queryInterface (IPluginFactory2_iid, reinterpret_cast<void**> (&fabrique2));
        for (int32 i = 0; i < fabrique->countClasses(); ++i)
        {
            Fabrique::Classe c;
            PClassInfo2 info2;
            PClassInfo info1;
            if (fabrique2 != nullptr && fabrique2->getClassInfo2 (i, &info2) == kResultOk)
                c = { info2.name,   info2.category,   info2.subCategories, info2.version,
                      info2.vendor, info2.sdkVersion, hex (info2.cid) };
            else if (fabrique->getClassInfo (i, &info1) == kResultOk)
                c = { info1.name, info1.category, "", "", "", "", hex (info1.cid) };
            f.classes.push_back (c);
        }
        if (fabrique2 != nullptr)
            fabrique2->release();
        fabrique->release();
    }

    if (sortie != nullptr)
        sortie();
    dlclose (poignee);
    return f;
}
