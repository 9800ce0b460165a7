#pragma once

#include "LockFreeQueue.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Placeholder: the SysEx dialect arrives with its own work.
class SysexHandler
{
public:
    /** Producer side of the outgoing SysEx queue (one producer at a time). */
    void produceOutgoing (const juce::MidiMessage& message)
    {
        const juce::SpinLock::ScopedLockType lock (producerLock);
        outgoingQueue.produce (message);
    }

    void receiveSysex (juce::MidiMessage, bool, juce::String) {}

    // Filled by the engine's listener and the editor's send action (through
    // produceOutgoing), drained by the audio thread.
    LockFreeQueue<juce::MidiMessage> outgoingQueue;

private:
    juce::SpinLock producerLock;
};

// Placeholder: the dialect's 7-bit value conversion.
struct SysexValueConverter
{
    static int getCcValue (juce::RangedAudioParameter& parameter)
    {
        return juce::roundToInt (127.0f * parameter.getValue());
    }
};
