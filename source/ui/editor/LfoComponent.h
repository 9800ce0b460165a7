#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/kit/ImageSlider.h"
#include "ui/kit/KivSliderAttachment.h"
#include "ui/kit/KivTextButtonComponentStyled.h"
#include "ui/kit/LfoWaveChooserSlider.h"
#include <juce_audio_processors/juce_audio_processors.h>

class IKivEditorProcessor;
class KivDisplay;

/** The LFO panel: rate, delay time and waveform with the SYNC, TRIG and INV buttons.
    Its bounds come from the surface in logical pixels; it lays out its own
    controls in its own space and paints no background (the surface paints the
    frame and header). */
class LfoComponent : public juce::Component
{
public:
    LfoComponent (IKivEditorProcessor& core, KivDisplay& display);
    ~LfoComponent() override;

    /** Called by the surface for every colour scheme: the panel's own scheme
        entry and the scheme's TEXT entry. Sets the panel and text colours,
        the accent of rate, delay time and waveform (not the three buttons), and repaints. */
    void applyColours (juce::Colour panel, juce::Colour text);

    juce::Colour panelColour { 0x00000000 };
    juce::Colour textColour { 0x00000000 };

private:
    void paint (juce::Graphics& g) override;
    void resized() override;

    std::unique_ptr<ImageSlider> rate;
    std::unique_ptr<KivSliderAttachment> rateAttachment;
    std::unique_ptr<ImageSlider> delay;
    std::unique_ptr<KivSliderAttachment> delayAttachment;
    std::unique_ptr<LfoWaveChooserSlider> waveform;
    std::unique_ptr<KivSliderAttachment> waveformAttachment;
    std::unique_ptr<KivTextButtonComponentStyled> sync;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> syncAttachment;
    std::unique_ptr<KivTextButtonComponentStyled> trigger;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> triggerAttachment;
    std::unique_ptr<KivTextButtonComponentStyled> invert;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> invertAttachment;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoComponent)
};
