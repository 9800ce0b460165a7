#pragma once

#include "ui/editor/PanelControls.h"
#include "ui/editor/SynthPanel.h"
#include "ui/kit/EnvChooserSlider.h"
#include "ui/kit/ImageSlider.h"
#include "ui/kit/KivKnobComponent.h"
#include "ui/kit/WaveformSlider.h"

class IKivEditorProcessor;
class KivDisplay;

/** The DCO panel: range, waveform and tuning of both oscillators, cross
    modulation, their LFO and envelope depths, envelope mode and dynamics. The
    DCO 1 and DCO 2 envelope faders take the colour of the envelope the mode
    selects. */
class DcoComponent : public SynthPanel
{
public:
    DcoComponent (IKivEditorProcessor& core, KivDisplay& display);

private:
    PanelControls::Slider<ImageSlider> dco1Range, dco1Lfo, dco1Env, dco2Range, dco2CrossMod, dco2Lfo, dco2Env, dynamics;
    PanelControls::Slider<WaveformSlider> dco1Waveform, dco2Waveform;
    PanelControls::Slider<KivKnobComponent> dco1Tune, dco2Tune, dco2FineTune;
    PanelControls::Slider<EnvChooserSlider> envMode;

    void paint (juce::Graphics& g) override;
    void resized() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DcoComponent)
};
