#pragma once

#include "ui/kit/KivDisplayParemterChangedCallback.h"
#include "ui/kit/KivParameterAttachment.h"
#include "ui/kit/KivSetOnDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Binds one kit slider to one parameter of a tree, as
    juce::AudioProcessorValueTreeState::SliderAttachment does but through a
    KivParameterAttachment (a host's automation posts nothing from the audio
    thread), and reports the slider's hover and value changes to the value
    display. Message thread only; must be destroyed before its slider and its
    display. */
class KivSliderAttachment : public juce::Slider::Listener,
                            public KivShowOnDisplayCallback
{
public:
    KivSliderAttachment (KivDisplayParemterChangedCallback& display, juce::AudioProcessorValueTreeState& tree,
                         juce::String parameterId, juce::Slider& slider);
    ~KivSliderAttachment() override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void showSliderValue (juce::Slider*) override;

private:
    juce::String parameterId;
    KivDisplayParemterChangedCallback& display;
    juce::Slider& slider;
    std::unique_ptr<KivParameterAttachment> attachment; // none for an unknown parameter
    bool ignoreCallbacks = false;

    void bind (juce::RangedAudioParameter& parameter, juce::UndoManager* undoManager);
    void setValue (float newValue);

    JUCE_DECLARE_NON_COPYABLE (KivSliderAttachment)
};
