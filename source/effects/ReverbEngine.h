#pragma once

#include "effects/FxToneEq.h"
#include "effects/KivFdn.h"
#include "effects/SampleDelay.h"
#include "core/Params.h"

#include <atomic>

/** The stereo reverb at the end of the effect chain: pre-delay, two-band tone
    filter and a sixteen-line feedback delay network, mixed back into the block. */
class ReverbEngine : public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit ReverbEngine (Params& params);
    ~ReverbEngine() override;

    /** Sizes the network and the pre-delay for the rate and restarts them.
        Audio thread; allocates only when `prepare` did not cover the rate. */
    void initialize (float sampleRate);

    /** Reserves the storage of a rate off the audio thread (the host announces
        its rate in prepareToPlay, the block applies it later). */
    void prepare (float sampleRate);

    /** Any thread: the listener of the five reverb parameters. */
    void parameterChanged (const juce::String& id, float value) override;

    /** In place over a block, audio thread. */
    void processBlock (float* left, float* right, int numSamples) noexcept;

    float getDry() const noexcept { return dry.load (std::memory_order_relaxed); }
    float getWet() const noexcept { return wet.load (std::memory_order_relaxed); }
    int getPreDelaySamples() const noexcept;
    const KivFdn& getFdn() const noexcept { return fdn; }
    const FxToneEq& getTone() const noexcept { return tone; }

private:
    void registerAndSetDefaultValue (const juce::String& id);

    // Written by the parameter listener on any thread, read by the audio thread.
    std::atomic<float> preDelay { 0.0f };
    std::atomic<float> size { 0.0f };
    KivFdn fdn;                 // audio thread
    SampleDelay preDelayLeft;   // audio thread
    SampleDelay preDelayRight;  // audio thread
    FxToneEq tone;              // corners from the listener, processing on the audio thread
    Params* params;
    std::atomic<bool> on { false };
    std::atomic<float> dry { 1.0f };
    std::atomic<float> wet { 0.0f };
    // Raised by the listener, taken by exchange on the audio thread.
    std::atomic<bool> clearRequest { true };
    bool restingDry = false; // audio thread

    JUCE_DECLARE_NON_COPYABLE (ReverbEngine)
};
