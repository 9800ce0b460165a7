#pragma once

#include "engine/shared/TempoDivisions.h"

#include <cmath>
#include <cstdio>

/** The arpeggiator's clock: free 0.5 to 25 steps per second, or synced. */
struct ArpeggiatorPhase
{
    static constexpr float minRate = TempoDivisions::arpMinRate, maxRate = TempoDivisions::arpMaxRate;
    static constexpr int numSyncDivisions = TempoDivisions::numArp;

    static const char* syncName (int i) { return TempoDivisions::arpName (i); }
    /** Steps per second at tempo t are factor * t / 15. */
    static double syncFactor (int i) { return TempoDivisions::arpFactor (i); }

    double phase = 0.0;
    double increment = 0.0;
    float sampleRate = 44100.0f;
    double factor = 0.0;
    double tempo = 120.0;
    bool stepRequest = false; // audio thread
    bool syncOn = false;
    char rateText[24] = "-";

    void setRate (float v)
    {
        const double rate = minRate + (maxRate - minRate) * (double) v * v * v;
        increment = rate / sampleRate;
        std::snprintf (rateText, sizeof (rateText), "%.2f Hz", rate);
    }

    /** True when the clock reaches the next step this sample. */
    bool advance()
    {
        if (stepRequest)
        {
            stepRequest = false;
            return true;
        }
        if (phase + increment >= 1.0)
        {
            phase = phase + increment - 1.0;
            return true;
        }
        phase += increment;
        return false;
    }
};
