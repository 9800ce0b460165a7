#pragma once

// The golden renders' check: a played scene at fixed points against values
// recorded from the straightforward control code.

#include "VoiceScenes.h"
#include "engine/voice/FilterHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace voicegolden
{
    /** The voice filter's forms this processor runs: its multiply-adds fused
        (where it has FMA) and unfused. The fused form's output was recorded. */
    inline std::vector<bool> filterForms()
    {
        return processorHasFma() ? std::vector<bool> { true, false } : std::vector<bool> { false };
    }

    /** How close a form must come to the recording, in parts of the scene's
        peak: the fused form within its last bits, the unfused one within -80 dB
        (its roundings differ at each filter step; the scenes put it within
        -92 dB of the fused one). */
    inline float tolerance (bool fused) { return fused ? 1.0e-6f : 1.0e-4f; }

    /** Puts the filters' default form back when a test ends. */
    struct FilterFormRestore
    {
        ~FilterFormRestore() { FilterHandler::fuseByDefault (true); }
    };

    /** Left and right pairs at the recorded points, by scene name. */
    using Recorded = std::map<std::string, std::vector<float>>;

    constexpr int points = 24; // recorded points per scene

    inline std::vector<float> pick (const voicescenes::Render& r)
    {
        std::vector<float> out;
        const size_t stride = r.left.size() / points;
        for (size_t i = stride / 2 + 7; i < r.left.size(); i += stride)
            out.insert (out.end(), { r.left[i], r.right[i] });
        return out;
    }

    /** A scene without recorded values prints them, to be recorded, and fails. */
    inline void expectRecorded (const std::string& name, const voicescenes::Render& render, const Recorded& recorded,
                                float tolerance = 1.0e-6f)
    {
        SCOPED_TRACE (name);
        const auto values = pick (render);
        const auto found = recorded.find (name);
        if (found == recorded.end())
        {
            std::printf ("        { \"%s\",\n          { ", name.c_str());
            for (size_t i = 0; i < values.size(); ++i)
                std::printf ("%.9gf%s", (double) values[i], i + 1 == values.size() ? " } },\n" : i % 6 == 5 ? ",\n            " : ", ");
            ADD_FAILURE() << "no recorded values";
            return;
        }
        const auto& expected = found->second;
        ASSERT_EQ (values.size(), expected.size());
        float peak = 0.0f;
        for (float g : expected)
            peak = std::max (peak, std::abs (g));
        ASSERT_GT (peak, 1.0e-3f); // the scene must sound at the recorded points
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_NEAR (values[i], expected[i], tolerance * peak) << "value " << i;
    }
}
