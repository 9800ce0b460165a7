#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Placeholder: the LFO's table oscillator (the block's phase lock sets `phase`).
struct LfoOscillatorPlaceholder
{
    double phase = 0.0;
};

// Placeholder: the global LFO arrives with the modulation work. It outputs 0
// so that the voices' LFO terms vanish until then.
class LfoHandler
{
public:
    virtual ~LfoHandler() = default;

    void setRate (float v) { rateValue = v; }
    void setSampleRate (float r) { sampleRate = r; delayGain = 0.0f; delayCounter = 0; }
    void tick() noexcept {}
    void restart() noexcept {}
    void restartDelay() noexcept { delayGain = 0.0f; delayCounter = 0; }
    juce::String getRateText() const { return rateText; }

    float rateValue = 0.0f;
    float output = 0.0f;
    int wave = 0;
    float delayGain = 0.0f;
    int delayCounter = 0;
    float sampleRate = 44100.0f;
    float sign = 1.0f;
    bool trigger = false;
    float delayValue = 0.0f;
    float delayFactor = 0.0f;
    bool sync = false;
    float tempo = 1.0f;
    juce::String rateText { "-" };
    float rateHz = 1.0f;
    std::unique_ptr<LfoOscillatorPlaceholder> oscillator = std::make_unique<LfoOscillatorPlaceholder>();
};
