#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/kit/EnvChooserSlider.h"
#include "ui/kit/ImageSlider.h"
#include "ui/kit/KivSliderAttachment.h"

class IKivEditorProcessor;
class KivDisplay;

/** The MIXER panel: the two oscillator levels and the envelope depth with its mode and dynamics.
    Its bounds come from the surface in logical pixels; it lays out its own
    controls in its own space and paints no background (the surface paints the
    frame and header). */
class MixerComponent : public juce::Component
{
public:
    MixerComponent (IKivEditorProcessor& core, KivDisplay& display);
    ~MixerComponent() override;

    /** Called by the surface for every colour scheme: the panel's own scheme
        entry and the scheme's TEXT entry. Sets the panel and text colours,
        the accent of its faders and selectors, then the envelope-mode rule on its envelope fader, and repaints. */
    void applyColours (juce::Colour panel, juce::Colour text);

    juce::Colour panelColour { 0x00000000 };
    juce::Colour textColour { 0x00000000 };

private:
    void paint (juce::Graphics& g) override;
    void resized() override;

    void updateEnvelopeColours();

    std::unique_ptr<ImageSlider> dco1Level;
    std::unique_ptr<KivSliderAttachment> dco1LevelAttachment;
    std::unique_ptr<ImageSlider> dco2Level;
    std::unique_ptr<KivSliderAttachment> dco2LevelAttachment;
    std::unique_ptr<ImageSlider> envDepth;
    std::unique_ptr<KivSliderAttachment> envDepthAttachment;
    std::unique_ptr<EnvChooserSlider> envMode;
    std::unique_ptr<KivSliderAttachment> envModeAttachment;
    std::unique_ptr<ImageSlider> dynamics;
    std::unique_ptr<KivSliderAttachment> dynamicsAttachment;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerComponent)
};
