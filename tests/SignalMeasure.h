#pragma once

// Signal measurements shared by the unit and host tests.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace kivtest
{
    /** Frequency from the rising zero crossings of a signal with its mean removed.

        A crossing counts only after the signal has been below -5% of its peak
        since the last one: a waveform that passes zero slowly (the falling
        half of a filtered pulse, say) carries noise-level ripples there,
        which would otherwise count as extra periods. */
    inline double frequencyOf (const float* x, size_t size, double rate)
    {
        if (size < 2)
            return 0.0;

        double mean = 0.0;
        for (size_t i = 0; i < size; ++i)
            mean += x[i];
        mean /= (double) size;

        double peak = 0.0;
        for (size_t i = 0; i < size; ++i)
            peak = std::max (peak, std::abs (x[i] - mean));
        const double hysteresis = 0.05 * peak;

        double first = -1.0, last = -1.0;
        int crossings = 0;
        bool armed = false;
        for (size_t i = 1; i < size; ++i)
        {
            const double a = x[i - 1] - mean, b = x[i] - mean;
            if (a < -hysteresis)
                armed = true;
            if (armed && a < 0.0 && b >= 0.0)
            {
                armed = false;
                const double t = (double) (i - 1) + a / (a - b);
                if (first < 0.0)
                    first = t;
                else
                    ++crossings;
                last = t;
            }
        }
        return crossings > 0 ? rate * crossings / (last - first) : 0.0;
    }

    inline double frequencyOf (const std::vector<float>& x, double rate)
    {
        return frequencyOf (x.data(), x.size(), rate);
    }
}
