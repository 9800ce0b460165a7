#pragma once

#include "ParamHelper.h"
#include "../core/IKivProcessorInterface.h"
#include "../core/IProgramSelector.h"
#include "../core/KivMpeInterface.h"
#include "../core/Params.h"

class SysexHandler;

// Placeholder: listens to every parameter and makes no sound yet.
class SynthEngine : public juce::AudioProcessorValueTreeState::Listener,
                    public KivMpeInterface,
                    public IProgramSelector
{
public:
    SynthEngine (Params& p, IKivProcessorInterface& processorInterface, SysexHandler& sysex)
        : params (p), processor (processorInterface), sysexHandler (sysex) {}

    ~SynthEngine() override { params.removeListeners (this); }

    void parameterChanged (const juce::String&, float) override {}
    void setNoteOn (int, int, float) override {}
    void setNoteOff (int) override {}
    bool isMono() override { return false; }
    void selectPresetByNumber (int) override {}

    void setSampleRate (float) {}
    void releaseAllVoices() {}

    ParamHelper paramHelper;

private:
    Params& params;
    IKivProcessorInterface& processor;
    SysexHandler& sysexHandler;
};
