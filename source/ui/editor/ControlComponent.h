#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/kit/ImageSlider.h"
#include "ui/kit/KivSliderAttachment.h"

class IKivEditorProcessor;
class KivDisplay;

/** The CONTROL panel: bend range, portamento, modulation-wheel depths and the related switches.
    Its bounds come from the surface in logical pixels; it lays out its own
    controls in its own space and paints no background (the surface paints the
    frame and header). */
class ControlComponent : public juce::Component
{
public:
    ControlComponent (IKivEditorProcessor& core, KivDisplay& display);
    ~ControlComponent() override;

    /** Called by the surface for every colour scheme: the panel's own scheme
        entry and the scheme's TEXT entry. Sets the panel and text colours,
        the accent of its four faders, and repaints. */
    void applyColours (juce::Colour panel, juce::Colour text);

    juce::Colour panelColour { 0x00000000 };
    juce::Colour textColour { 0x00000000 };

private:
    void paint (juce::Graphics& g) override;
    void resized() override;

    std::unique_ptr<ImageSlider> bendRange;
    std::unique_ptr<KivSliderAttachment> bendRangeAttachment;
    std::unique_ptr<ImageSlider> modWheelVcf;
    std::unique_ptr<KivSliderAttachment> modWheelVcfAttachment;
    std::unique_ptr<ImageSlider> modWheelDcoLfo;
    std::unique_ptr<KivSliderAttachment> modWheelDcoLfoAttachment;
    std::unique_ptr<ImageSlider> modWheelVcfLfo;
    std::unique_ptr<KivSliderAttachment> modWheelVcfLfoAttachment;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlComponent)
};
