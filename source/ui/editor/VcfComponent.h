#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/kit/EnvChooserSlider.h"
#include "ui/kit/ImageSlider.h"
#include "ui/kit/KivSliderAttachment.h"
#include "ui/kit/KivTextButtonComponentStyled.h"
#include <juce_audio_processors/juce_audio_processors.h>

class IKivEditorProcessor;
class KivDisplay;

/** The VCF panel: high-pass stage, cutoff, resonance, envelope, LFO and key follow, dynamics and envelope mode.
    Its bounds come from the surface in logical pixels; it lays out its own
    controls in its own space and paints no background (the surface paints the
    frame and header). */
class VcfComponent : public juce::Component
{
public:
    VcfComponent (IKivEditorProcessor& core, KivDisplay& display);
    ~VcfComponent() override;

    /** Called by the surface for every colour scheme: the panel's own scheme
        entry and the scheme's TEXT entry. Sets the panel and text colours,
        the accent of its faders and selectors (not the MODERN button), then the envelope-mode rule on its envelope fader, and repaints. */
    void applyColours (juce::Colour panel, juce::Colour text);

    juce::Colour panelColour { 0x00000000 };
    juce::Colour textColour { 0x00000000 };

private:
    void paint (juce::Graphics& g) override;
    void resized() override;

    void updateEnvelopeColours();

    std::unique_ptr<ImageSlider> hpf;
    std::unique_ptr<KivSliderAttachment> hpfAttachment;
    std::unique_ptr<ImageSlider> cutoff;
    std::unique_ptr<KivSliderAttachment> cutoffAttachment;
    std::unique_ptr<ImageSlider> resonance;
    std::unique_ptr<KivSliderAttachment> resonanceAttachment;
    std::unique_ptr<ImageSlider> envDepth;
    std::unique_ptr<KivSliderAttachment> envDepthAttachment;
    std::unique_ptr<EnvChooserSlider> envMode;
    std::unique_ptr<KivSliderAttachment> envModeAttachment;
    std::unique_ptr<ImageSlider> lfoDepth;
    std::unique_ptr<KivSliderAttachment> lfoDepthAttachment;
    std::unique_ptr<ImageSlider> keyFollow;
    std::unique_ptr<KivSliderAttachment> keyFollowAttachment;
    std::unique_ptr<ImageSlider> dynamics;
    std::unique_ptr<KivSliderAttachment> dynamicsAttachment;
    std::unique_ptr<KivTextButtonComponentStyled> resoBoost;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> resoBoostAttachment;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VcfComponent)
};
