#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KivCore;
class KivDisplay;

/** An ENV panel (number 1 or 2): attack, decay, sustain, release and key
    follow of that envelope. Its bounds come from the surface in logical
    pixels; it lays out its own controls in its own space and paints no
    background. For now an empty panel in its place. */
class EnvComponent : public juce::Component
{
public:
    EnvComponent (KivCore& core, KivDisplay& display, int envelopeNumber);
    ~EnvComponent() override;

    /** Called by the surface for every colour scheme: the panel's own scheme
        entry (ENV1 or ENV2) and the scheme's TEXT entry. Sets the panel and
        text colours, the accent of its five controls, and repaints. */
    void applyColours (juce::Colour panel, juce::Colour text);

    const int envelopeNumber;
    juce::Colour panelColour { 0x00000000 };
    juce::Colour textColour { 0x00000000 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvComponent)
};
