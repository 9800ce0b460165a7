#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/kit/ImageSlider.h"
#include "ui/kit/KivSliderAttachment.h"

class IKivEditorProcessor;
class KivDisplay;

/** An ENV panel (number 1 or 2): attack, decay, sustain, release and key
    follow of that envelope. Its bounds come from the surface in logical
    pixels; it lays out its own controls in its own space and paints no
    background. */
class EnvComponent : public juce::Component
{
public:
    EnvComponent (IKivEditorProcessor& core, KivDisplay& display, int envelopeNumber);
    ~EnvComponent() override;

    /** Called by the surface for every colour scheme: the panel's own scheme
        entry (ENV1 or ENV2) and the scheme's TEXT entry. Sets the panel and
        text colours, the accent of its five controls, and repaints. */
    void applyColours (juce::Colour panel, juce::Colour text);

    const int envelopeNumber;
    juce::Colour panelColour { 0x00000000 };
    juce::Colour textColour { 0x00000000 };

private:
    void paint (juce::Graphics& g) override;
    void resized() override;

    std::unique_ptr<ImageSlider> attack;
    std::unique_ptr<KivSliderAttachment> attackAttachment;
    std::unique_ptr<ImageSlider> decay;
    std::unique_ptr<KivSliderAttachment> decayAttachment;
    std::unique_ptr<ImageSlider> sustain;
    std::unique_ptr<KivSliderAttachment> sustainAttachment;
    std::unique_ptr<ImageSlider> release;
    std::unique_ptr<KivSliderAttachment> releaseAttachment;
    std::unique_ptr<ImageSlider> keyFollow;
    std::unique_ptr<KivSliderAttachment> keyFollowAttachment;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvComponent)
};
