#pragma once

#include <map>
#include <string>
#include <vector>

namespace Steinberg
{
class IPluginFactory;
}

/** What a VST3 module's factory declares, read straight from its entry points. */
struct Fabrique
{
    struct Classe
    {
        std::string nom, categorie, sousCategories, version, vendeur, sdk, cid;
    };

    std::string vendeur, site, courriel;
    std::vector<Classe> classes;

    /** The module file's version resource on Windows, as the system reads it: its texts by
        name, "FixedFileVersion" and "FixedProductVersion" (a.b.c.d) and "Translation"
        (language and code page, in hex). Empty on Linux, whose modules have none. */
    std::map<std::string, std::string> version;
};

/** Loads the module of a .vst3 bundle (this system's layout) and reads its factory. Throws Erreur. */
Fabrique lireFabrique (const std::string& bundle);

/** The module file inside a bundle, or the path itself when it is a module file. */
std::string moduleDuBundle (const std::string& bundle);

/** A module loaded as the system's hosts load it, with its entry called before the factory and
    its exit after: InitDll and ExitDll on Windows, ModuleEntry and ModuleExit on Linux. Throws
    Erreur. */
class Module
{
public:
    explicit Module (const std::string& chemin);
    ~Module();

    /** The module's factory, with a reference for the caller to release. */
    Steinberg::IPluginFactory* fabrique() const;

private:
    void fermer();

    void* poignee = nullptr;
    bool (*sortie)() = nullptr;
    Steinberg::IPluginFactory* (*fabriqueDe)() = nullptr;

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;
};
