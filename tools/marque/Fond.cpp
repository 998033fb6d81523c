/*
 * Paints a background picture in software and encodes it as a JPEG of an exact byte size.
 * peindreFond lays down a dark diagonal gradient, three soft radial glows and six faint waves with
 * offset shadows. It then adds fixed-seed noise, so the picture comes out the same on every run.
 * encoderJpeg encodes once to learn the picture's own size, then encodes again with comment
 * segments filling the difference. encoder holds the libjpeg state through Encodeur, which frees
 * libjpeg's memory buffer when done.
 */
#include "Fond.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using juce::Colour;

void lueur (juce::Graphics& g, float x, float y, float rayon, Colour couleur)
{
    // A radial gradient runs from the colour at the centre to the same colour fully transparent at
    // the radius, filling the circle it covers.
    g.setGradientFill (juce::ColourGradient (couleur, x, y, couleur.withAlpha ((juce::uint8) 0), x + rayon, y, true));
    g.fillEllipse (x - rayon, y - rayon, 2.0f * rayon, 2.0f * rayon);
}

/** One line of a slow wave across the picture, its swing widest in the middle. */
juce::Path onde (float largeur, float milieu, float amplitude, float periode, float phase)
{
    juce::Path chemin;
    for (int i = 0;; ++i)
    {
        // Points fall every 6 pixels, from 20 pixels left of the picture to 20 past its right
        // edge, so the stroke's ends lie outside the picture.
        const float x = -20.0f + 6.0f * (float) i;
        if (x > largeur + 20.0f)
            break;
        // The envelope is 0.35 at both edges and 1 at the middle, where the sine reaches 1.
        const float enveloppe = 0.35f + 0.65f * std::sin (juce::MathConstants<float>::pi * x / largeur);
        const float y =
            milieu + amplitude * enveloppe * std::sin (juce::MathConstants<float>::twoPi * x / periode + phase);
        if (i == 0)
            chemin.startNewSubPath (x, y);
        else
            chemin.lineTo (x, y);
    }
    return chemin;
}

/** Noise of -1, 0 or +1 per channel from a fixed seed: no banding in the soft gradients. */
void tramer (juce::Image& image)
{
    juce::uint32 etat = 0x2545f491u;
    // An xorshift step whose remainder by 3, less 1, gives -1, 0 or +1.
    const auto tirage = [&etat] {
        etat ^= etat << 13;
        etat ^= etat >> 17;
        etat ^= etat << 5;
        return (int) (etat % 3u) - 1;
    };
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            auto* p = pixels.getPixelPointer (x, y);
            // Only the first three bytes of each pixel are touched, which covers every channel of
            // an RGB image.
            for (int c = 0; c < 3; ++c)
                p[c] = (juce::uint8) juce::jlimit (0, 255, (int) p[c] + tirage());
        }
}

struct Encodeur
{
    jpeg_compress_struct info {};
    jpeg_error_mgr erreurs {};
    unsigned char* sortie = nullptr;
    unsigned long taille = 0;

    Encodeur()
    {
        info.err = jpeg_std_error (&erreurs); // a libjpeg error ends the tool with its message
        jpeg_create_compress (&info);
        // libjpeg allocates the output buffer itself and writes its address and size into sortie
        // and taille; the destructor frees it with free.
        jpeg_mem_dest (&info, &sortie, &taille);
    }
    ~Encodeur()
    {
        jpeg_destroy_compress (&info);
        std::free (sortie);
    }
    Encodeur (const Encodeur&) = delete;
    Encodeur& operator= (const Encodeur&) = delete;
};

juce::MemoryBlock encoder (const juce::Image& image, int qualite, size_t remplissage)
{
    Encodeur e;
    e.info.image_width = (JDIMENSION) image.getWidth();
    e.info.image_height = (JDIMENSION) image.getHeight();
    e.info.input_components = 3;
    e.info.in_color_space = JCS_RGB;
    jpeg_set_defaults (&e.info); // baseline, YCbCr with a JFIF header
    jpeg_set_quality (&e.info, qualite, TRUE);
    e.info.dct_method = JDCT_ISLOW; // integer maths: the same bytes on every machine
    e.info.optimize_coding = TRUE;
    jpeg_start_compress (&e.info, TRUE);

    // Comment segments go right after the JFIF header; each holds at most 65533 bytes.
    const std::string note = "Dormella background, made by tools/marque";
    while (remplissage > 0)
    {
        // A segment costs 4 bytes beyond its text, for the marker and length. A leftover of 1 to 3
        // bytes could not form a segment, so the current one shrinks: 65539 splits into 65535 and
        // 4, the last with empty text.
        size_t segment = juce::jmin (remplissage, (size_t) 65537);
        if (remplissage - segment > 0 && remplissage - segment < 4)
            segment = remplissage - 4;
        // The note is cut or padded with spaces to exactly segment - 4 bytes.
        auto texte = note.substr (0, segment - 4);
        texte.resize (segment - 4, ' ');
        // libjpeg accepts markers only after jpeg_start_compress and before the first scanline.
        jpeg_write_marker (&e.info, JPEG_COM, (const JOCTET*) texte.data(), (unsigned int) texte.size());
        remplissage -= segment;
    }

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    std::vector<JSAMPLE> ligne ((size_t) pixels.width * 3);
    // Rows go one at a time, converted from the image's pixel format to packed RGB.
    while (e.info.next_scanline < e.info.image_height)
    {
        const int y = (int) e.info.next_scanline;
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            ligne[(size_t) x * 3] = c.getRed();
            ligne[(size_t) x * 3 + 1] = c.getGreen();
            ligne[(size_t) x * 3 + 2] = c.getBlue();
        }
        JSAMPROW rangee = ligne.data();
        jpeg_write_scanlines (&e.info, &rangee, 1);
    }
    jpeg_finish_compress (&e.info);
    // The bytes are copied out of libjpeg's buffer here, before the destructor frees it.
    return { e.sortie, (size_t) e.taille };
}
} // namespace

juce::Image peindreFond (int largeur, int hauteur)
{
    juce::Image image (juce::Image::RGB, largeur, hauteur, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    const auto w = (float) largeur;
    const auto h = (float) hauteur;

    // A linear gradient from the top left corner to a point 30% of the way across the bottom edge.
    g.setGradientFill (juce::ColourGradient (Colour (0xff21212b), 0.0f, 0.0f, Colour (0xff111116), w * 0.3f, h, false));
    g.fillAll();

    lueur (g, w * 0.84f, h * 0.06f, w * 0.55f, Colour (0xffd3202b).withAlpha (0.14f));
    lueur (g, w * 0.10f, h * 0.98f, w * 0.50f, Colour (0xff2b3a5c).withAlpha (0.40f));
    lueur (g, w * 0.55f, h * 0.60f, w * 0.32f, Colour (0xff3b2a34).withAlpha (0.30f));

    // Faint waves in the lower half, like a signal passing behind the cards.
    for (int i = 0; i < 6; ++i)
    {
        const auto k = (float) i;
        const auto chemin =
            onde (w, h * (0.70f + 0.012f * k), h * (0.06f + 0.008f * k), w * (0.62f + 0.03f * k), 0.55f * k);
        // The highlight fades from alpha 0.06 to 0.02 across the six waves, and each wave has a
        // darker, thinner copy 5 pixels below it.
        g.setColour (Colour (0xffffffff).withAlpha (0.06f - 0.008f * k));
        g.strokePath (chemin, juce::PathStrokeType (3.0f));
        g.setColour (Colour (0xff000000).withAlpha (0.20f));
        g.strokePath (chemin, juce::PathStrokeType (1.5f), juce::AffineTransform::translation (0.0f, 5.0f));
    }

    tramer (image);
    return image;
}

juce::MemoryBlock encoderJpeg (const juce::Image& image, int qualite, size_t tailleOctets)
{
    const auto seule = encoder (image, qualite, 0);
    // Even the smallest padding is one 4-byte segment, so the unpadded size plus 4 must fit. For
    // example, 150000 bytes against a 200000 target leaves 50000 bytes of padding, one segment
    // with 49996 bytes of text.
    if (seule.getSize() + 4 > tailleOctets)
        throw std::runtime_error ("the picture takes " + std::to_string (seule.getSize()) + " bytes, more than "
                                  + std::to_string (tailleOctets) + " less a comment segment: lower the quality");
    auto complete = encoder (image, qualite, tailleOctets - seule.getSize());
    // The padded result is compared in full, so a second encoding whose compressed data differs in
    // size is rejected.
    if (complete.getSize() != tailleOctets)
        throw std::runtime_error ("the padded picture takes " + std::to_string (complete.getSize()) + " bytes");
    return complete;
}
