/*
 * Declares a SynthPanel built from the editor's processor view and the display. It holds four
 * image faders, places them in resized and draws their labels in paint.
 */
#pragma once

#include "ui/editor/PanelControls.h"
#include "ui/editor/SynthPanel.h"
#include "ui/kit/ImageSlider.h"

class IKivEditorProcessor;
class KivDisplay;

/** The CONTROL panel: bend range and the modulation wheel's depths. */
class ControlComponent : public SynthPanel
{
public:
    ControlComponent (IKivEditorProcessor& core, KivDisplay& display);

private:
    PanelControls::Slider<ImageSlider> bendRange, modWheelVcf, modWheelDcoLfo, modWheelVcfLfo;

    void paint (juce::Graphics& g) override;
    void resized() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlComponent)
};
