#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class KivDisplay;

/** The strip along the bottom of the surface: pitch and modulation wheels and
    the on-screen keyboard (the MPE keyboard while MPE is active). The window
    shows or hides it; the surface gives it its bounds in logical pixels and
    its colours. For now an empty strip in its place. */
class KivKeyboardComponent : public juce::Component
{
public:
    KivKeyboardComponent (juce::MidiKeyboardState& keyboardState, juce::MPEInstrument& instrument,
                          KivDisplay& display, juce::AudioProcessorValueTreeState& internalTree);
    ~KivKeyboardComponent() override;

    /** Called by the surface for every colour scheme: gives the strip and both
        wheels the pair, repaints the wheels, refreshes the keyboards' colours
        and repaints the strip. */
    void applyColours (juce::Colour light, juce::Colour base);

    /** Re-derives the keyboards' colours from the light and base colours. */
    void refreshColours();

    juce::Colour lightColour { 0xff888888 };
    juce::Colour baseColour { 0xff202022 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivKeyboardComponent)
};
