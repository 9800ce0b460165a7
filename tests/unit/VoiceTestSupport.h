#pragma once

// Small helpers for rendering the voices without a host.

#include "engine/ParamHelper.h"
#include "engine/VoiceManager.h"
#include "SignalMeasure.h"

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

    inline double cents (double f, double reference) { return 1200.0 * std::log2 (f / reference); }
}
