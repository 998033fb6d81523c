#pragma once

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
};

/** Loads the module of a .vst3 bundle (Linux layout) and reads its factory. Throws Erreur. */
Fabrique lireFabrique (const std::string& bundle);

/** The module file inside a bundle, or the path itself when it is a module file. */
std::string moduleDuBundle (const std::string& bundle);
