#pragma once

#include "LockFreeQueue.h"

#include <juce_audio_devices/juce_audio_devices.h>

// Placeholder: the hardware MIDI port arrives with the direct MIDI output work.
class KivDirectMidiOutput : public juce::AsyncUpdater
{
public:
    ~KivDirectMidiOutput() override { cancelPendingUpdate(); }

    void handleAsyncUpdate() override
    {
        juce::MidiMessage message;
        while (events.consume (message)) {}
    }

    juce::String deviceName;
    bool sendEnabled = false;
    std::unique_ptr<juce::MidiOutput> output;
    LockFreeQueue<juce::MidiMessage> events;
    int channel = 1;
};
