#pragma once

#include "platform/screen/KivTimerWhileShowing.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class ScopeFifo;

/** Oscilloscope of the synth's left output: every 25 ms it takes the new
    samples from the scope ring and rebuilds a trace that ends at the last
    rising crossing of the trigger level, so periodic waves stand still. */
class KivScopeComponent : public juce::Component,
                          private juce::Timer
{
public:
    explicit KivScopeComponent (ScopeFifo* fifo);
    ~KivScopeComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    const juce::Path& getTrace() const noexcept { return trace; }

    /** Runs one tick of the timer at once. */
    void tick() { timerCallback(); }

    float gain = 1.0f;
    float zoom = 1.0f;
    float triggerLevel = 0.0f;
    bool triggerEnabled = true;

protected:
    void timerCallback() override;
    void rebuildTrace (int numSamples);

    ScopeFifo* fifo;
    std::vector<float> samples;
    juce::Path trace;

    KivTimerWhileShowing ticking { *this, *this, 25 };   // last: stops before the rest goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivScopeComponent)
};
