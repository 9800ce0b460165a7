#pragma once

#include "ui/kit/ImageSlider.h"
#include "ui/kit/KivSliderAttachment.h"
#include "ui/kit/KivTextButtonComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

class KivDisplayParemterChangedCallback;

/** Delay section of the FX panel: ON and SYNC switches and five faders bound
    to the host-visible delay parameters. Message thread only. */
class DelayComponent : public juce::Component
{
public:
    DelayComponent (juce::AudioProcessorValueTreeState& hostTree, KivDisplayParemterChangedCallback& display);
    ~DelayComponent() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    // Widgets before their attachments, so the attachments go first.
    std::unique_ptr<KivTextButtonComponent> onButton, syncButton;
    std::unique_ptr<ImageSlider> dryWet, time, spread, tone, feedback;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> onAttachment, syncAttachment;
    std::unique_ptr<KivSliderAttachment> dryWetAttachment, timeAttachment, spreadAttachment, toneAttachment,
        feedbackAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayComponent)
};
