#pragma once

#include "ui/editor/PanelControls.h"
#include "ui/editor/SynthPanel.h"
#include "ui/kit/ImageSlider.h"

class IKivEditorProcessor;
class KivDisplay;

/** An ENV panel (number 1 or 2): attack, decay, sustain, release and key
    follow of that envelope. */
class EnvComponent : public SynthPanel
{
public:
    EnvComponent (IKivEditorProcessor& core, KivDisplay& display, int envelopeNumber);

    const int envelopeNumber;

private:
    PanelControls::Slider<ImageSlider> attack, decay, sustain, release, keyFollow;

    void paint (juce::Graphics& g) override;
    void resized() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvComponent)
};
