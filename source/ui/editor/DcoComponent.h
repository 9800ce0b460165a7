#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KivCore;
class KivDisplay;

/** The DCO panel: range, waveform and tuning of both oscillators, cross modulation, their LFO and envelope depths, envelope mode and dynamics.
    Its bounds come from the surface in logical pixels; it lays out its own
    controls in its own space and paints no background (the surface paints the
    frame and header). For now an empty panel in its place. */
class DcoComponent : public juce::Component
{
public:
    DcoComponent (KivCore& core, KivDisplay& display);
    ~DcoComponent() override;

    /** Called by the surface for every colour scheme: the panel's own scheme
        entry and the scheme's TEXT entry. Sets the panel and text colours,
        the accent of its faders and selectors (not the three tune knobs), then the envelope-mode rule on the DCO 1 and DCO 2 envelope faders, and repaints. */
    void applyColours (juce::Colour panel, juce::Colour text);

    juce::Colour panelColour { 0x00000000 };
    juce::Colour textColour { 0x00000000 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DcoComponent)
};
