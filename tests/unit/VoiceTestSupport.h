#pragma once

// Small helpers for rendering the voices without a host.

#include "engine/ParamHelper.h"
#include "engine/VoiceManager.h"

#include <cmath>
#include <vector>

namespace kivtest
{
    /** A voice manager on its own shared state, at a given rate, with the
        parameter defaults the listener would write. */
    struct VoiceRig
    {
        explicit VoiceRig (float rate = 48000.0f)
        {
            paramHelper.volume = 0.5f;
            manager.setSampleRate (rate);
            manager.setVoiceCount (6);
        }

        /** Renders n samples of the summed voices (left channel). */
        std::vector<float> render (int n)
        {
            std::vector<float> out ((size_t) n);
            for (auto& x : out)
            {
                float l = 0.0f, r = 0.0f;
                paramHelper.drift = paramHelper.pitchInstability.process();
                ++paramHelper.sampleCount;
                for (auto& v : manager.voices)
                    v->process (l, r);
                x = l;
            }
            return out;
        }

        ParamHelper paramHelper;
        VoiceManager manager { paramHelper };
    };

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

    inline double cents (double f, double reference) { return 1200.0 * std::log2 (f / reference); }
}
