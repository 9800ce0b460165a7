#pragma once

#include "engine/VoiceTuning.h"

#include <array>
#include <atomic>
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

    // Calibration lock: while set, loading a state keeps the records. The editor
    // writes it; the state loader reads it on whichever thread loads.
    std::atomic<bool> flag { false };
    int count = 6;
    std::array<std::unique_ptr<VoiceTuning>, 6> records;
};
