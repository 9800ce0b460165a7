/*
 * Finds the parameter by id and gives the slider its range, skew, texts and default. Slider drags
 * become parameter gestures, and parameter changes set the slider under a flag that stops them
 * being written back. Each value change and each hover also goes to the value display under the
 * parameter id.
 */
#include "ui/kit/KivSliderAttachment.h"

KivSliderAttachment::KivSliderAttachment (KivDisplayParemterChangedCallback& displayToUse,
                                          juce::AudioProcessorValueTreeState& tree,
                                          juce::String id, juce::Slider& sliderToUse)
    : parameterId (std::move (id)),
      display (displayToUse),
      slider (sliderToUse)
{
    // An unknown id asserts in debug and leaves no attachment, so the slider's callbacks then only
    // feed the display.
    if (auto* parameter = tree.getParameter (parameterId))
        bind (*parameter, tree.undoManager);
    else
        jassertfalse;

    // A slider without the display interface still gets its parameter binding;
    // it just cannot report hover.
    if (auto* reporter = dynamic_cast<KivSetOnDisplay*> (&slider))
        reporter->setOnDisplay (this);

    slider.addListener (this);
}

// The slider takes the parameter's range, skew, texts and default, as JUCE's
// own slider attachment sets them up.
void KivSliderAttachment::bind (juce::RangedAudioParameter& parameter, juce::UndoManager* undoManager)
{
    // The text functions hold the parameter by reference, so it must outlive the slider's use of
    // them.
    attachment = std::make_unique<KivParameterAttachment> (parameter, [this] (float f) { setValue (f); }, undoManager, slider);

    slider.valueFromTextFunction = [&parameter] (const juce::String& text) { return (double) parameter.convertFrom0to1 (parameter.getValueForText (text)); };
    slider.textFromValueFunction = [&parameter] (double value) { return parameter.getText (parameter.convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()));

    auto range = parameter.getNormalisableRange();
    // The slider passes its own start and end. Each mapping copies the parameter's range, takes
    // those ends and keeps the parameter's own conversion and snapping.
    auto from0To1 = [range] (double start, double end, double normalised) mutable
    {
        range.start = (float) start;
        range.end = (float) end;
        return (double) range.convertFrom0to1 ((float) normalised);
    };
    auto to0To1 = [range] (double start, double end, double mapped) mutable
    {
        range.start = (float) start;
        range.end = (float) end;
        return (double) range.convertTo0to1 ((float) mapped);
    };
    auto snap = [range] (double start, double end, double mapped) mutable
    {
        range.start = (float) start;
        range.end = (float) end;
        return (double) range.snapToLegalValue ((float) mapped);
    };
    juce::NormalisableRange<double> sliderRange { (double) range.start, (double) range.end,
                                                  std::move (from0To1), std::move (to0To1), std::move (snap) };
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    // The first value arrives through setValue, so listeners hear it without writing it back.
    // Calling valueChanged also runs the slider's own hook when the value did not move.
    attachment->sendInitialUpdate();
    slider.valueChanged();
}

KivSliderAttachment::~KivSliderAttachment()
{
    slider.removeListener (this);

    // The slider would otherwise keep a pointer to a destroyed attachment.
    if (auto* reporter = dynamic_cast<KivSetOnDisplay*> (&slider))
        reporter->setOnDisplay (nullptr);
}

void KivSliderAttachment::setValue (float newValue)
{
    const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);
    // Synchronous, so the listener runs while ignoreCallbacks is still set. An asynchronous notice
    // would arrive after the flag is reset and write the value back.
    slider.setValue (newValue, juce::sendNotificationSync);
}

void KivSliderAttachment::sliderValueChanged (juce::Slider*)
{
    display.showParameterValueIfActive (parameterId, (float) slider.getValue());
    // The display hears changes from either side, but only the user's reach the parameter.
    if (! ignoreCallbacks && attachment != nullptr)
        attachment->setValueAsPartOfGesture ((float) slider.getValue());
}

void KivSliderAttachment::sliderDragStarted (juce::Slider*)
{
    if (attachment != nullptr)
        attachment->beginGesture();
}

void KivSliderAttachment::sliderDragEnded (juce::Slider*)
{
    if (attachment != nullptr)
        attachment->endGesture();
}

void KivSliderAttachment::showSliderValue (juce::Slider*)
{
    display.showParameterValue (parameterId, (float) slider.getValue());
}
