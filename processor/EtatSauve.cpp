#include "EtatSauve.h"

#include <cmath>
#include <cstring>

namespace etatSauve
{
namespace
{
using Pointeur = juce::String::CharPointerType;

bool estEspace (juce::juce_wchar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool estLettreDeNom (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
           || c == ':' || c == '.';
}
bool commencePar (Pointeur p, const char* debut)
{
    return p.compareUpTo (juce::CharPointer_ASCII (debut), (int) std::strlen (debut)) == 0;
}

void sauterEspaces (Pointeur& p)
{
    while (estEspace (*p))
        ++p;
}

bool lireNom (Pointeur& p)
{
    if (! estLettreDeNom (*p))
        return false;
    while (estLettreDeNom (*p))
        ++p;
    return true;
}

// "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#NNN;" or "&#xHHH;": short enough that JUCE's
// reader takes exactly the same characters, and each stands for one character.
bool lireReference (Pointeur& p)
{
    ++p; // '&'
    for (auto* nom : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        if (commencePar (p, nom))
        {
            p += (int) std::strlen (nom);
            return true;
        }
    if (*p != '#')
        return false;
    ++p;
    const bool hexa = *p == 'x';
    if (hexa)
        ++p;
    int chiffres = 0;
    for (; hexa ? juce::CharacterFunctions::getHexDigitValue (*p) >= 0 : (*p >= '0' && *p <= '9'); ++p)
        ++chiffres;
    if (chiffres == 0 || chiffres > (hexa ? 6 : 7) || *p != ';')
        return false;
    ++p;
    return true;
}

// Text up to the next '<' (or a quoted value up to its closing quote), its references checked.
bool lireTexteJusqua (Pointeur& p, juce::juce_wchar fin)
{
    for (;;)
    {
        const auto c = *p;
        if (c == fin)
            return true;
        if (c == 0 || (c == '&' && ! lireReference (p)))
            return false;
        if (c != '&')
            ++p;
    }
}

// Reads the text by the grammar above, iteratively, so that depth costs no stack.
bool formeSimple (Pointeur p, int profondeurMax)
{
    sauterEspaces (p);
    if (commencePar (p, "<?xml"))
    {
        const auto fin = p.indexOf (juce::CharPointer_ASCII ("?>"));
        if (fin < 0)
            return false;
        p += fin + 2;
        sauterEspaces (p);
    }
    if (*p != '<')
        return false;

    int profondeur = 0;
    for (;;)
    {
        // An element's start tag, at its '<'.
        ++p;
        if (! lireNom (p) || ++profondeur > profondeurMax)
            return false;
        for (;;)
        {
            sauterEspaces (p);
            if (*p == '/' && p[1] == '>')
            {
                p += 2;
                --profondeur;
                break;
            }
            if (*p == '>')
            {
                ++p;
                break;
            }
            if (! lireNom (p))
                return false;
            sauterEspaces (p);
            if (*p != '=')
                return false;
            ++p;
            sauterEspaces (p);
            const auto guillemet = *p;
            if (guillemet != '"' && guillemet != '\'')
                return false;
            ++p;
            if (! lireTexteJusqua (p, guillemet))
                return false;
            ++p;
        }

        // The content of the open elements, up to the next start tag.
        for (;;)
        {
            if (profondeur == 0)
                return true; // what follows the root is never read
            if (! lireTexteJusqua (p, '<'))
                return false;
            if (p[1] != '/')
                break;
            p += 2;
            lireNom (p);
            sauterEspaces (p);
            if (*p != '>')
                return false;
            ++p;
            --profondeur;
        }
        if (! estLettreDeNom (p[1]))
            return false;
    }
}
} // namespace

std::unique_ptr<juce::XmlElement> lire (const void* octets, int taille)
{
    if (octets == nullptr || taille <= 8)
        return {};
    const auto compte = (juce::int32) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (octets, 4));
    const auto longueur = std::min (taille - 8, compte);
    if (longueur > tailleMaxXml)
        return {};
    if (longueur > 0)
    {
        // JUCE's character pointer steps over a lead byte's continuation bytes without looking
        // at them: text that is not UTF-8 would take the reader past its end.
        const auto* debut = static_cast<const char*> (octets) + 8;
        if (! juce::CharPointer_UTF8::isValidString (debut, longueur))
            return {};
        const auto texte = juce::String::fromUTF8 (debut, longueur);
        if (! formeSimple (texte.getCharPointer(), profondeurMaxXml))
            return {};
    }
    return juce::AudioProcessor::getXmlFromBinary (octets, taille);
}

bool estNombreFini (const juce::String& texte)
{
    const auto chiffre = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };
    auto p = texte.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;
    int chiffres = 0;
    for (; chiffre (*p); ++p)
        ++chiffres;
    if (*p == '.')
        for (++p; chiffre (*p); ++p)
            ++chiffres;
    if (chiffres == 0)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (! chiffre (*p))
            return false;
        while (chiffre (*p))
            ++p;
    }
    return p.isEmpty() && std::isfinite (texte.getDoubleValue());
}

void remplacerValeursIllisibles (juce::ValueTree& etat, juce::AudioProcessorValueTreeState& arbre)
{
    static const juce::Identifier id ("id"), value ("value");

    for (auto enfant : etat)
    {
        if (! enfant.hasProperty (value) || estNombreFini (enfant.getProperty (value).toString()))
            continue;
        // The default is written rather than the value dropped: a parameter that already holds
        // its default would otherwise be saved later with no value at all.
        if (auto* parametre = arbre.getParameter (enfant.getProperty (id).toString()))
            enfant.setProperty (value, parametre->convertFrom0to1 (parametre->getDefaultValue()), nullptr);
        else
            enfant.removeProperty (value, nullptr);
    }
}
} // namespace etatSauve
