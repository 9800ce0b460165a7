#pragma once

#include "VoiceTuning.h"

#include <array>
#include <memory>

/** The six calibration records; voice i uses record i mod count. */
struct VoiceTuningSet
{
    VoiceTuningSet()
    {
        for (auto& record : records)
            record = std::make_unique<VoiceTuning>();
    }

    VoiceTuning& forVoice (int voiceIndex) noexcept { return *records[(size_t) (voiceIndex % count)]; }

    bool flag = false; // calibration lock (message thread only): loading a state keeps the records
    int count = 6;
    std::array<std::unique_ptr<VoiceTuning>, 6> records;
};
