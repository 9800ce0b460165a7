#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/kit/ImageSlider.h"
#include "ui/kit/KivSliderAttachment.h"
#include "ui/kit/VcaEnvChooserSlider.h"

class IKivEditorProcessor;
class KivDisplay;

/** The VCA panel: level, envelope mode and dynamics.
    Its bounds come from the surface in logical pixels; it lays out its own
    controls in its own space and paints no background (the surface paints the
    frame and header). */
class VcaComponent : public juce::Component
{
public:
    VcaComponent (IKivEditorProcessor& core, KivDisplay& display);
    ~VcaComponent() override;

    /** Called by the surface for every colour scheme: the panel's own scheme
        entry and the scheme's TEXT entry. Sets the panel and text colours,
        the accent of its three controls, and repaints. */
    void applyColours (juce::Colour panel, juce::Colour text);

    juce::Colour panelColour { 0x00000000 };
    juce::Colour textColour { 0x00000000 };

private:
    void paint (juce::Graphics& g) override;
    void resized() override;

    std::unique_ptr<ImageSlider> level;
    std::unique_ptr<KivSliderAttachment> levelAttachment;
    std::unique_ptr<VcaEnvChooserSlider> envMode;
    std::unique_ptr<KivSliderAttachment> envModeAttachment;
    std::unique_ptr<ImageSlider> dynamics;
    std::unique_ptr<KivSliderAttachment> dynamicsAttachment;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VcaComponent)
};
