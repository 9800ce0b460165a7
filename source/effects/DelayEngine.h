#pragma once

#include "effects/DelayFx.h"
#include "core/Params.h"

#include <atomic>
#include <memory>

/** The stereo delay: two independent lines (no cross feed) with free or
    tempo-synced times, spread, feedback through a tone filter, dry/wet mix. */
class DelayEngine : public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit DelayEngine (Params& params);
    ~DelayEngine() override;

    /** New, zeroed lines for the rate. Audio thread; allocates only when
        `prepare` did not cover the rate. */
    void setSampleRate (float rate);

    /** Reserves the storage of a rate off the audio thread. */
    void prepare (float rate);

    /** Reads the seven parameters and applies them. */
    void initParams();

    /** Any thread: the listener of the seven delay parameters. */
    void parameterChanged (const juce::String& id, float value) override;

    /** Host tempo while stopped (audio thread). Times follow at once for a
        tempo strictly between 1 and 1000 bpm. */
    void setTempo (float newBpm) noexcept;

    /** In place over a block, audio thread. */
    void processBlock (float* left, float* right, int numSamples) noexcept;

    /** The line time (fraction of four seconds) before spread and clamping. */
    float getBaseTime() const noexcept;

    float getBpm() const noexcept { return bpm.load (std::memory_order_relaxed); }
    float getDry() const noexcept { return dry.load (std::memory_order_relaxed); }
    float getWet() const noexcept { return wet.load (std::memory_order_relaxed); }
    DelayFx& getLeft() noexcept { return *left; }
    DelayFx& getRight() noexcept { return *right; }

private:
    void updateTimes() noexcept;
    void updateFeedbackGains() noexcept;
    void setToneCorners (float value);

    std::unique_ptr<DelayFx> left, right;
    // Written by the listener (any thread) or the tempo feed (audio thread),
    // read on the audio thread and by the listener: relaxed atomics.
    std::atomic<float> time { 0.5f };
    std::atomic<bool> on { false };
    std::atomic<float> dry { 1.0f };
    std::atomic<float> wet { 0.0f };
    std::atomic<float> bpm { 120.0f };
    std::atomic<bool> sync { false };
    std::atomic<float> leftFactor { 1.0f }, rightFactor { 1.0f };
    Params* params;
    std::atomic<bool> clearRequest { false }; // raised by the listener, taken by exchange on the audio thread
    std::atomic<float> feedback { 0.0f };
    bool restingDry = false; // audio thread

    JUCE_DECLARE_NON_COPYABLE (DelayEngine)
};
