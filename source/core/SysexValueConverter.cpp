/*
 * Converts parameter real values to 7-bit data bytes and back, choosing the mapping from a group
 * looked up by parameter ID. Both directions branch on that group and fall through to a shared
 * linear 0 ... 127 scale for IDs in no group.
 */
#include "core/SysexValueConverter.h"

#include "engine/shared/ParamIds.h"

#include <cmath>

namespace
{
    enum class Group { tune, fineTune, fourWay, threeWay, vcaEnvMode, modeSelect, linear };

    // Any ID not named below, unknown ones included, is linear.
    Group groupOf (const juce::String& id)
    {
        if (id == paramDco1Tune || id == paramDco2Tune)
            return Group::tune;
        if (id == paramDco2FineTune)
            return Group::fineTune;
        if (id == paramChorusMode || id == paramLfoWaveform)
            return Group::threeWay;
        if (id == paramVcaEnvMode)
            return Group::vcaEnvMode;
        if (id == paramAftertouchSelect || id == paramAssignModeSelect)
            return Group::modeSelect;

        for (const auto* fourWay : { &paramDco1Waveform, &paramDco2Waveform, &paramDco1Range, &paramDco2Range,
                                     &paramDco2CrossMod, &paramDcoDynamics, &paramDcoEnvMode, &paramMixerDynamics,
                                     &paramMixerEnvMode, &paramVcfDynamics, &paramVcfEnvMode, &paramVcaDynamics,
                                     &paramEnv1KeyFollow, &paramEnv2KeyFollow, &paramHpfCutoff })
            if (id == *fourWay)
                return Group::fourWay;

        return Group::linear;
    }

    // Lowest data byte of each semitone band, -12 ... 12.
    constexpr int tuneBandStart[25] = { 0, 8, 12, 16, 20, 24, 32, 36, 40, 44, 48, 52, 56,
                                        72, 76, 80, 84, 88, 92, 96, 104, 108, 112, 116, 120 };

    // Mode selectors: data byte 1 ... 6 and value 1 ... 5 (the two do not invert each other).
    constexpr int modeFromCc[7] = { 0, 1, 2, 0, 3, 4, 5 };
    constexpr int modeToCc[6] = { 0, 1, 2, 3, 4, 6 };

    int clamp7Bit (long value) { return (int) juce::jlimit (0L, 127L, value); }
}

int SysexValueConverter::getCcValue (juce::RangedAudioParameter& parameter)
{
    // toCcValue expects the real value, so the normalised one is converted first.
    return toCcValue (parameter.getParameterID(), parameter.convertFrom0to1 (parameter.getValue()));
}

int SysexValueConverter::toCcValue (const juce::String& id, float v)
{
    // NaN or infinite values are encoded as 0.
    if (! std::isfinite (v))
        v = 0.0f;

    switch (groupOf (id))
    {
        case Group::tune:
        {
            const auto s = juce::jmax (-12L, std::lround (v));
            if (s >= 12)
                return 127;
            // The byte is the middle of the semitone's band: 0 gives (56 + 72) / 2 = 64, -12 or
            // below gives (0 + 8) / 2 = 4, and 12 or above gives 127.
            return (tuneBandStart[s + 12] + tuneBandStart[s + 13]) / 2;
        }

        case Group::fineTune:
        {
            const auto x = juce::jlimit (-50.0f, 50.0f, 100.0f * v);
            // 1.26 steps per unit each side of the centre: 0.5 gives e = 63 and byte 127, -0.5
            // gives 0, and 0 gives 64.
            const auto e = std::lround (std::abs (x) * 1.26f);
            return clamp7Bit (v < 0.0f ? 63 - e : 64 + e);
        }

        case Group::fourWay:
        case Group::threeWay:
        {
            const auto n = (int) v;
            const auto maximum = groupOf (id) == Group::fourWay ? 3 : 2;
            // Truncated positions 0, 1, 2, 3 land mid-range on 16, 48, 80, 112; anything else
            // gives 16.
            return n >= 0 && n <= maximum ? 16 + 32 * n : 16;
        }

        case Group::vcaEnvMode:
            return v >= 0.5f ? 127 : 0;

        case Group::modeSelect:
        {
            const auto n = (int) v;
            return n >= 1 && n <= 5 ? modeToCc[n] : 0;
        }

        case Group::linear:
            break;
    }

    // Parameters whose range is wider than 0 ... 1 would leave 7 bits here.
    return clamp7Bit (std::lround (127.0f * v));
}

float SysexValueConverter::toRealValue (const juce::String& id, int c)
{
    switch (groupOf (id))
    {
        case Group::tune:
        {
            int s = 0;
            // Finds the last band starting at or below the byte: 64 gives 0, and 120 ... 127 give
            // 12.
            while (s < 24 && tuneBandStart[s + 1] <= c)
                ++s;
            return (float) (s - 12);
        }

        case Group::fineTune:
            // Bytes 63 and 64 both give 0; 0 gives -0.5 and 127 gives 63 / 126 = 0.5.
            return (float) (c - 63 - (c > 63 ? 1 : 0)) / 126.0f;

        case Group::fourWay:
            // Any byte in a 32-wide range recovers its position, e.g. 80 gives 2.
            return (float) juce::jlimit (0, 3, c / 32);

        case Group::threeWay:
            return (float) juce::jlimit (0, 2, c / 32);

        case Group::vcaEnvMode:
            return c > 63 ? 1.0f : 0.0f;

        case Group::modeSelect:
            return (float) (c >= 1 && c <= 6 ? modeFromCc[c] : 0);

        case Group::linear:
            break;
    }

    return (float) c / 127.0f;
}
