#pragma once

#include "platform/screen/KivTimerWhileShowing.h"
#include "ui/editor/KivMidiKeyboardComponent.h"
#include "ui/editor/KivMpeKeyboardComponent.h"
#include "ui/kit/KivModulationSlider.h"
#include "ui/kit/KivSliderAttachment.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class KivDisplay;

/** The strip along the bottom of the surface: pitch and modulation wheels and
    the on-screen keyboard, the MPE keyboard while the MPE instrument is out of
    legacy mode (checked every 500 ms). The window shows or hides it; the
    surface gives it its bounds in logical pixels and its colours. */
class KivKeyboardComponent : public juce::Component,
                             public juce::Timer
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

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    juce::Colour lightColour { 0xff888888 };
    juce::Colour baseColour { 0xff202022 };

private:
    void buildMpeKeyboard();
    void placeKeyboards();

    juce::MPEInstrument& instrument;
    KivMidiKeyboardComponent midiKeyboard;
    std::unique_ptr<KivMpeKeyboardComponent> mpeKeyboard; // built again after a zone layout change
    KivModulationSlider modulationWheel;
    KivModulationSlider pitchWheel;
    std::unique_ptr<KivSliderAttachment> modulationWheelAttachment, pitchWheelAttachment;

    KivTimerWhileShowing ticking { *this, *this, 500 };   // last: stops before the rest goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivKeyboardComponent)
};
