#pragma once

#include <map>
#include <string>
#include <vector>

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
