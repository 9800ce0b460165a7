#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/kit/EnvChooserSlider.h"
#include "ui/kit/ImageSlider.h"
#include "ui/kit/KivKnobComponent.h"
#include "ui/kit/KivSliderAttachment.h"
#include "ui/kit/WaveformSlider.h"

class IKivEditorProcessor;
class KivDisplay;

/** The DCO panel: range, waveform and tuning of both oscillators, cross modulation, their LFO and envelope depths, envelope mode and dynamics.
    Its bounds come from the surface in logical pixels; it lays out its own
    controls in its own space and paints no background (the surface paints the
    frame and header). */
class DcoComponent : public juce::Component
{
public:
    DcoComponent (IKivEditorProcessor& core, KivDisplay& display);
    ~DcoComponent() override;

    /** Called by the surface for every colour scheme: the panel's own scheme
        entry and the scheme's TEXT entry. Sets the panel and text colours,
        the accent of its faders and selectors (not the three tune knobs), then the envelope-mode rule on the DCO 1 and DCO 2 envelope faders, and repaints. */
    void applyColours (juce::Colour panel, juce::Colour text);

    juce::Colour panelColour { 0x00000000 };
    juce::Colour textColour { 0x00000000 };

private:
    void paint (juce::Graphics& g) override;
    void resized() override;

    void updateEnvelopeColours();

    std::unique_ptr<ImageSlider> dco1Range;
    std::unique_ptr<KivSliderAttachment> dco1RangeAttachment;
    std::unique_ptr<WaveformSlider> dco1Waveform;
    std::unique_ptr<KivSliderAttachment> dco1WaveformAttachment;
    std::unique_ptr<KivKnobComponent> dco1Tune;
    std::unique_ptr<KivSliderAttachment> dco1TuneAttachment;
    std::unique_ptr<ImageSlider> dco1Lfo;
    std::unique_ptr<KivSliderAttachment> dco1LfoAttachment;
    std::unique_ptr<ImageSlider> dco1Env;
    std::unique_ptr<KivSliderAttachment> dco1EnvAttachment;
    std::unique_ptr<ImageSlider> dco2Range;
    std::unique_ptr<KivSliderAttachment> dco2RangeAttachment;
    std::unique_ptr<WaveformSlider> dco2Waveform;
    std::unique_ptr<KivSliderAttachment> dco2WaveformAttachment;
    std::unique_ptr<ImageSlider> dco2CrossMod;
    std::unique_ptr<KivSliderAttachment> dco2CrossModAttachment;
    std::unique_ptr<KivKnobComponent> dco2Tune;
    std::unique_ptr<KivSliderAttachment> dco2TuneAttachment;
    std::unique_ptr<KivKnobComponent> dco2FineTune;
    std::unique_ptr<KivSliderAttachment> dco2FineTuneAttachment;
    std::unique_ptr<ImageSlider> dco2Lfo;
    std::unique_ptr<KivSliderAttachment> dco2LfoAttachment;
    std::unique_ptr<ImageSlider> dco2Env;
    std::unique_ptr<KivSliderAttachment> dco2EnvAttachment;
    std::unique_ptr<EnvChooserSlider> envMode;
    std::unique_ptr<KivSliderAttachment> envModeAttachment;
    std::unique_ptr<ImageSlider> dynamics;
    std::unique_ptr<KivSliderAttachment> dynamicsAttachment;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DcoComponent)
};
