#pragma once

#include "ui/editor/PanelControls.h"
#include "ui/kit/ImageSlider.h"
#include "ui/kit/KivTextButtonComponent.h"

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

private:
    PanelControls::Button<KivTextButtonComponent> onButton, syncButton;
    PanelControls::Slider<ImageSlider> dryWet, time, spread, tone, feedback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayComponent)
};
