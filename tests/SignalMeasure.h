#pragma once

// Signal measurements shared by the unit and host tests.

#include <cstddef>
#include <vector>

namespace kivtest
{
    /** Frequency from the rising zero crossings of a signal with its mean removed. */
    inline double frequencyOf (const std::vector<float>& x, double rate)
    {
        double mean = 0.0;
        for (float v : x)
            mean += v;
        mean /= (double) x.size();

        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (size_t i = 1; i < x.size(); ++i)
        {
            const double a = x[i - 1] - mean, b = x[i] - mean;
            if (a < 0.0 && b >= 0.0)
            {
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
}
