#pragma once

#include "ui/kit/ImageSlider.h"
#include "ui/kit/KivSliderAttachment.h"
#include "ui/kit/KivTextButtonComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

class KivDisplayParemterChangedCallback;

/** Reverb section of the FX panel: the ON switch and four faders bound to the
    host-visible reverb parameters. Message thread only. */
class ReverbComponent : public juce::Component
{
public:
    ReverbComponent (juce::AudioProcessorValueTreeState& hostTree, KivDisplayParemterChangedCallback& display);
    ~ReverbComponent() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    // Widgets before their attachments, so the attachments go first.
    std::unique_ptr<KivTextButtonComponent> onButton;
    std::unique_ptr<ImageSlider> dryWet, size, preDelay, tone;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> onAttachment;
    std::unique_ptr<KivSliderAttachment> dryWetAttachment, sizeAttachment, preDelayAttachment, toneAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbComponent)
};
