#include "core/AudioUtils.h"

#include <cmath>

namespace
{
    struct SyncDivision
    {
        const char* label;
        float length;
    };

    // Entries are grouped by note value with straight, then triplet, then dotted, so the index
    // rises in steps of one twentieth of the control range.
    constexpr SyncDivision delaySyncDivisions[] = {
        { "1/16", 3.75f },  { "1/16T", 2.4999998f }, { "1/16.", 5.625f },
        { "1/8", 7.5f },    { "1/8T", 4.9999995f },  { "1/8.", 11.25f },
        { "1/4", 15.0f },   { "1/4T", 9.999999f },   { "1/4.", 22.5f },
        { "1/2", 30.0f },   { "1/2T", 19.999998f },  { "1/2.", 45.0f },
        { "1/1", 60.0f },   { "1/1T", 39.999996f },  { "1/1.", 90.0f },
        { "2/1", 120.0f },  { "2/1T", 79.99999f },   { "2/1.", 180.0f },
        { "4/1", 240.0f },  { "4/1T", 159.99998f },  { "4/1.", 360.0f },
    };

    int delaySyncIndex (float value) noexcept
    {
        constexpr int last = (int) std::size (delaySyncDivisions) - 1;
        // NaN or out-of-range control values pick the nearest end of the table.
        const float scaled = std::isfinite (value) ? value * 20.0f + 0.5f : 0.0f;
        return juce::jlimit (0, last, (int) std::floor (juce::jlimit (0.0f, (float) last, scaled)));
    }
}

juce::String AudioUtils::getDelaySyncTimeAndText (float& value)
{
    const int index = delaySyncIndex (value);
    // The caller's value is overwritten by the division's length, so the same variable then
    // carries the length and no longer the control value.
    value = delaySyncDivisions[index].length;
    return delaySyncDivisions[index].label;
}

float AudioUtils::getDelaySyncTime (float value) noexcept
{
    return delaySyncDivisions[delaySyncIndex (value)].length;
}
