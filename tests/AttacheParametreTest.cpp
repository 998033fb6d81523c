/*
 * Exercises AttacheParametre and AttacheCurseur against one JUCE float parameter held by a stub
 * processor. A change made on the message thread must reach the callback at once. Changes made on
 * another thread must not allocate: they are picked up by a timer that delivers only the latest
 * value, once, and nothing to an attachment already destroyed, even one destroyed from inside its
 * own callback. Gestures must be reported only when the value actually changes. AttacheCurseur
 * must configure a slider exactly as JUCE's SliderParameterAttachment does, and make each click or
 * drag one gesture.
 */
#include "editor/AttacheParametre.h"
#include "editor/AttacheCurseur.h"
#include "processor/FichesParametres.h"
#include "processor/GateProcessor.h"

#include "support/Attente.h"
#include "support/CompteurAllocations.h"
#include "support/ParametresEssai.h"
#include "support/Rendu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
/** Every value an attachment delivers, and whether each came on the message thread. */
struct Rappels
{
    // The lambda captures this, so the Rappels must outlive every attachment given its callback.
    // surLeFilDesMessages turns false for good once any call arrives off the message thread.
    std::function<void (float)> rappel()
    {
        return [this] (float v) {
            valeurs.push_back (v);
            surLeFilDesMessages = surLeFilDesMessages && juce::MessageManager::existsAndIsCurrentThread();
        };
    }
    std::vector<float> valeurs;
    bool surLeFilDesMessages = true;
};

/** A skewed range with a step, as most of the knobs' are. */
juce::NormalisableRange<float> plageFrequence()
{
    // The range runs from 20 to 2000 in steps of 1, with the skew placing 200 at the middle of the
    // knob's travel.
    juce::NormalisableRange<float> plage (20.0f, 2000.0f, 1.0f);
    plage.setSkewForCentre (200.0f);
    return plage;
}

/** A processor that holds the one parameter: a parameter's gestures need its processor. */
struct ProcesseurDUnParametre final : juce::AudioProcessor
{
    explicit ProcesseurDUnParametre (juce::AudioProcessorParameter* p) { addParameter (p); }
    const juce::String getName() const override { return {}; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

struct AttacheParametreTest : ::testing::Test
{
    // The parameter is created with new and handed to processeur, which takes ownership in
    // addParameter. param is declared first, so it is initialised before processeur uses it.
    juce::AudioParameterFloat& param =
        *new juce::AudioParameterFloat (juce::ParameterID { "hpf", 1 }, "HPF", plageFrequence(), 80.0f);
    ProcesseurDUnParametre processeur { &param }; // owns it
};

/** Sets a parameter as JUCE's VST3 wrapper applies a host's change inside its process call. */
void commeLeWrapper (juce::RangedAudioParameter& p, float valeurReelle)
{
    // setValue takes the normalised 0..1 value. The listener notification then runs synchronously
    // on whichever thread calls this helper.
    const auto v = p.convertTo0to1 (valeurReelle);
    p.setValue (v);
    p.sendValueChangedMessageToListeners (v);
}

/** Pumps the message loop for n periods of the attachments' timer. */
void laisserPasser (int n = 3)
{
    // With the default n of 3, this pumps the message loop for three timer periods.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (n * AttacheParametre::periodeReleveMs);
}

TEST_F (AttacheParametreTest, surLeFilDesMessagesAussitotAilleursLaDerniereValeurAuTourSuivant)
{
    Rappels r;
    AttacheParametre attache (param, r.rappel());
    // Constructing an attachment delivers nothing; only sendInitialUpdate sends the current 80.
    EXPECT_TRUE (r.valeurs.empty()); // nothing before the initial update
    attache.sendInitialUpdate();
    ASSERT_EQ (r.valeurs, std::vector<float> { 80.0f });

    commeLeWrapper (param, 500.0f);
    // A change made on this thread reaches the callback before setValue's caller returns.
    EXPECT_EQ (r.valeurs.back(), 500.0f);

    long allocations = -1;
    // Three changes from another thread run under an allocation counter. None may allocate, and
    // none may call back on that thread.
    std::thread audio ([&] {
        CompteurAllocations compteur;
        for (const auto v : { 100.0f, 300.0f, 1000.0f })
            commeLeWrapper (param, v);
        allocations = compteur.allocations();
    });
    audio.join();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (r.valeurs.size(), 2u); // nothing called on the other thread
    // The timer must deliver within 2 s. The extra pumping then shows that only 1000, the last
    // value, arrives, and only once.
    ASSERT_TRUE (essais::attendre ([&] { return r.valeurs.size() > 2; }, 2000));
    laisserPasser();
    EXPECT_EQ (r.valeurs, (std::vector<float> { 80.0f, 500.0f, 1000.0f })); // the latest, once
    EXPECT_TRUE (r.surLeFilDesMessages);
}

TEST_F (AttacheParametreTest, unChangementSurLeFilDesMessagesPasseDevantCeluiQuiAttend)
{
    Rappels r;
    AttacheParametre attache (param, r.rappel());
    std::thread audio ([&] { commeLeWrapper (param, 300.0f); });
    audio.join();
    // The value 300 is still pending from the other thread when 700 is set here. Only 700 is
    // delivered, and the stale 300 is dropped.
    commeLeWrapper (param, 700.0f); // before the message thread took the pending value
    laisserPasser();
    EXPECT_EQ (r.valeurs, std::vector<float> { 700.0f });
}

TEST_F (AttacheParametreTest, lesGestesNePartentQuePourUneValeurNouvelle)
{
    AttacheParametre attache (param, {});
    struct Cas
    {
        const char* nom;
        std::function<void()> faire;
        int debuts, fins, changements;
    };
    // Each case starts from 80. Setting the same value raises no gesture and no change. A complete
    // gesture with a new value raises a begin, one change and an end. A part of a gesture raises
    // only the change, while begin and end alone raise no change.
    const Cas cas[] = {
        { "complete, same", [&] { attache.setValueAsCompleteGesture (80.0f); }, 0, 0, 0 },
        { "complete, new", [&] { attache.setValueAsCompleteGesture (440.0f); }, 1, 1, 1 },
        { "part, same", [&] { attache.setValueAsPartOfGesture (80.0f); }, 0, 0, 0 },
        { "part, new", [&] { attache.setValueAsPartOfGesture (440.0f); }, 0, 0, 1 },
        { "begin", [&] { attache.beginGesture(); }, 1, 0, 0 },
        { "end", [&] { attache.endGesture(); }, 0, 1, 0 },
    };
    for (const auto& c : cas)
    {
        // The parameter is reset before the counter exists, so the reset itself is not counted.
        param.setValueNotifyingHost (param.convertTo0to1 (80.0f));
        essais::CompteurGestes gestes (param);
        c.faire();
        EXPECT_EQ (gestes.debuts, c.debuts) << c.nom;
        EXPECT_EQ (gestes.fins, c.fins) << c.nom;
        EXPECT_EQ (gestes.changements, c.changements) << c.nom;
        EXPECT_EQ (param.get(), c.changements > 0 ? 440.0f : 80.0f) << c.nom;
    }
}

TEST_F (AttacheParametreTest, uneAttacheDetruiteNeRecoitPasCeQuiAttendait)
{
    Rappels gardee, detruite;
    AttacheParametre reste (param, gardee.rappel());
    auto attache = std::make_unique<AttacheParametre> (param, detruite.rappel());
    std::thread audio ([&] { commeLeWrapper (param, 300.0f); });
    audio.join();
    // The destroyed attachment had a value pending from the audio thread. The surviving one must
    // still receive that value, and the destroyed one nothing.
    attache.reset();
    ASSERT_TRUE (essais::attendre ([&] { return ! gardee.valeurs.empty(); }, 2000));
    EXPECT_TRUE (detruite.valeurs.empty());
}

TEST_F (AttacheParametreTest, unRappelPeutFermerLaDerniereAttache)
{
    // As a window closed by what its widget shows: the timer that made the call goes with it.
    std::unique_ptr<AttacheParametre> attache;
    int appels = 0;
    // The callback destroys the attachment that is calling it. The test passes if it returns
    // cleanly and runs exactly once.
    attache = std::make_unique<AttacheParametre> (param, [&] (float) {
        ++appels;
        attache.reset();
    });
    std::thread audio ([&] { commeLeWrapper (param, 300.0f); });
    audio.join();
    ASSERT_TRUE (essais::attendre ([&] { return attache == nullptr; }, 2000));
    laisserPasser();
    EXPECT_EQ (appels, 1);
}

TEST_F (AttacheParametreTest, seDetacherPendantQueLeFilAudioNotifie)
{
    // The audio thread notifies without pause while the message thread attaches and detaches:
    // run under ThreadSanitizer and AddressSanitizer, this is where a race or a late call shows.
    std::atomic<bool> fin { false };
    std::atomic<int> notifications { 0 };
    std::thread audio ([&] {
        // This loop alternates two values without pause until fin is set, so every attachment
        // below is created and destroyed while notifications arrive.
        for (int i = 0; ! fin.load(); ++i, ++notifications)
            commeLeWrapper (param, i % 2 == 0 ? 100.0f : 1000.0f);
    });
    int recus = 0;
    // The test creates 200 short-lived attachments. Every 20th one pumps two periods, so some live
    // long enough to receive values.
    for (int i = 0; i < 200; ++i)
    {
        AttacheParametre attache (param, [&] (float) { ++recus; });
        if (i % 20 == 0)
            laisserPasser (2);
    }
    fin = true;
    audio.join();
    EXPECT_GT (notifications.load(), 0);
    EXPECT_GT (recus, 0); // the attachments that lived a few periods heard the thread
    const auto avant = recus;
    laisserPasser();
    // Pumping after all attachments are gone must not raise recus any further.
    EXPECT_EQ (recus, avant); // none heard anything once gone
}

using AttacheCurseurTest = AttacheParametreTest;

/** A slider bound by JUCE's attachment and one bound by ours, over the same parameter. */
struct DeuxCurseurs
{
    // The sliders are declared before the attachments, so they are built first and destroyed last,
    // whatever the initialiser order.
    explicit DeuxCurseurs (juce::RangedAudioParameter& p)
        : attacheJuce (p, reference),
          notreAttache (p, notre)
    {
    }
    juce::Slider reference, notre;
    juce::SliderParameterAttachment attacheJuce;
    AttacheCurseur notreAttache;
};

TEST_F (AttacheCurseurTest, leCurseurLitLeParametreCommeAvecLAttacheDeJuce)
{
    GateProcessor gate;
    // Each real parameter is set to 70 % of the way from its minimum to its maximum, then the two
    // sliders are compared on range, skew, value, default and decimals.
    for (const auto& fiche : fichesParametres)
    {
        if (fiche.genre != GenreParametre::reel)
            continue;
        essais::regler (gate, fiche.id, (float) (0.3 * fiche.min + 0.7 * fiche.max));
        DeuxCurseurs c (essais::parametre (gate, fiche.id));
        auto& a = c.reference;
        auto& b = c.notre;
        EXPECT_EQ (b.getMinimum(), a.getMinimum()) << fiche.id;
        EXPECT_EQ (b.getMaximum(), a.getMaximum()) << fiche.id;
        EXPECT_EQ (b.getInterval(), a.getInterval()) << fiche.id;
        EXPECT_EQ (b.getSkewFactor(), a.getSkewFactor()) << fiche.id;
        EXPECT_EQ (b.getValue(), a.getValue()) << fiche.id;
        EXPECT_EQ (b.getDoubleClickReturnValue(), a.getDoubleClickReturnValue()) << fiche.id;
        EXPECT_EQ (b.getNumDecimalPlacesToDisplay(), a.getNumDecimalPlacesToDisplay()) << fiche.id;
        for (const auto p : { 0.0, 0.013, 0.25, 0.5, 0.618, 0.99, 1.0 })
        {
            const auto v = a.proportionOfLengthToValue (p);
            EXPECT_EQ (b.proportionOfLengthToValue (p), v) << fiche.id << " " << p;
            // The probe moves 0.3 from a slider value, staying inside the range but off the step
            // grid. This exercises snapping and the proportion mapping.
            const auto horsPas = v + 0.3 <= a.getMaximum() ? v + 0.3 : v - 0.3; // within the range, off the step
            EXPECT_EQ (b.valueToProportionOfLength (horsPas), a.valueToProportionOfLength (horsPas)) << fiche.id;
            EXPECT_EQ (b.snapValue (horsPas, juce::Slider::notDragging),
                       a.snapValue (horsPas, juce::Slider::notDragging))
                << fiche.id;
            EXPECT_EQ (b.getTextFromValue (v), a.getTextFromValue (v)) << fiche.id << " " << p;
            const auto texte = a.getTextFromValue (v);
            EXPECT_EQ (b.getValueFromText (texte), a.getValueFromText (texte)) << fiche.id << " " << texte;
        }
    }
}

TEST_F (AttacheCurseurTest, unGlisserEtUnClicSontChacunUnGeste)
{
    // A 60x60 rotary slider with vertical drag and no text box, so mouse events reach the drag
    // logic directly.
    juce::Slider curseur (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    curseur.setBounds (0, 0, 60, 60);
    AttacheCurseur attache (param, curseur);
    EXPECT_EQ (curseur.getValue(), 80.0);

    struct Cas
    {
        const char* nom;
        std::vector<float> glisser; // the pointer's y after the press at 30
        bool change;
    };
    // A click presses and releases at y = 30 without moving and leaves the value unchanged. The
    // drag moves to y = 25, 10 and then -20, changing it. In both cases the begin comes at the
    // press and the end only at the release.
    const Cas cas[] = { { "click", {}, false }, { "drag", { 25.0f, 10.0f, -20.0f }, true } };
    for (const auto& c : cas)
    {
        const auto avant = param.get();
        essais::CompteurGestes gestes (param);
        curseur.mouseDown (essais::souris (curseur, { 30.0f, 30.0f }));
        for (const auto y : c.glisser)
            curseur.mouseDrag (essais::souris (curseur, { 30.0f, y }));
        EXPECT_EQ (gestes.debuts, 1) << c.nom;
        EXPECT_EQ (gestes.fins, 0) << c.nom;
        curseur.mouseUp (essais::souris (curseur, { 30.0f, c.glisser.empty() ? 30.0f : c.glisser.back() }));
        EXPECT_EQ (gestes.debuts, 1) << c.nom;
        EXPECT_EQ (gestes.fins, 1) << c.nom;
        EXPECT_EQ (param.get() != avant, c.change) << c.nom;
        // After the gesture the slider shows the parameter's stored value.
        EXPECT_EQ ((float) curseur.getValue(), param.get()) << c.nom;
    }
}
} // namespace
