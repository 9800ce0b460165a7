#pragma once

#include "KivDisplayParemterChangedCallback.h"
#include "KivSetOnDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Binds one kit slider to one parameter of a tree and reports the slider's
    hover and value changes to the value display. Message thread only; must be
    destroyed before its slider and its display. */
class KivSliderAttachment : public juce::AudioProcessorValueTreeState::SliderAttachment,
                            public juce::Slider::Listener,
                            public KivShowOnDisplayCallback
{
public:
    KivSliderAttachment (KivDisplayParemterChangedCallback& display, juce::AudioProcessorValueTreeState& tree,
                         juce::String parameterId, juce::Slider& slider);
    ~KivSliderAttachment() override;

    void sliderValueChanged (juce::Slider*) override;
    void showSliderValue (juce::Slider*) override;

private:
    juce::String parameterId;
    KivDisplayParemterChangedCallback& display;
    juce::Slider& slider;

    JUCE_DECLARE_NON_COPYABLE (KivSliderAttachment)
};
