/*
 * Checks the editor's two-way selector and its switch on a real processor's parameters. It covers
 * which click positions choose or toggle, the host gestures that frame each change, redraws after
 * a change made on another thread, and the switch's light colours. The fixture gives both controls
 * fixed sizes, so the case coordinates refer to known bounds. Rendered pixels are compared with
 * entries of the light palette.
 */
#include "editor/Selecteur.h"
#include "editor/Interrupteur.h"
#include "editor/Palette.h"
#include "processor/GateProcessor.h"

#include "support/ParametresEssai.h"
#include "support/Rendu.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using brivane::theme::clair;

// processeur must come before selecteur and externe, since both are built from its parameters and
// members initialise in declaration order.
struct CommandesTest : ::testing::Test
{
    essais::PaletteClaire palette;
    GateProcessor processeur;
    GateEditor::Selecteur selecteur { essais::parametre (processeur, "detection") };
    GateEditor::Interrupteur externe { essais::parametre (processeur, "externe"), "SC EXT" };

    CommandesTest()
    {
        selecteur.setSize (190, 62);
        externe.setSize (105, 58);
    }
};

// On the 190 by 62 selector, x from 6 to 94 picks the left half and 95 to 183 the right one; 5 and
// 184 miss. Among the y values tried, 20 and 30 hit and 5, 48 and 55 miss. Each case runs from
// both starting values.
TEST_F (CommandesTest, uneMoitieDuSelecteurSeChoisitParUnGesteComplet)
{
    struct Cas
    {
        float x, y;
        int moitie; // −1: nothing
    };
    const Cas cas[] = { { 6, 30, 0 },    { 94, 30, 0 },  { 95, 30, 1 }, { 183, 30, 1 }, { 5, 30, -1 },
                        { 184, 30, -1 }, { 50, 48, -1 }, { 50, 20, 0 }, { 50, 55, -1 }, { 50, 5, -1 } };
    auto& param = essais::parametre (processeur, "detection");
    for (const auto& c : cas)
        for (const int depart : { 0, 1 })
        {
            essais::regler (processeur, "detection", (float) depart);
            essais::CompteurGestes gestes (param);
            selecteur.mouseDown (essais::souris (selecteur, { c.x, c.y }));

            // For example, (95, 30) from 0 expects 1 with one begin and one end; from 1 it expects
            // 1 with no gesture, because a click on the current half changes nothing.
            const auto attendu = c.moitie < 0 ? depart : c.moitie;
            const auto change = attendu != depart ? 1 : 0;
            EXPECT_EQ (essais::valeur (processeur, "detection"), (float) attendu) << c.x << "," << c.y;
            EXPECT_EQ (selecteur.choix, attendu);
            EXPECT_EQ (gestes.debuts, change) << c.x << "," << c.y << " from " << depart;
            EXPECT_EQ (gestes.fins, change);
        }
}

// The switch acts on mouseUp only, inside x 4 to 100 and y 16 to 41. The cases run one after
// another on the same switch, so the state carries over: the first case turns it on, the second
// turns it off.
TEST_F (CommandesTest, lInterrupteurBasculeAuRelachementDansSonCorps)
{
    struct Cas
    {
        float x, y;
        bool bascule;
    };
    const Cas cas[] = { { 4, 16, true },  { 100, 41, true }, { 101, 16, false },
                        { 4, 42, false }, { 3, 30, false },  { 50, 5, false } };
    auto& param = essais::parametre (processeur, "externe");
    for (const auto& c : cas)
    {
        const auto avant = externe.actif;
        essais::CompteurGestes gestes (param);
        externe.mouseUp (essais::souris (externe, { c.x, c.y }));
        EXPECT_EQ (externe.actif, c.bascule ? ! avant : avant) << c.x << "," << c.y;
        // The parameter follows the switch's state, read as on above 0.5.
        EXPECT_EQ (essais::valeur (processeur, "externe") > 0.5f, externe.actif);
        EXPECT_EQ (gestes.debuts, c.bascule ? 1 : 0);
        EXPECT_EQ (gestes.fins, c.bascule ? 1 : 0);
    }
}

// Both values are set from a std::thread and reach the controls asynchronously. The loop pumps the
// message loop in 10 ms steps, up to 100 times, until both controls have caught up.
TEST_F (CommandesTest, lAutomationDuLogicielRedessineSansClic)
{
    // From the audio thread, as a host automates: the attachments bring it to the message thread.
    std::thread hote ([this] {
        essais::regler (processeur, "detection", 1.0f);
        essais::regler (processeur, "externe", 1.0f);
    });
    // Joined before pumping, so both parameter values are already set when the loop starts.
    hote.join();
    for (int i = 0; i < 100 && ! (selecteur.choix == 1 && externe.actif); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (selecteur.choix, 1);
    EXPECT_TRUE (externe.actif);

    // The right half now carries the gradient, the left one the box colour alone.
    const auto image = essais::rendre (selecteur);
    EXPECT_TRUE (essais::procheDe (essais::pixel (image, 30, 34), clair[1]));
    const auto haut = essais::pixel (image, 99, 24);
    const auto bas = essais::pixel (image, 179, 44);
    EXPECT_TRUE (essais::procheDe (haut, clair[24], 24));
    EXPECT_TRUE (essais::procheDe (bas, clair[25], 24));
    // The top of the gradient must be clearly greener than its bottom, by more than 60 in the
    // green channel.
    EXPECT_GT (haut.getGreen(), bas.getGreen() + 60);
}

// The light depends on both the switch and the indicator. Off gives clair[35] whatever the
// indicator says; on but unplugged gives clair[32]; on and plugged gives clair[21] plus a halo
// that covers the body colour beside it.
TEST_F (CommandesTest, laDiodeSuitLEtatEtLIndicateur)
{
    bool branchee = false;
    int appels = 0;
    externe.indicateur = [&] {
        ++appels;
        return branchee;
    };
    externe.legende = [] (bool on) { return juce::String (on ? "on" : "off"); };

    struct Cas
    {
        bool actif, branchee;
        juce::Colour diode;
        bool halo;
    };
    const Cas cas[] = { { false, true, clair[35], false },
                        { true, false, clair[32], false },
                        { true, true, clair[21], true } };
    for (const auto& c : cas)
    {
        essais::regler (processeur, "externe", c.actif ? 1.0f : 0.0f);
        branchee = c.branchee;
        // Reset before each render, so the count below belongs to that render alone.
        appels = 0;
        const auto image = essais::rendre (externe);
        EXPECT_TRUE (essais::procheDe (essais::pixel (image, 18, 29), c.diode)) << c.actif << c.branchee;
        // The halo ring around the light, over the body.
        EXPECT_EQ (essais::procheDe (essais::pixel (image, 11.5f, 29), clair[1]), ! c.halo) << c.actif << c.branchee;
        // The indicator is asked once per paint while the switch is on and never while it is off.
        EXPECT_EQ (appels, c.actif ? 1 : 0);
    }
}
} // namespace
