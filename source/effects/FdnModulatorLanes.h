#pragma once

#include "effects/FdnModulator.h"
#include "engine/FxLanes.h"

/** Four triangle modulators side by side; lane j steps exactly as an
    FdnModulator with the same fields would. Audio thread only. */
struct FdnModulatorLanes
{
    lanes::f4 phase {};
    lanes::f4 increment {};    // per sample
    lanes::f4 direction = lanes::splat (1.0f);
    lanes::f4 rampLength {};   // samples of one sweep at 44100 Hz

    lanes::f4 step() noexcept
    {
        using namespace lanes;
        f4 x = phase + increment * direction;
        const i4 turn = (x >= 1.0f) | ~(x > 0.0f);
        if (any (turn)) // at most once per sweep of a lane
        {
            direction = select (turn, select (x > 0.0f, splat (-1.0f), splat (1.0f)), direction);
            x = select (turn, phase + increment * direction, x);
        }
        phase = x;
        return x;
    }
};
