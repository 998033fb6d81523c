#include <RessourcesDormella.h>

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Segment
{
    int marqueur;
    std::vector<juce::uint8> contenu; // without the marker and the length
};

/** The JPEG's marker segments from the start of image up to and including the start of scan. */
std::vector<Segment> segmentsJpeg (const juce::uint8* d, size_t taille)
{
    std::vector<Segment> segments;
    size_t i = 2;
    while (i + 4 <= taille && d[i] == 0xff)
    {
        const int marqueur = d[i + 1];
        const size_t longueur = (size_t) (d[i + 2] << 8 | d[i + 3]);
        if (longueur < 2 || i + 2 + longueur > taille)
            break;
        segments.push_back ({ marqueur, std::vector<juce::uint8> (d + i + 4, d + i + 2 + longueur) });
        if (marqueur == 0xda)
            break;
        i += 2 + longueur;
    }
    return segments;
}

const auto* const octets = reinterpret_cast<const juce::uint8*> (brivane::ressources::fond_jpg);
const auto taille = (size_t) brivane::ressources::fond_jpgSize;
} // namespace

TEST (Ressources, BackgroundPictureHasItsFixedSizeAndEndsThere)
{
    ASSERT_EQ (taille, 158224u);
    EXPECT_EQ (octets[0], 0xff);
    EXPECT_EQ (octets[1], 0xd8); // start of image
    EXPECT_EQ (octets[taille - 2], 0xff);
    EXPECT_EQ (octets[taille - 1], 0xd9); // end of image in the last two bytes
}

TEST (Ressources, BackgroundPictureIsBaselineJfifWithThreeComponents)
{
    const auto segments = segmentsJpeg (octets, taille);
    ASSERT_GE (segments.size(), 3u);
    EXPECT_EQ (segments.back().marqueur, 0xda) << "no start of scan";

    const auto& app0 = segments.front();
    EXPECT_EQ (app0.marqueur, 0xe0);
    ASSERT_GE (app0.contenu.size(), 5u);
    EXPECT_EQ (std::string ((const char*) app0.contenu.data(), 5), std::string ("JFIF", 5)); // with its NUL

    int trames = 0;
    for (const auto& s : segments)
    {
        // Every start of frame (C0..CF but the tables C4, C8 and CC) must be the baseline one.
        const bool trame =
            s.marqueur >= 0xc0 && s.marqueur <= 0xcf && s.marqueur != 0xc4 && s.marqueur != 0xc8 && s.marqueur != 0xcc;
        if (! trame)
            continue;
        ++trames;
        EXPECT_EQ (s.marqueur, 0xc0);
        ASSERT_GE (s.contenu.size(), 6u);
        EXPECT_EQ (s.contenu[0], 8); // bits per sample
        EXPECT_EQ (s.contenu[1] << 8 | s.contenu[2], 1360);
        EXPECT_EQ (s.contenu[3] << 8 | s.contenu[4], 2080);
        EXPECT_EQ (s.contenu[5], 3); // components
    }
    EXPECT_EQ (trames, 1);
}

TEST (Ressources, BackgroundPictureDecodesAtTwiceTheWindowSize)
{
    juce::MemoryInputStream flux (octets, taille, false);
    juce::JPEGImageFormat jpeg;
    EXPECT_TRUE (jpeg.canUnderstand (flux));

    const auto image = juce::ImageCache::getFromMemory (octets, (int) taille);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 2080);
    EXPECT_EQ (image.getHeight(), 1360);
}
