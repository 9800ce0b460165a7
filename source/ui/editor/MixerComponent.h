#pragma once

#include "ui/editor/PanelControls.h"
#include "ui/editor/SynthPanel.h"
#include "ui/kit/EnvChooserSlider.h"
#include "ui/kit/ImageSlider.h"

class IKivEditorProcessor;
class KivDisplay;

/** The MIXER panel: the two oscillator levels and the envelope depth with its
    mode and dynamics. The envelope fader takes the colour of the envelope the
    mode selects. */
class MixerComponent : public SynthPanel
{
public:
    MixerComponent (IKivEditorProcessor& core, KivDisplay& display);

private:
    PanelControls::Slider<ImageSlider> dco1Level, dco2Level, envDepth, dynamics;
    PanelControls::Slider<EnvChooserSlider> envMode;

    void paint (juce::Graphics& g) override;
    void resized() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerComponent)
};
