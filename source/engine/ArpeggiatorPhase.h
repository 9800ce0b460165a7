#pragma once

#include <cmath>
#include <cstdio>

/** The arpeggiator's clock: free 0.5 to 25 steps per second, or synced. */
struct ArpeggiatorPhase
{
    static constexpr float minRate = 0.5f, maxRate = 25.0f;
    static constexpr int numSyncDivisions = 18;

    static const char* syncName (int i)
    {
        static constexpr const char* names[numSyncDivisions] = {
            "1/2", "1/4.", "1/2T", "1/4", "1/8.", "1/4T", "1/8", "1/16.", "1/8T",
            "1/16", "1/32.", "1/16T", "1/32", "1/64.", "1/32T", "1/64", "1/128.", "1/64T"
        };
        return names[i < 0 ? 0 : i >= numSyncDivisions ? numSyncDivisions - 1 : i];
    }

    /** Steps per second at tempo t are factor * t / 15. */
    static double syncFactor (int i)
    {
        // Kept as they stand, "1/64" included (the same as "1/32T").
        static constexpr float factors[numSyncDivisions] = {
            0.125f, 1.0f / 6.0f, 0.1875f, 0.25f, 1.0f / 3.0f, 0.375f, 0.5f, 2.0f / 3.0f, 0.75f,
            1.0f, 4.0f / 3.0f, 1.5f, 2.0f, 8.0f / 3.0f, 3.0f, 3.0f, 4.0f, 4.5f
        };
        return factors[i < 0 ? 0 : i >= numSyncDivisions ? numSyncDivisions - 1 : i];
    }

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
