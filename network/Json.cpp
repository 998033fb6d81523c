#include "Json.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace brivane::reseau
{
namespace
{
// Appends to UTF-8 bytes: appending to a juce::String character by character would copy the
// whole text at every step.
void ecrireTexte (std::string& sortie, const juce::String& texte)
{
    sortie += '"';
    for (auto p = texte.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;
        switch (c)
        {
            case '"': sortie += "\\\""; break;
            case '\\': sortie += "\\\\"; break;
            case '\b': sortie += "\\b"; break;
            case '\t': sortie += "\\t"; break;
            case '\n': sortie += "\\n"; break;
            case '\f': sortie += "\\f"; break;
            case '\r': sortie += "\\r"; break;
            default:
                if (c < 0x20)
                {
                    char echappe[8];
                    std::snprintf (echappe, sizeof (echappe), "\\u%04x", (unsigned) c);
                    sortie += echappe;
                }
                else
                {
                    sortie += (char) c; // every other byte as it is, multi-byte characters included
                }
        }
    }
    sortie += '"';
}

// Digits with trailing zeros dropped, one decimal always kept: "1.500" -> "1.5", "2.000" -> "2.0".
std::string sansZerosFinaux (std::string chiffres)
{
    const auto point = chiffres.find ('.');
    if (point == std::string::npos)
        return chiffres + ".0";
    auto fin = chiffres.find_last_not_of ('0');
    if (fin == point)
        ++fin;
    return chiffres.substr (0, fin + 1);
}

std::string ecrireReel (double x)
{
    if (! std::isfinite (x))
        return "null";

    char tampon[64];
    const auto a = std::fabs (x);
    if (a != 0.0 && (a >= 1.0e6 || a <= 1.0e-5))
    {
        std::snprintf (tampon, sizeof (tampon), "%.15e", x);
        const std::string texte (tampon);
        const auto e = texte.find ('e');
        const auto exposant = std::stoi (texte.substr (e + 1));
        return sansZerosFinaux (texte.substr (0, e)) + "e" + std::to_string (exposant);
    }

    std::snprintf (tampon, sizeof (tampon), "%.15f", x);
    return sansZerosFinaux (tampon);
}

void ecrire (std::string& sortie, const juce::var& v)
{
    if (v.isVoid() || v.isUndefined())
        sortie += "null";
    else if (v.isBool())
        sortie += (bool) v ? "true" : "false";
    else if (v.isInt() || v.isInt64())
        sortie += std::to_string ((juce::int64) v);
    else if (v.isDouble())
        sortie += ecrireReel ((double) v);
    else if (v.isString())
        ecrireTexte (sortie, v.toString());
    else if (auto* tableau = v.getArray())
    {
        sortie += '[';
        for (int i = 0; i < tableau->size(); ++i)
        {
            if (i > 0)
                sortie += ", ";
            ecrire (sortie, tableau->getReference (i));
        }
        sortie += ']';
    }
    else if (auto* objet = v.getDynamicObject())
    {
        sortie += '{';
        const auto& proprietes = objet->getProperties();
        for (int i = 0; i < proprietes.size(); ++i)
        {
            if (i > 0)
                sortie += ", ";
            ecrireTexte (sortie, proprietes.getName (i).toString());
            sortie += ": ";
            ecrire (sortie, proprietes.getValueAt (i));
        }
        sortie += '}';
    }
    else
        sortie += "null";
}
} // namespace

std::string ecrireJsonUtf8 (const juce::var& valeur)
{
    std::string sortie;
    ecrire (sortie, valeur);
    return sortie;
}

juce::String ecrireJson (const juce::var& valeur)
{
    const auto octets = ecrireJsonUtf8 (valeur);
    return juce::String::fromUTF8 (octets.data(), (int) octets.size());
}

bool admissibleJson (const juce::String& texte, const LimitesJson& limites, int* cles)
{
    // Follows the lexical rules of juce::JSON::parse, so that nothing it reads can hide from
    // the count: strings open with either quote and close with the same one, and a backslash
    // takes the next character as it is. After a minus sign (and any white space) the parser
    // takes the next character into the number whatever it is: only a digit is let through.
    // Its int64 accumulator takes in every digit before a point or an exponent too: any 18
    // digits fit, and 19 up to the largest int64.
    constexpr const char* plusGrandInt64 = "9223372036854775807";
    constexpr int chiffresEntiersMax = 19;
    constexpr int chiffresExposantMax = 4; // a double needs 3; its int exponent overflows at 10
    constexpr int profondeurPlafond = 256;
    int virgules[profondeurPlafond + 1] = {}; // per open container: members so far, less one
    const int profondeurMax = std::min (limites.profondeur, profondeurPlafond);
    int profondeur = 0;
    int deuxPoints = 0; // the parser takes in one key per colon, and one more before it fails

    const auto estChiffre = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };
    // Steps over a run of digits and returns its length.
    const auto sauterChiffres = [&] (juce::String::CharPointerType& q) {
        int n = 0;
        while (estChiffre (*q))
        {
            ++q;
            ++n;
        }
        return n;
    };
    // Whether the digits from q on are at most those of `plafond`, of the same length.
    const auto auPlus = [] (juce::String::CharPointerType q, const char* plafond) {
        for (; *plafond != 0; ++q, ++plafond)
            if (*q != (juce::juce_wchar) *plafond)
                return *q < (juce::juce_wchar) *plafond;
        return true;
    };

    for (auto p = texte.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '"' || c == '\'')
        {
            for (;;)
            {
                const auto d = p.getAndAdvance();
                if (d == 0 || (d == '\\' && p.getAndAdvance() == 0))
                {
                    if (cles != nullptr)
                        *cles = deuxPoints + 1;
                    return true; // the parser fails here, having read nothing further
                }
                if (d == c)
                    break;
            }
        }
        else if (c == '-' || estChiffre (c))
        {
            if (c == '-')
            {
                p = p.findEndOfWhitespace();
                if (! estChiffre (*p))
                    return false;
            }
            else
                --p;
            const auto debutEntier = p;
            if (const int n = sauterChiffres (p);
                n > chiffresEntiersMax || (n == chiffresEntiersMax && ! auPlus (debutEntier, plusGrandInt64)))
                return false;
            if (*p == '.')
                sauterChiffres (++p); // the double reader keeps 18 digits and skips the rest
            if (*p == 'e' || *p == 'E')
            {
                ++p;
                if (*p == '+' || *p == '-')
                    ++p;
                if (sauterChiffres (p) > chiffresExposantMax)
                    return false;
            }
        }
        else if (c == '[' || c == '{')
        {
            if (++profondeur > profondeurMax)
                return false;
            virgules[profondeur] = 0;
        }
        else if (c == ']' || c == '}')
        {
            if (--profondeur < 0)
                return false;
        }
        else if (c == ',' && profondeur > 0 && ++virgules[profondeur] >= limites.membres)
            return false;
        else if (c == ':' && ++deuxPoints > limites.cles)
            return false;
    }
    if (cles != nullptr)
        *cles = deuxPoints + 1;
    return true;
}
} // namespace brivane::reseau
