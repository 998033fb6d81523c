/*
 * Checks the logo drawing both by painting into offscreen images and by reading the outlines
 * directly. peindre runs dessinerLogo on a cleared ARGB image, encre finds the drawn pixels'
 * bounds, and boitesSousChemins splits the outlines from cheminsLogo into one box per sub-path in
 * design units. The icon scales by s = 1.5 h / 80 about its point (4.5, 50), and the wordmark by m
 * = h / 750 from its baseline. A transparent text colour or gradient colour lets a test draw one
 * part alone.
 */
#include "editor/Logo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace brivane::logo;

namespace
{
// Used as the text colour or both gradient ends, it leaves that part of the logo invisible.
const juce::Colour transparent (0x00000000);
const juce::Colour rouge (0xffff0000);
const juce::Colour bleu (0xff0000ff);

// A cleared software image lets getPixelAt read back exactly what the drawing callback painted.
juce::Image peindre (int largeur, int hauteur, const std::function<void (juce::Graphics&)>& dessin)
{
    juce::Image image (juce::Image::ARGB, largeur, hauteur, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    dessin (g);
    return image;
}

/** The smallest pixel rectangle holding every pixel that is not fully transparent. */
juce::Rectangle<int> encre (const juce::Image& image)
{
    // The start values make the box empty, so an image with no ink gives an empty rectangle. The
    // +1 makes the right and bottom edges exclusive.
    int x0 = image.getWidth(), y0 = image.getHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                x0 = std::min (x0, x);
                y0 = std::min (y0, y);
                x1 = std::max (x1, x);
                y1 = std::max (y1, y);
            }
    return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (x0, y0, x1 + 1, y1 + 1);
}

/** The bounds of each sub-path, left to right. */
std::vector<juce::Rectangle<float>> boitesSousChemins (const juce::Path& chemin)
{
    // Each box grows with every point, control points included, so a curve's box can reach past
    // the curve itself.
    struct Boite
    {
        float x0, y0, x1, y1;
    };
    std::vector<Boite> boites;
    const auto etendre = [&boites] (float x, float y) {
        auto& b = boites.back();
        b = { std::min (b.x0, x), std::min (b.y0, y), std::max (b.x1, x), std::max (b.y1, y) };
    };
    for (juce::Path::Iterator it (chemin); it.next();)
    {
        switch (it.elementType)
        {
            // Each new sub-path opens its own box; the following segments widen the last one.
            case juce::Path::Iterator::startNewSubPath: boites.push_back ({ it.x1, it.y1, it.x1, it.y1 }); break;
            case juce::Path::Iterator::lineTo: etendre (it.x1, it.y1); break;
            case juce::Path::Iterator::quadraticTo:
                etendre (it.x1, it.y1);
                etendre (it.x2, it.y2);
                break;
            case juce::Path::Iterator::cubicTo:
                etendre (it.x1, it.y1);
                etendre (it.x2, it.y2);
                etendre (it.x3, it.y3);
                break;
            case juce::Path::Iterator::closePath: break;
        }
    }
    std::vector<juce::Rectangle<float>> resultat;
    for (const auto& b : boites)
        resultat.push_back (juce::Rectangle<float>::leftTopRightBottom (b.x0, b.y0, b.x1, b.y1));
    // Sorting by left edge makes index k match column k in the tests below.
    std::sort (resultat.begin(), resultat.end(), [] (auto& a, auto& b) { return a.getX() < b.getX(); });
    return resultat;
}

// Columns are 10.5 units apart from 4.5. Column 8 starts at 88.5 and, being 7 wide, ends at the
// icon's right edge 95.5.
float gaucheColonne (int k) { return 4.5f + 10.5f * (float) k; }
} // namespace

TEST (Logo, ReturnedRectangleFollowsTheHeightAndReachesThreeQuartersOfItAboveAndBelow)
{
    struct Cas
    {
        juce::Point<float> origine;
        float hauteur;
        juce::Rectangle<float> attendu;
    };
    // Width 91 s + 0.35 h + 4735 m with s = 1.5 h / 80 and m = h / 750; the icon's 0.75 h
    // outreaches the wordmark (h / 2 - 816 m above, h / 2 + 16 m below).
    const Cas cas[] = {
        { { 0.0f, 0.0f }, 15.0f, { 0.0f, -11.25f, 125.54375f, 22.5f } }, // centred on the origin
        { { 16.0f, 30.0f }, 15.0f, { 16.0f, 18.75f, 125.54375f, 22.5f } },
        { { -5.0f, 100.0f }, 30.0f, { -5.0f, 77.5f, 251.0875f, 45.0f } },
        { { 10.0f, 60.0f }, 80.0f, { 10.0f, 0.0f, 669.56667f, 120.0f } },
    };
    // Only the returned rectangle is checked, so a 4 × 4 image is enough to draw into.
    for (const auto& c : cas)
    {
        juce::Rectangle<float> r;
        peindre (4, 4, [&] (juce::Graphics& g) {
            r = dessinerLogo (g, c.origine, c.hauteur, juce::Colours::black, 1.0f, rouge, bleu);
        });
        EXPECT_NEAR (r.getX(), c.attendu.getX(), 1.0e-4f) << c.hauteur;
        EXPECT_NEAR (r.getY(), c.attendu.getY(), 1.0e-4f) << c.hauteur;
        // The width gets a looser tolerance since it sums three scaled terms.
        EXPECT_NEAR (r.getWidth(), c.attendu.getWidth(), 1.0e-3f) << c.hauteur;
        EXPECT_NEAR (r.getHeight(), c.attendu.getHeight(), 1.0e-4f) << c.hauteur;
    }
}

// Checks each part's drawn pixel bounds against positions computed from the origin and height.
TEST (Logo, IconAndWordmarkLandWhereTheOriginAndHeightPutThem)
{
    // Height 40 at (10, 40): s = 0.75, m = 0.053333.
    struct Cas
    {
        const char* quoi;
        juce::Colour texte, degrade;
        float gauche, haut, droite, bas;
    };
    const Cas cas[] = {
        // Icon units 4.5..95.5 and 12..90, the point (4.5, 50) on the origin.
        { "icon", transparent, rouge, 10.0f, 40.0f - 38.0f * 0.75f, 10.0f + 91.0f * 0.75f, 40.0f + 40.0f * 0.75f },
        // From 91 s + 0.35 h right of the origin, 4735 m wide, baseline h / 2 below the origin.
        { "wordmark", juce::Colours::black, transparent, 92.25f, 60.0f - 43.52f, 92.25f + 252.53333f,
          60.0f + 0.85333f },
    };
    for (const auto& c : cas)
    {
        const auto image = peindre (360, 80, [&] (juce::Graphics& g) {
            dessinerLogo (g, { 10.0f, 40.0f }, 40.0f, c.texte, 1.0f, c.degrade, c.degrade);
        });
        const auto e = encre (image);
        // A one-pixel tolerance absorbs antialiased edges.
        EXPECT_NEAR ((float) e.getX(), c.gauche, 1.0f) << c.quoi;
        EXPECT_NEAR ((float) e.getY(), c.haut, 1.0f) << c.quoi;
        EXPECT_NEAR ((float) e.getRight(), c.droite, 1.0f) << c.quoi;
        EXPECT_NEAR ((float) e.getBottom(), c.bas, 1.0f) << c.quoi;
    }
}

// At opacity 0, every pixel of the grey background must stay exactly as it was.
TEST (Logo, OpacityZeroDrawsNothing)
{
    const juce::Colour fond (0xff808890);
    const auto image = peindre (200, 40, [&] (juce::Graphics& g) {
        g.fillAll (fond);
        dessinerLogo (g, { 5.0f, 20.0f }, 15.0f, juce::Colours::black, 0.0f, rouge, bleu);
    });
    int changes = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            changes += image.getPixelAt (x, y) != fond ? 1 : 0;
    EXPECT_EQ (changes, 0);
}

TEST (Logo, WordmarkAlphaIsTextAlphaTimesOpacityToTheNearestHalvesToEvenAtMostOpaque)
{
    // The wordmark alone, drawn at height 60, for a given text colour and opacity.
    const auto dessinerMarque = [] (juce::Colour texte, float opacite) {
        return peindre (520, 100, [&] (juce::Graphics& g) {
            dessinerLogo (g, { 5.0f, 50.0f }, 60.0f, texte, opacite, transparent, transparent);
        });
    };

    // Pixels well inside the letters: opaque, like their eight neighbours, when drawn opaque.
    const auto reference = dessinerMarque (juce::Colours::black, 1.0f);
    // Only pixels that are opaque along with all eight neighbours are kept, so antialiased edges,
    // whose alpha also depends on coverage, are left out.
    std::vector<juce::Point<int>> interieur;
    for (int y = 1; y + 1 < reference.getHeight(); ++y)
        for (int x = 1; x + 1 < reference.getWidth(); ++x)
        {
            bool plein = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    plein = plein && reference.getPixelAt (x + dx, y + dy).getAlpha() == 255;
            if (plein)
                interieur.push_back ({ x, y });
        }
    // Requires at least 500 such pixels so the comparison rests on a real sample.
    ASSERT_GT (interieur.size(), 500u);

    struct Cas
    {
        juce::uint8 alpha;
        float opacite;
        int attendu;
    };
    // Alpha is text alpha × opacity, rounded half to even and kept within 0 to 255. So 255 × 0.5 =
    // 127.5 gives 128, 129 × 0.5 = 64.5 gives 64, 131 × 0.5 = 65.5 gives 66, and 5 × 0.5 = 2.5
    // gives 2.
    const Cas cas[] = {
        { 255, 1.0f, 255 }, { 200, 2.0f, 255 }, { 255, 1.0e10f, 255 }, // never past opaque
        { 255, 0.5f, 128 }, { 129, 0.5f, 64 },  { 131, 0.5f, 66 },     // 127.5, 64.5, 65.5
        { 5, 0.5f, 2 },     { 100, 0.25f, 25 }, { 255, 0.0f, 0 },
        { 255, -1.0f, 0 }, // not wrapped round to a visible alpha
    };
    for (const auto& c : cas)
    {
        const auto texte = juce::Colour::fromRGBA (0x20, 0x40, 0x60, c.alpha);
        const auto image = dessinerMarque (texte, c.opacite);
        int ecarts = 0;
        for (const auto& p : interieur)
        {
            const auto pixel = image.getPixelAt (p.x, p.y);
            ecarts += pixel.getAlpha() != c.attendu ? 1 : 0;
            // At full alpha the whole ARGB value must equal the text colour made opaque, so the
            // colour is checked as well.
            if (c.attendu == 255)
                ecarts += pixel.getARGB() != texte.withAlpha ((juce::uint8) 255).getARGB() ? 1 : 0;
        }
        // The alpha of the first interior pixel is printed to show the value actually drawn.
        EXPECT_EQ (ecarts, 0) << (int) c.alpha << " x " << c.opacite << ": alpha "
                              << (int) image.getPixelAt (interieur[0].x, interieur[0].y).getAlpha();
    }
}

TEST (Logo, OutlinesHaveTheirDesignExtents)
{
    // Outline bounds in design units, with no scaling.
    const auto& chemins = cheminsLogo();
    const auto barres = chemins.barres.getBounds();
    // The icon spans 4.5 to 95.5 across and 12 to 90 down.
    EXPECT_EQ (barres, juce::Rectangle<float> (4.5f, 12.0f, 91.0f, 78.0f));

    // The short bars stay inside the icon and end 3.5 under the line 76.5.
    const auto courtes = chemins.barresCourtes.getBounds();
    EXPECT_EQ (courtes.getX(), 4.5f);
    EXPECT_EQ (courtes.getRight(), 95.5f);
    EXPECT_EQ (courtes.getBottom(), 80.0f);
    EXPECT_GE (courtes.getY(), 12.0f);

    // Left edge 37, 4735 wide, 816 above and 16 below the baseline.
    EXPECT_EQ (chemins.marque.getBounds(), juce::Rectangle<float> (37.0f, -816.0f, 4735.0f, 832.0f));
}

TEST (Logo, EachColumnHoldsItsBarsDotsAndShortBars)
{
    // Main bars in columns 2 to 6 down to 86.5, dots at 86.5 in the outer columns, a short bar
    // above each dot down to 76.5; every top line between 15.5 and 65.5, the tallest at 15.5.
    const auto barres = boitesSousChemins (cheminsLogo().barres);
    const auto courtes = boitesSousChemins (cheminsLogo().barresCourtes);
    // ASSERT stops the test here, since the indexing below needs exactly 9 bars and 4 short bars.
    ASSERT_EQ (barres.size(), 9u);
    ASSERT_EQ (courtes.size(), 4u);

    float plusHaut = 100.0f;
    for (int k = 0; k < 9; ++k)
    {
        const auto& b = barres[(size_t) k];
        EXPECT_EQ (b.getX(), gaucheColonne (k)) << k;
        EXPECT_EQ (b.getWidth(), 7.0f) << k;
        EXPECT_EQ (b.getBottom(), 90.0f) << k;
        if (k >= 2 && k <= 6)
        {
            EXPECT_GE (b.getY() + 3.5f, 15.5f) << k;
            EXPECT_LE (b.getY() + 3.5f, 65.5f) << k;
            plusHaut = std::min (plusHaut, b.getY() + 3.5f);
        }
        else
        {
            // Columns 0, 1, 7 and 8 hold only a dot: box top 83 = 86.5 - 3.5.
            EXPECT_EQ (b.getY(), 83.0f) << k; // a dot of radius 3.5 on 86.5
        }
    }
    EXPECT_EQ (plusHaut, 15.5f);

    // The short bars sit above the dots, in the same outer columns.
    const int colonnesCourtes[] = { 0, 1, 7, 8 };
    for (size_t i = 0; i < 4; ++i)
    {
        const auto& b = courtes[i];
        EXPECT_EQ (b.getX(), gaucheColonne (colonnesCourtes[i])) << i;
        EXPECT_EQ (b.getWidth(), 7.0f) << i;
        EXPECT_EQ (b.getBottom(), 80.0f) << i;
        EXPECT_GE (b.getY() + 3.5f, 15.5f) << i;
        EXPECT_LE (b.getY() + 3.5f, 65.5f) << i;
    }
}

TEST (Logo, OneGradientSpansBothSetsOfBarsAndTheShortBarsAreFainter)
{
    // Height 200 at (20, 200): s = 3.75. The gradient runs from the icon's bottom-left
    // (4.5, 90) to its top-right (95.5, 12), in icon units.
    const float s = 3.75f;
    const juce::Point<float> origine (20.0f, 200.0f);
    // Projects an icon point onto the line between the gradient's ends: t = 0 at the bottom-left,
    // 1 at the top-right.
    const auto attendu = [] (juce::Point<float> u) {
        const juce::Point<float> de (4.5f, 90.0f), a (95.5f, 12.0f);
        const auto t = (u - de).getDotProduct (a - de) / (a - de).getDotProduct (a - de);
        return rouge.interpolatedWith (bleu, t);
    };

    struct Cas
    {
        float opacite;
        float alphaBarres, alphaCourtes;
    };
    // Short bars get 0.38 of the bars' alpha, scaled by opacity too: 96.9 at full opacity, 48.45
    // at half.
    const Cas cas[] = { { 1.0f, 255.0f, 0.38f * 255.0f }, { 0.5f, 127.5f, 0.19f * 255.0f } };
    for (const auto& c : cas)
    {
        const auto image = peindre (400, 400, [&] (juce::Graphics& g) {
            dessinerLogo (g, origine, 200.0f, transparent, c.opacite, rouge, bleu);
        });
        const auto verifier = [&] (const std::vector<juce::Rectangle<float>>& boites, float alpha, const char* quoi) {
            for (const auto& b : boites)
            {
                // The pixel under the middle of the bar, and its centre back in icon units.
                const auto px = (int) (origine.x + (b.getCentreX() - 4.5f) * s);
                const auto py = (int) (origine.y + (b.getCentreY() - 50.0f) * s);
                // The pixel's centre maps back to icon units, so the expected colour is taken at
                // the point actually sampled.
                const juce::Point<float> u (4.5f + ((float) px + 0.5f - origine.x) / s,
                                            50.0f + ((float) py + 0.5f - origine.y) / s);
                const auto pixel = image.getPixelAt (px, py);
                const auto voulu = attendu (u);
                // Premultiplied storage loses colour precision as alpha falls: 3.5 at alpha 255,
                // about 5.6 at 48.45.
                const auto tolerance = 3.0f + 128.0f / alpha; // the stored pixel is premultiplied
                EXPECT_NEAR ((float) pixel.getAlpha(), alpha, 2.0f) << quoi << " at " << u.toString();
                EXPECT_NEAR ((float) pixel.getRed(), (float) voulu.getRed(), tolerance)
                    << quoi << " at " << u.toString();
                EXPECT_NEAR ((float) pixel.getBlue(), (float) voulu.getBlue(), tolerance)
                    << quoi << " at " << u.toString();
            }
        };
        verifier (boitesSousChemins (cheminsLogo().barres), c.alphaBarres, "bar");
        verifier (boitesSousChemins (cheminsLogo().barresCourtes), c.alphaCourtes, "short bar");
    }
}
