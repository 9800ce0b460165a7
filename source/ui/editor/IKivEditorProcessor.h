#pragma once

#include "ui/browser/IKivBrowserProcessor.h"

#include <juce_core/juce_core.h>

class IKivChordMemory;
class IKivEditorPages;
class IKivEqBands;
class IKivOutputMonitor;
class IKivTuningStatus;
class IKivVoiceCalibration;
class KivDirectMidiOutput;
class KivMpeProcessor;

namespace juce
{
    class AudioProcessor;
    class MidiKeyboardState;
}

/** What the editor sees of the processor, which implements it: the objects
    its panels bind to and read on the message thread. The engine shows
    itself only through the small views below, each for what one group of
    controls does with it. */
class IKivEditorProcessor : public IKivBrowserProcessor
{
public:
    virtual juce::AudioProcessor& getAudioProcessor() = 0;
    virtual juce::MidiKeyboardState& getKeyboardState() = 0;
    virtual KivMpeProcessor& getMpeProcessor() = 0;

    // The engine's views.
    virtual IKivChordMemory& getChordMemory() = 0;
    virtual IKivVoiceCalibration& getVoiceCalibration() = 0;
    virtual IKivEditorPages& getEditorPages() = 0;
    virtual IKivOutputMonitor& getOutputMonitor() = 0;
    virtual IKivTuningStatus& getTuningStatus() = 0;
    /** The output EQ's bands, which the EQ editor writes and flags dirty. */
    virtual IKivEqBands& getEqBands() = 0;
    virtual KivDirectMidiOutput& getDirectMidiOutput() = 0;
};
