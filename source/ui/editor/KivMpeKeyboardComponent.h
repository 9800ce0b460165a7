#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>

/** The on-screen MPE keyboard on the MPE processor's instrument, with keys
    drawn flat in the strip's colours and C keys labelled. */
class KivMpeKeyboardComponent : public juce::MPEKeyboardComponent
{
public:
    KivMpeKeyboardComponent (juce::MPEInstrument& mpeInstrument, Orientation keyboardOrientation);
    ~KivMpeKeyboardComponent() override;

    /** Called on the message thread after the instrument's zone layout changed,
        while this keyboard still exists: the owner builds a new keyboard. */
    std::function<void()> onZoneLayoutChanged;

private:
    // JUCE 7 answers a zone layout change with a message that holds a bare
    // `this`: a keyboard deleted before it arrives (an editor closed right after
    // a layout change) would be used after deletion. The message here is guarded.
    void zoneLayoutChanged() override;
    juce::Component::SafePointer<KivMpeKeyboardComponent> self { this }; // made here, copied on any thread

    void drawWhiteKey (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area) override;
    void drawBlackKey (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area) override;
    void drawKey (juce::Graphics& g, juce::Rectangle<float> key);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivMpeKeyboardComponent)
};
