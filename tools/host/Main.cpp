// dormella-host: a small command-line VST3 host that loads a bundle through its factory and
// runs audio through it the way a DAW does.
#include "Commandes.h"
#include "Erreur.h"

#include <juce_events/juce_events.h>

#include <iostream>

#ifdef _WIN32
    #ifndef NOMINMAX
        #define NOMINMAX
    #endif
    #include <windows.h>

    #include <shellapi.h> // needs windows.h first
#endif

namespace
{
const char* const usage = "usage:\n"
                          "  dormella-host info BUNDLE [--json]\n"
                          "  dormella-host process BUNDLE --in IN.wav --out OUT.wav [--sidechain KEY.wav] [--block N]\n"
                          "                [--set NAME=VALUE ...] [--track NAME] [--stopped] [--bypass] [--realtime]\n"
                          "                [--hold SECONDS] [--state-in FILE] [--state-out FILE] [--announce N]\n"
                          "                [--null-input BLOCK] [--null-output BLOCK]\n"
                          "  dormella-host demo BUNDLE --out DIR\n"
                          "  dormella-host editor BUNDLE [--seconds S] [--scale X] [--png FILE | --no-window]\n"
                          "                [--until-file FILE]\n"
                          "  dormella-host view BUNDLE [--seconds S]   (Windows only)\n";

#ifdef _WIN32
/** The command line as Windows holds it, in UTF-8: argv has it in the ANSI code page, which
    loses the characters outside it (a track named "Entrée" on another code page). */
std::vector<std::string> argumentsDuSysteme (int, char**)
{
    std::vector<std::string> arguments;
    int n = 0;
    if (auto** larges = CommandLineToArgvW (GetCommandLineW(), &n))
    {
        for (int i = 1; i < n; ++i)
            arguments.push_back (juce::String (larges[i]).toStdString());
        LocalFree (larges);
    }
    return arguments;
}
#else
std::vector<std::string> argumentsDuSysteme (int argc, char** argv) { return { argv + 1, argv + argc }; }
#endif
} // namespace

int main (int argc, char** argv)
{
    auto arguments = argumentsDuSysteme (argc, argv);
    if (arguments.empty())
    {
        std::cerr << usage;
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto commande = arguments.front();
    arguments.erase (arguments.begin());

    try
    {
        if (commande == "info")
            return commandeInfo (arguments);
        if (commande == "process")
            return commandeProcess (arguments);
        if (commande == "demo")
            return commandeDemo (arguments);
        if (commande == "editor")
            return commandeEditor (arguments);
        if (commande == "view")
            return commandeView (arguments);
        std::cerr << "dormella-host: unknown command '" << commande << "'\n" << usage;
        return 2;
    }
    catch (const Erreur& e)
    {
        std::cerr << "dormella-host: " << e.what() << "\n";
        return 1;
    }
    catch (const std::exception& e)
    {
        std::cerr << "dormella-host: " << e.what() << "\n";
        return 1;
    }
}
