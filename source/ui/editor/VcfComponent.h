#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KivCore;
class KivDisplay;

/** The VCF panel: high-pass stage, cutoff, resonance, envelope, LFO and key follow, dynamics and envelope mode.
    Its bounds come from the surface in logical pixels; it lays out its own
    controls in its own space and paints no background (the surface paints the
    frame and header). For now an empty panel in its place. */
class VcfComponent : public juce::Component
{
public:
    VcfComponent (KivCore& core, KivDisplay& display);
    ~VcfComponent() override;

    /** Called by the surface for every colour scheme: the panel's own scheme
        entry and the scheme's TEXT entry. Sets the panel and text colours,
        the accent of its faders and selectors (not the MODERN button), then the envelope-mode rule on its envelope fader, and repaints. */
    void applyColours (juce::Colour panel, juce::Colour text);

    juce::Colour panelColour { 0x00000000 };
    juce::Colour textColour { 0x00000000 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VcfComponent)
};
