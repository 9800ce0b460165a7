#pragma once

#include "browser/IKivBrowserProcessor.h"

class KivMpeProcessor;
class SynthEngine;

namespace juce
{
    class AudioProcessor;
    class MidiKeyboardState;
}

/** What the editor sees of the processor, which implements it: the objects
    its panels bind to and read on the message thread. */
class IKivEditorProcessor : public IKivBrowserProcessor
{
public:
    virtual juce::AudioProcessor& getAudioProcessor() = 0;
    virtual SynthEngine& getSynthEngine() = 0;
    virtual juce::MidiKeyboardState& getKeyboardState() = 0;
    virtual KivMpeProcessor& getMpeProcessor() = 0;
};
