/*
 * Binds a slider to one parameter through an AttacheParametre. The constructor gives the slider
 * the parameter's range, its text conversions and its default for a double-click, sends the
 * current value, and only then starts listening to the slider. Values from the parameter arrive
 * through montrer, which raises recoitParametre so that the slider's echo is not written back. The
 * slider's own changes go out inside the gesture that a drag's start opens and its end closes.
 */
#include "AttacheCurseur.h"

namespace
{
/** The slider's range in doubles, converting through the parameter's own float range so that
    the slider and the parameter agree on every value; its bounds are the slider's own, as the
    slider hands them over. */
juce::NormalisableRange<double> plageDuCurseur (const juce::NormalisableRange<float>& plage)
{
    // Wraps a conversion on the parameter's float range into the double signature the slider's
    // range calls. Each call replaces the copied range's bounds with those the slider passes, so
    // the parameter's own mapping is used within the slider's bounds. The lambda is mutable
    // because it writes those bounds.
    const auto selon = [plage] (auto convertir) {
        return [bornee = plage, convertir] (double debut, double fin, double v) mutable {
            bornee.start = (float) debut;
            bornee.end = (float) fin;
            return (double) convertir (bornee, (float) v);
        };
    };
    juce::NormalisableRange<double> r {
        (double) plage.start, (double) plage.end,
        selon ([] (const juce::NormalisableRange<float>& p, float v) { return p.convertFrom0to1 (v); }),
        selon ([] (const juce::NormalisableRange<float>& p, float v) { return p.convertTo0to1 (v); }),
        selon ([] (const juce::NormalisableRange<float>& p, float v) { return p.snapToLegalValue (v); })
    };
    // Step and skew are copied so that anything reading them from the slider's range sees the
    // parameter's own.
    r.interval = plage.interval;
    r.skew = plage.skew;
    r.symmetricSkew = plage.symmetricSkew;
    return r;
}
} // namespace

AttacheCurseur::AttacheCurseur (juce::RangedAudioParameter& parametre, juce::Slider& c)
    : curseur (c),
      attache (parametre, [this] (float valeur) { montrer (valeur); })
{
    curseur.textFromValueFunction = [&parametre] (double v) {
        return parametre.getText (parametre.convertTo0to1 ((float) v), 0);
    };
    curseur.valueFromTextFunction = [&parametre] (const juce::String& texte) {
        return (double) parametre.convertFrom0to1 (parametre.getValueForText (texte));
    };
    curseur.setDoubleClickReturnValue (true, parametre.convertFrom0to1 (parametre.getDefaultValue()));
    curseur.setNormalisableRange (plageDuCurseur (parametre.getNormalisableRange()));

    // The initial value is sent before the listener is added, so setting it can never reach
    // sliderValueChanged and write it back.
    attache.sendInitialUpdate();
    curseur.addListener (this);
}

// The listener is removed here, before attache is destroyed after this body, so no slider callback
// can reach a member that is already gone.
AttacheCurseur::~AttacheCurseur() { curseur.removeListener (this); }

void AttacheCurseur::montrer (float valeurReelle)
{
    const juce::ScopedValueSetter<bool> depuisParametre (recoitParametre, true);
    // The notification must be synchronous: sliderValueChanged then runs while the flag is still
    // raised. An asynchronous one would arrive after the flag is restored and be sent back to the
    // parameter as a user change.
    curseur.setValue (valeurReelle, juce::sendNotificationSync);
}

void AttacheCurseur::sliderValueChanged (juce::Slider*)
{
    if (! recoitParametre)
        attache.setValueAsPartOfGesture ((float) curseur.getValue());
}

void AttacheCurseur::sliderDragStarted (juce::Slider*) { attache.beginGesture(); }

void AttacheCurseur::sliderDragEnded (juce::Slider*) { attache.endGesture(); }
