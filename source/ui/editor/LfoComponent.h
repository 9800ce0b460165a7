#pragma once

#include "ui/editor/PanelControls.h"
#include "ui/editor/SynthPanel.h"
#include "ui/kit/ImageSlider.h"
#include "ui/kit/KivTextButtonComponentStyled.h"
#include "ui/kit/LfoWaveChooserSlider.h"

class IKivEditorProcessor;
class KivDisplay;

/** The LFO panel: rate, delay time and waveform with the SYNC, TRIG and INV buttons. */
class LfoComponent : public SynthPanel
{
public:
    LfoComponent (IKivEditorProcessor& core, KivDisplay& display);

private:
    PanelControls::Slider<LfoWaveChooserSlider> waveform;
    PanelControls::Slider<ImageSlider> rate, delay;
    PanelControls::Button<KivTextButtonComponentStyled> sync, trigger, invert;

    void paint (juce::Graphics& g) override;
    void resized() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoComponent)
};
