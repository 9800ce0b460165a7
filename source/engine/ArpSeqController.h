#pragma once

#include "ArpeggiatorPhase.h"

#include <juce_core/juce_core.h>
#include <memory>

// Placeholder: the arpeggiator arrives with the modulation work. It stays off
// until then; the engine's listener already writes its settings.
class ArpSeqController
{
public:
    void setNoteOn (int, int, float) {}
    void setNoteOff (int) {}
    void process() noexcept {}
    void setTempo (float v) { rateValue = v; }
    void setHold (bool shouldHold) { hold = shouldHold; }
    void setSampleRate (float r) { sampleRate = r; }
    juce::String getRateText() const { return rateText; }

    bool on = false;
    int mode = 1;
    int range = 1;
    bool hold = false;
    bool syncOn = false;
    int syncMode = 0;
    bool resortRequest = false;
    bool resetRequest = false;
    float rateValue = 0.0f;
    float sampleRate = 44100.0f;
    juce::String rateText { "-" };
    std::unique_ptr<ArpeggiatorPhase> clock = std::make_unique<ArpeggiatorPhase>();
    float tempo = 20.0f; // host tempo; the block processing writes it
};
