#pragma once

#include "ui/editor/PanelControls.h"
#include "ui/kit/ImageSlider.h"
#include "ui/kit/KivTextButtonComponent.h"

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

private:
    PanelControls::Button<KivTextButtonComponent> onButton;
    PanelControls::Slider<ImageSlider> dryWet, size, preDelay, tone;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbComponent)
};
