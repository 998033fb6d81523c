// dormella-marque: writes the brand assets into a folder (editor/assets): the window's
// background picture fond.jpg and the wordmark's outline ContourMarque.h.
#include "Contour.h"
#include "Fond.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <stdexcept>

namespace
{
const char* const usage = "usage: dormella-marque FOLDER [--font FILE.ttf]\n"
                          "  writes FOLDER/fond.jpg and FOLDER/ContourMarque.h\n";

// The picture is twice the window's 1040 x 680; its size in bytes is fixed for the editor.
constexpr int largeurFond = 2080;
constexpr int hauteurFond = 1360;
constexpr size_t tailleFond = 158224;
constexpr int qualiteFond = 90;

// Where the wordmark's outline lies in its own units.
constexpr Etendue etendueMarque { 37.0f, 4735.0f, 816.0f, 16.0f };

void ecrire (const juce::File& fichier, const void* donnees, size_t taille)
{
    if (! fichier.replaceWithData (donnees, taille))
        throw std::runtime_error ("cannot write " + fichier.getFullPathName().toStdString());
    std::cout << fichier.getFullPathName() << ": " << taille << " bytes\n";
}

juce::String enteteMarque (const juce::String& donnees, const juce::File& police)
{
    juce::String texte;
    texte << "// Written by tools/marque (dormella-marque) from " << police.getFileName()
          << "; do not edit.\n"
             "// The glyphs are DejaVu's (Bitstream Vera licence), spaced and scaled to the wordmark's extent.\n"
             "#pragma once\n\n"
             "namespace brivane::logo\n{\n"
             "/** \"Brivane\" as SVG path data: left edge 37 units right of its origin, 4735 wide, 816 above\n"
             "    and 16 below the baseline through the origin. */\n"
             "// clang-format off\n"
             "inline constexpr const char* contourMarque =\n";
    // Lines of at most 110 characters, each cut before a command.
    for (int debut = 0; debut < donnees.length();)
    {
        int fin = donnees.length();
        if (fin - debut > 110)
        {
            fin = debut + 110;
            while (fin > debut + 1 && ! juce::CharacterFunctions::isLetter (donnees[fin]))
                --fin;
        }
        texte << "    \"" << donnees.substring (debut, fin) << "\"" << (fin == donnees.length() ? ";\n" : "\n");
        debut = fin;
    }
    texte << "// clang-format on\n} // namespace brivane::logo\n";
    return texte;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));
    juce::File police ("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    if (const int i = arguments.indexOf ("--font"); i >= 0 && i + 1 < arguments.size())
    {
        police = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[i + 1]);
        arguments.removeRange (i, 2);
    }
    if (arguments.size() != 1)
    {
        std::cerr << usage;
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    try
    {
        const auto dossier = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[0]);
        if (! dossier.isDirectory())
            throw std::runtime_error ("no folder " + dossier.getFullPathName().toStdString());

        const auto jpeg = encoderJpeg (peindreFond (largeurFond, hauteurFond), qualiteFond, tailleFond);
        ecrire (dossier.getChildFile ("fond.jpg"), jpeg.getData(), jpeg.getSize());

        const auto contour = contourTexte (police, "Brivane", etendueMarque);
        const auto entete = enteteMarque (donneesSvg (contour), police);
        ecrire (dossier.getChildFile ("ContourMarque.h"), entete.toRawUTF8(), entete.getNumBytesAsUTF8());
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << "dormella-marque: " << e.what() << "\n";
        return 1;
    }
}
