#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <vector>

class ImageSlider;
class EnvChooserSlider;

/** A panel of the synth surface. Its bounds come from the surface in logical
    pixels; it lays out its own controls in its own space and paints no
    background (the surface paints the frame and header). */
class SynthPanel : public juce::Component
{
public:
    ~SynthPanel() override;

    /** Called by the surface for every colour scheme: the panel's own scheme
        entry and the scheme's TEXT entry. Sets the panel and text colours,
        gives every fader and selector of the panel the panel's accent (knobs
        and buttons keep the kit's colours), then the envelope-mode colour to
        the faders that follow it, and repaints. */
    void applyColours (juce::Colour panel, juce::Colour text);

    juce::Colour panelColour { 0x00000000 };
    juce::Colour textColour { 0x00000000 };

protected:
    SynthPanel();

    /** Colours `faders` by the envelope `mode` selects: now, whenever the
        mode changes, and after every colour scheme. */
    void followEnvelopeMode (EnvChooserSlider& mode, std::initializer_list<ImageSlider*> faders);

private:
    void updateEnvelopeColours();

    EnvChooserSlider* envelopeMode = nullptr;
    std::vector<ImageSlider*> envelopeFaders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthPanel)
};
