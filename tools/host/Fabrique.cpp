/*
 * Finds the binary inside a VST3 bundle, loads it and copies out what its factory declares.
 * moduleDuBundle turns a bundle path into the module path. Module loads that file with
 * LoadLibraryW or dlopen and calls the optional entry function. On destruction it calls the
 * optional exit function and then unloads. lireFabrique keeps a Module alive only while it queries
 * factory info and each class, preferring the IPluginFactory2 description. On Windows it also
 * reads the file's version resource, and it releases the factory interfaces before the module
 * goes.
 */
#include "Fabrique.h"
#include "Erreur.h"

#include <pluginterfaces/base/ipluginbase.h>

#ifdef _WIN32
    #ifndef NOMINMAX
        #define NOMINMAX
    #endif
    #include <windows.h>
#else
    #include <dlfcn.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

using namespace Steinberg;

namespace
{
#ifdef _WIN32
const char* const dossierDuSysteme = "x86_64-win";
const char* const extensionDuModule = ".vst3";
#else
const char* const dossierDuSysteme = "x86_64-linux";
const char* const extensionDuModule = ".so";
#endif
} // namespace

// A path to a plain file is taken as the module itself. Otherwise the first regular file with the
// platform's extension in Contents/<platform folder> is used; directory order is unspecified, so
// with several such files any of them may be picked.
std::string moduleDuBundle (const std::string& bundle)
{
    namespace fs = std::filesystem;
    const auto chemin = fs::u8path (bundle);
    if (fs::is_regular_file (chemin))
        return chemin.u8string();

    const auto dossier = chemin / "Contents" / dossierDuSysteme;
    if (fs::is_directory (dossier))
        for (const auto& entree : fs::directory_iterator (dossier))
            if (entree.path().extension() == extensionDuModule && fs::is_regular_file (entree.path()))
                return entree.path().u8string();

    throw Erreur ("not a VST3 bundle: " + bundle);
}

Module::Module (const std::string& chemin)
{
#ifdef _WIN32
    const auto large = std::filesystem::u8path (chemin).wstring();
    auto* dll = LoadLibraryW (large.c_str());
    if (dll == nullptr)
        throw Erreur ("cannot load " + chemin + ": error " + std::to_string (GetLastError()));
    poignee = dll;
    // The entry and exit functions are optional; only GetPluginFactory is required.
    const auto entree = reinterpret_cast<bool (*)()> (reinterpret_cast<void*> (GetProcAddress (dll, "InitDll")));
    sortie = reinterpret_cast<bool (*)()> (reinterpret_cast<void*> (GetProcAddress (dll, "ExitDll")));
    fabriqueDe =
        reinterpret_cast<IPluginFactory* (*) ()> (reinterpret_cast<void*> (GetProcAddress (dll, "GetPluginFactory")));
    // The entry function runs only when a factory function exists, and a missing entry counts as
    // success.
    const bool entre = fabriqueDe != nullptr && (entree == nullptr || entree());
#else
    poignee = dlopen (chemin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (poignee == nullptr)
        throw Erreur ("cannot load " + chemin + ": " + dlerror());
    auto entreeLinux = reinterpret_cast<bool (*) (void*)> (dlsym (poignee, "ModuleEntry"));
    sortie = reinterpret_cast<bool (*)()> (dlsym (poignee, "ModuleExit"));
    fabriqueDe = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (poignee, "GetPluginFactory"));
    const bool entre = fabriqueDe != nullptr && (entreeLinux == nullptr || entreeLinux (poignee));
#endif
    // No factory, or an entry that failed: nothing to exit from.
    if (! entre)
    {
        // Unloads without calling the exit function, because the entry either failed or never ran.
        fermer();
        throw Erreur ("not a VST3 module: " + chemin);
    }
}

Module::~Module()
{
    if (sortie != nullptr)
        sortie();
    fermer();
}

// Calls GetPluginFactory on each use, so each call's result is released by the caller, as
// lireFabrique does.
IPluginFactory* Module::fabrique() const { return fabriqueDe(); }

void Module::fermer()
{
#ifdef _WIN32
    FreeLibrary (static_cast<HMODULE> (poignee));
#else
    dlclose (poignee);
#endif
}

namespace
{
#ifdef _WIN32
// The first call measures the length including the terminator, and the buffer gets at least one
// byte. Trimming at strlen drops the terminator, so a failed conversion gives an empty string.
std::string utf8 (const wchar_t* texte)
{
    const int n = WideCharToMultiByte (CP_UTF8, 0, texte, -1, nullptr, 0, nullptr, nullptr);
    std::string resultat ((size_t) std::max (n, 1), '\0');
    WideCharToMultiByte (CP_UTF8, 0, texte, -1, resultat.data(), n, nullptr, nullptr);
    resultat.resize (std::strlen (resultat.c_str()));
    return resultat;
}

// Returns an empty map when the file has no version resource or it cannot be read.
std::map<std::string, std::string> lireVersion (const std::string& chemin)
{
    std::map<std::string, std::string> version;
    const auto fichier = std::filesystem::u8path (chemin).wstring();
    DWORD inutile = 0;
    const auto taille = GetFileVersionInfoSizeW (fichier.c_str(), &inutile);
    if (taille == 0)
        return version;
    std::vector<char> donnees (taille);
    if (! GetFileVersionInfoW (fichier.c_str(), 0, taille, donnees.data()))
        return version;

    char tampon[64];
    void* valeur = nullptr;
    UINT longueur = 0;
    if (VerQueryValueW (donnees.data(), L"\\", &valeur, &longueur) && longueur >= sizeof (VS_FIXEDFILEINFO))
    {
        const auto* fixe = static_cast<const VS_FIXEDFILEINFO*> (valeur);
        std::snprintf (tampon, sizeof (tampon), "%u.%u.%u.%u", (unsigned) HIWORD (fixe->dwFileVersionMS),
                       (unsigned) LOWORD (fixe->dwFileVersionMS), (unsigned) HIWORD (fixe->dwFileVersionLS),
                       (unsigned) LOWORD (fixe->dwFileVersionLS));
        version["FixedFileVersion"] = tampon;
        std::snprintf (tampon, sizeof (tampon), "%u.%u.%u.%u", (unsigned) HIWORD (fixe->dwProductVersionMS),
                       (unsigned) LOWORD (fixe->dwProductVersionMS), (unsigned) HIWORD (fixe->dwProductVersionLS),
                       (unsigned) LOWORD (fixe->dwProductVersionLS));
        version["FixedProductVersion"] = tampon;
    }

    // Each language and code page the resource declares, and the texts of the first.
    if (! VerQueryValueW (donnees.data(), L"\\VarFileInfo\\Translation", &valeur, &longueur) || longueur < 4)
        return version;
    const auto* traductions = static_cast<const WORD*> (valeur);
    std::string liste;
    // Entries are pairs of WORDs, language then code page, each printed as eight hex digits and
    // separated by spaces.
    for (UINT i = 0; i + 1 < longueur / sizeof (WORD); i += 2)
    {
        std::snprintf (tampon, sizeof (tampon), "%s%04X%04X", liste.empty() ? "" : " ", (unsigned) traductions[i],
                       (unsigned) traductions[i + 1]);
        liste += tampon;
    }
    version["Translation"] = liste;

    for (const wchar_t* nom : { L"CompanyName", L"FileDescription", L"FileVersion", L"ProductName", L"ProductVersion",
                                L"InternalName", L"OriginalFilename", L"LegalCopyright" })
    {
        wchar_t cle[128];
        // Strings are looked up under the first translation only; texts declared under other
        // translations are not read.
        swprintf (cle, 128, L"\\StringFileInfo\\%04X%04X\\%ls", (unsigned) traductions[0], (unsigned) traductions[1],
                  nom);
        if (VerQueryValueW (donnees.data(), cle, &valeur, &longueur) && longueur > 0)
            version[utf8 (nom)] = utf8 (static_cast<const wchar_t*> (valeur));
    }
    return version;
}
#endif

// The 16 bytes in stored order, as 32 uppercase hex digits.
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
    const auto chemin = moduleDuBundle (bundle);
    const Module module (chemin);

    Fabrique f;
#ifdef _WIN32
    f.version = lireVersion (chemin);
#endif
    // Without a factory the result keeps only the version map.
    if (auto* fabrique = module.fabrique())
    {
        PFactoryInfo info;
        if (fabrique->getFactoryInfo (&info) == kResultOk)
        {
            f.vendeur = info.vendor;
            f.site = info.url;
            f.courriel = info.email;
        }

        IPluginFactory2* fabrique2 = nullptr;
        // The pointer starts null, so an unsupported interface sends every class through the basic
        // query.
        fabrique->queryInterface (IPluginFactory2_iid, reinterpret_cast<void**> (&fabrique2));
        for (int32 i = 0; i < fabrique->countClasses(); ++i)
        {
            Fabrique::Classe c;
            PClassInfo2 info2;
            PClassInfo info1;
            // If both queries fail, the class is still added with empty fields, so positions in
            // the list match the factory's class indices.
            if (fabrique2 != nullptr && fabrique2->getClassInfo2 (i, &info2) == kResultOk)
                c = { info2.name,   info2.category,   info2.subCategories, info2.version,
                      info2.vendor, info2.sdkVersion, hex (info2.cid) };
            else if (fabrique->getClassInfo (i, &info1) == kResultOk)
                c = { info1.name, info1.category, "", "", "", "", hex (info1.cid) };
            f.classes.push_back (c);
        }
        // Both references are released here, while the module is still loaded; it unloads when
        // module is destroyed at the end of the function.
        if (fabrique2 != nullptr)
            fabrique2->release();
        fabrique->release();
    }
    return f;
}
