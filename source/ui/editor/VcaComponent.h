/*
 * Declares the VCA panel, with its two faders and its envelope-mode selector bound to parameters.
 */
#pragma once

#include "ui/editor/PanelControls.h"
#include "ui/editor/SynthPanel.h"
#include "ui/kit/ImageSlider.h"
#include "ui/kit/VcaEnvChooserSlider.h"

class IKivEditorProcessor;
class KivDisplay;

/** The VCA panel: level, envelope mode and dynamics. */
class VcaComponent : public SynthPanel
{
public:
    VcaComponent (IKivEditorProcessor& core, KivDisplay& display);

private:
    PanelControls::Slider<ImageSlider> level, dynamics;
    /* Made with a constructor argument, unlike the two ImageSlider faders. */
    PanelControls::Slider<VcaEnvChooserSlider> envMode;

    void paint (juce::Graphics& g) override;
    void resized() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VcaComponent)
};
