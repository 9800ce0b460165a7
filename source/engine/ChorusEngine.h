#pragma once

#include "engine/Chorus.h"

#include <memory>

/** The two-mode stereo chorus of the engine loop: one Chorus per channel,
    their triangles half a cycle apart. Audio thread only. */
class ChorusEngine
{
public:
    ChorusEngine()
    {
        useAvx (true);
        setUpChorus (44100.0f);
    }

    /** Restarts both channels for a rate, with empty buffers and start phases. */
    void setUpChorus (float rate);

    /** The engine's chorus stage: mode 1 or 2 sets the triangle rate and mixes
        (wet * 1.4 + dry) * 0.9; any other mode leaves the pair and the state untouched. */
    void process (float& leftSample, float& rightSample, int chorusMode);

    /** process() on each pair of a block, with both channels' state held in
        registers across the block. */
    void processBlock (float* leftSamples, float* rightSamples, int numSamples, int chorusMode) noexcept;

    /** processBlock() runs its AVX form where the processor has it (same bits);
        tests and benches turn it off to compare. Returns whether it is in use. */
    bool useAvx (bool wanted) noexcept;

    /** process() would turn zeros into zeros: the mode is off, or both channels
        hold only zeros and their input filters are empty. */
    bool passesSilence (int chorusMode) const noexcept;
    /** `n` samples of process() on zeros while passesSilence(): only the sweeps move. */
    void restSilent (int n, int chorusMode) noexcept;

    // Declared left first so that right is released first.
    std::unique_ptr<Chorus> left;
    std::unique_ptr<Chorus> right;

private:
    void runPlain (float* leftSamples, float* rightSamples, int numSamples) noexcept;
    void runAvx (float* leftSamples, float* rightSamples, int numSamples) noexcept;

    bool avx = false; // set before use, then read by the audio thread
    /** Both triangles' step for the mode's rate (a division, kept until the rate changes). */
    void setSweepRate (float rate) noexcept;

    float sweepRateInUse = -1.0f; // audio thread; the rate whose step the channels hold
};
