#pragma once

#include "ui/editor/PanelControls.h"
#include "ui/editor/SynthPanel.h"
#include "ui/kit/EnvChooserSlider.h"
#include "ui/kit/ImageSlider.h"
#include "ui/kit/KivTextButtonComponentStyled.h"

class IKivEditorProcessor;
class KivDisplay;

/** The VCF panel: high-pass stage, cutoff, resonance, envelope, LFO and key
    follow, dynamics and envelope mode, and the MODERN switch. The envelope
    fader takes the colour of the envelope the mode selects. */
class VcfComponent : public SynthPanel
{
public:
    VcfComponent (IKivEditorProcessor& core, KivDisplay& display);

private:
    PanelControls::Slider<ImageSlider> hpf, cutoff, resonance, envDepth, lfoDepth, keyFollow, dynamics;
    PanelControls::Slider<EnvChooserSlider> envMode;
    PanelControls::Button<KivTextButtonComponentStyled> resoBoost;

    void paint (juce::Graphics& g) override;
    void resized() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VcfComponent)
};
