#pragma once

#include <cstdint>

/** One control-rate envelope: a 16-bit level stepped through attack, decay,
    sustain and release by the shared rate table. Audio thread only. */
class EnvelopeControlRate
{
public:
    virtual ~EnvelopeControlRate() = default;

    enum State : uint8_t { attackState = 0, decayState = 1, sustainState = 2, releaseState = 3, finishedState = 4 };

    /** One tick; `sustain` and `sustainLevel` are set by the caller before it. */
    void egTick (double attack, double decay, double release, double keyFollowSteps, bool gate) noexcept;

    bool isFinished() const noexcept { return state == finishedState && finishCount >= 4; }
    int output() const noexcept { return level >> 8; }

    /** Note start: attack from the current level, or from 0 when `fromZero`. */
    void start (bool fromZero) noexcept
    {
        state = attackState;
        finishCount = 0;
        if (fromZero)
            level = 0;
    }

    uint8_t state = finishedState;
    int32_t finishCount = 4;
    uint16_t level = 0;
    uint8_t sustain = 0;
    uint16_t sustainLevel = 0;
};
