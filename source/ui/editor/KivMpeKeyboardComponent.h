#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

/** The on-screen MPE keyboard on the MPE processor's instrument, with keys
    drawn flat in the strip's colours and C keys labelled. */
class KivMpeKeyboardComponent : public juce::MPEKeyboardComponent
{
public:
    KivMpeKeyboardComponent (juce::MPEInstrument& mpeInstrument, Orientation keyboardOrientation);
    ~KivMpeKeyboardComponent() override;

private:
    void drawWhiteKey (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area) override;
    void drawBlackKey (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area) override;
    void drawKey (juce::Graphics& g, juce::Rectangle<float> key);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivMpeKeyboardComponent)
};
