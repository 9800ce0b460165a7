#pragma once

#include <juce_core/juce_core.h>

/** The MIDI-learn map: which parameter each controller number drives.

    Entries are read on the audio thread and replaced whole (juce::String
    assignment) by learning, the learn controls and the state loader. */
class KivMidiMap
{
public:
    virtual ~KivMidiMap() = default;

    static constexpr int numControllers = 128;

    juce::String parameterIds[numControllers];
    bool learning = false;
    bool locked = false;
    juce::String learnTarget;

    void clear()
    {
        for (auto& id : parameterIds)
            id = juce::String();
    }
};
