/*
 * Shows a plug-in's editor in a top-level desktop window and reads back what the screen shows over
 * it. On Linux, attendreGestionnaire polls the root window for a window manager before any window
 * is made. The constructor takes ownership of the editor, applies the scale and places it,
 * unowned, in a DocumentWindow. capturer maps the editor's area to screen coordinates, refuses an
 * area that leaves the screen, and copies its pixels into an RGB juce::Image, through GDI on
 * Windows or XGetImage on Linux.
 */
#include "Fenetre.h"
#include "Erreur.h"

#include <vector>

#ifdef _WIN32
    #ifndef NOMINMAX
        #define NOMINMAX
    #endif
    #include <windows.h>
#else
    #include <X11/Xlib.h>
    #include <X11/Xutil.h>
#endif

namespace
{
// A window with only a close button, whose press is ignored, so the window lasts until Fenetre is
// destroyed.
struct FenetreHote : juce::DocumentWindow
{
    FenetreHote()
        : juce::DocumentWindow ("Dormella", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
    }
    void closeButtonPressed() override {}
};

#ifndef _WIN32
/** One channel of an X pixel, by its mask, scaled to 0..255. */
juce::uint8 canal (unsigned long pixel, unsigned long masque)
{
    // A zero mask would make the shift loop below run forever and the division divide by zero.
    if (masque == 0)
        return 0;
    // Example for a 16-bit red mask 0xF800: the shift is 11 and the maximum 31, so a channel value
    // of 31 gives 255 and 16 gives 16*255/31 = 131.
    int decalage = 0;
    while (((masque >> decalage) & 1ul) == 0)
        ++decalage;
    const auto maximum = masque >> decalage;
    return (juce::uint8) (((pixel & masque) >> decalage) * 255ul / maximum);
}
#endif
} // namespace

#ifdef _WIN32
// Windows draws its own frames: there is no window manager to wait for.
void Fenetre::attendreGestionnaire() {}
#else
void Fenetre::attendreGestionnaire()
{
    auto* affichage = XOpenDisplay (nullptr);
    if (affichage == nullptr)
        throw Erreur ("no X display");
    // The atom a compliant window manager sets on the root window to announce itself.
    const auto propriete = XInternAtom (affichage, "_NET_SUPPORTING_WM_CHECK", False);
    bool present = false;
    // A hundred tries 100 ms apart make the ten seconds; a property that is set but holds no item
    // counts as absent.
    for (int essai = 0; essai < 100 && ! present; ++essai)
    {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, reste = 0;
        unsigned char* donnees = nullptr;
        // Reads at most one item of the property; a null result means the property is not set on
        // the root window.
        if (XGetWindowProperty (affichage, DefaultRootWindow (affichage), propriete, 0, 1, False, AnyPropertyType,
                                &type, &format, &n, &reste, &donnees)
                == Success
            && donnees != nullptr)
        {
            present = n > 0;
            XFree (donnees);
        }
        if (! present)
            juce::Thread::sleep (100);
    }
    // This connection is closed before JUCE opens its own.
    XCloseDisplay (affichage);
    if (! present)
        throw Erreur ("no window manager on the X display");
}
#endif

Fenetre::Fenetre (juce::AudioPluginInstance& plugin, float echelle)
{
    // The caller deletes the editor createEditorIfNeeded returns, so editeur owns it.
    editeur.reset (plugin.createEditorIfNeeded());
    if (editeur == nullptr)
        throw Erreur ("the plug-in has no editor");
    // The host's view hands the scale to the plug-in's and takes the size it gives back; a
    // plug-in that refuses the scale keeps its size.
    if (echelle != 1.0f)
        editeur->setScaleFactor (echelle);
    fenetre = std::make_unique<FenetreHote>();
    fenetre->setUsingNativeTitleBar (true);
    // The window sizes itself to the editor but does not own it, since editeur does.
    fenetre->setContentNonOwned (editeur.get(), true);
    fenetre->setTopLeftPosition (40, 40);
    fenetre->setVisible (true);
}

Fenetre::~Fenetre()
{
    // The content is detached first, so the window never holds an editor already gone, and the
    // editor is destroyed last, once nothing shows it.
    fenetre->clearContentComponent();
    fenetre.reset();
    editeur.reset();
}

// Reflects the scale the plug-in accepted, since the editor resizes itself for it.
juce::Rectangle<int> Fenetre::taille() const { return editeur->getLocalBounds(); }

#ifdef _WIN32
juce::Image Fenetre::capturer() const
{
    auto* pair = fenetre->getPeer();
    if (pair == nullptr)
        throw Erreur ("the window is not on screen");
    const auto fenetreW = (HWND) pair->getNativeHandle();
    // The editor's bounds in the window's content coordinates, which ClientToScreen then turns
    // into screen ones.
    const auto zone = fenetre->getLocalArea (editeur.get(), editeur->getLocalBounds());

    // What the screen shows, as on Linux: the plug-in draws in a window of its own inside ours.
    POINT origine { zone.getX(), zone.getY() };
    ClientToScreen (fenetreW, &origine);
    const juce::Rectangle<int> ecran { GetSystemMetrics (SM_XVIRTUALSCREEN), GetSystemMetrics (SM_YVIRTUALSCREEN),
                                       GetSystemMetrics (SM_CXVIRTUALSCREEN), GetSystemMetrics (SM_CYVIRTUALSCREEN) };
    // The virtual screen spans every monitor and its origin may be negative; any part outside it
    // would not be copied from the window.
    if (! ecran.contains (zone.withPosition ((int) origine.x, (int) origine.y)))
        throw Erreur ("the window does not fit on the screen: no PNG");

    const int largeur = zone.getWidth(), hauteur = zone.getHeight();
    auto* contexteEcran = GetDC (nullptr);
    auto* contexte = CreateCompatibleDC (contexteEcran);
    auto* bitmap = CreateCompatibleBitmap (contexteEcran, largeur, hauteur);
    auto* ancien = SelectObject (contexte, bitmap);
    // CAPTUREBLT includes layered windows in the copy, as the screen shows them.
    const bool copie =
        BitBlt (contexte, 0, 0, largeur, hauteur, contexteEcran, origine.x, origine.y, SRCCOPY | CAPTUREBLT) != 0;
    SelectObject (contexte, ancien);

    BITMAPINFO format {};
    format.bmiHeader.biSize = sizeof (format.bmiHeader);
    format.bmiHeader.biWidth = largeur;
    format.bmiHeader.biHeight = -hauteur; // top row first
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    // 32-bit rows have no padding, so a 400 by 300 area takes 400 * 300 * 4 = 480000 bytes.
    std::vector<juce::uint8> pixels ((size_t) largeur * (size_t) hauteur * 4);
    // GetDIBits returns the number of rows copied; fewer than the height counts as a failure.
    const bool lu =
        copie && GetDIBits (contexte, bitmap, 0, (UINT) hauteur, pixels.data(), &format, DIB_RGB_COLORS) == hauteur;
    // The GDI objects are freed before the failure is thrown, so neither path leaks them.
    DeleteObject (bitmap);
    DeleteDC (contexte);
    ReleaseDC (nullptr, contexteEcran);
    if (! lu)
        throw Erreur ("cannot read the window back from the screen");

    // The fourth byte of each pixel is dropped: the image has no alpha.
    juce::Image resultat (juce::Image::RGB, largeur, hauteur, false);
    for (int y = 0; y < hauteur; ++y)
        for (int x = 0; x < largeur; ++x)
        {
            const auto* p = &pixels[((size_t) y * (size_t) largeur + (size_t) x) * 4]; // blue, green, red
            resultat.setPixelAt (x, y, juce::Colour (p[2], p[1], p[0]));
        }
    return resultat;
}
#else
juce::Image Fenetre::capturer() const
{
    auto* pair = fenetre->getPeer();
    if (pair == nullptr)
        throw Erreur ("the window is not on screen");
    const auto fenetreX = (::Window) (juce::pointer_sized_uint) pair->getNativeHandle();
    const auto zone = fenetre->getLocalArea (editeur.get(), editeur->getLocalBounds());

    auto* affichage = XOpenDisplay (nullptr);
    if (affichage == nullptr)
        throw Erreur ("no X display");
    // The X server reads back only what the screen shows, and ends the program otherwise.
    int surEcranX = 0, surEcranY = 0;
    ::Window enfant = 0;
    // Gives the editor's top-left corner in root, that is screen, coordinates.
    XTranslateCoordinates (affichage, fenetreX, DefaultRootWindow (affichage), zone.getX(), zone.getY(), &surEcranX,
                           &surEcranY, &enfant);
    // This two-argument rectangle sits at 0,0 with the display's width and height.
    const juce::Rectangle<int> ecran { DisplayWidth (affichage, DefaultScreen (affichage)),
                                       DisplayHeight (affichage, DefaultScreen (affichage)) };
    if (! ecran.contains (zone.withPosition (surEcranX, surEcranY)))
    {
        XCloseDisplay (affichage);
        throw Erreur ("the window does not fit on the screen: no PNG");
    }
    // Read in our window's coordinates, where the editor's area starts at zone's position.
    auto* image = XGetImage (affichage, fenetreX, zone.getX(), zone.getY(), (unsigned) zone.getWidth(),
                             (unsigned) zone.getHeight(), AllPlanes, ZPixmap);
    if (image == nullptr)
    {
        XCloseDisplay (affichage);
        throw Erreur ("cannot read the window back from the X server");
    }

    juce::Image resultat (juce::Image::RGB, zone.getWidth(), zone.getHeight(), false);
    for (int y = 0; y < zone.getHeight(); ++y)
        for (int x = 0; x < zone.getWidth(); ++x)
        {
            // The pixel comes in the visual's own layout; canal splits it by the image's masks.
            const auto p = XGetPixel (image, x, y);
            resultat.setPixelAt (
                x, y,
                juce::Colour (canal (p, image->red_mask), canal (p, image->green_mask), canal (p, image->blue_mask)));
        }
    XDestroyImage (image);
    XCloseDisplay (affichage);
    return resultat;
}
#endif
