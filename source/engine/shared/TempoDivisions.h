#pragma once

/** The tempo divisions that the LFO and the arpeggiator sync to: their names,
    which the engine shows as rate texts and the parameter texts read back,
    and their factors (rate at tempo t = t / 15 * factor, in Hz for the LFO,
    in steps per second for the arpeggiator). */
struct TempoDivisions
{
    static constexpr int numLfo = 32;
    static const char* lfoName (int index);
    static double lfoFactor (int index);

    /** The arpeggiator's free rate runs from 0.5 to 25 steps per second. */
    static constexpr float arpMinRate = 0.5f, arpMaxRate = 25.0f;
    static constexpr int numArp = 18;

    static const char* arpName (int i)
    {
        static constexpr const char* names[numArp] = {
            "1/2", "1/4.", "1/2T", "1/4", "1/8.", "1/4T", "1/8", "1/16.", "1/8T",
            "1/16", "1/32.", "1/16T", "1/32", "1/64.", "1/32T", "1/64", "1/128.", "1/64T"
        };
        return names[i < 0 ? 0 : i >= numArp ? numArp - 1 : i];
    }

    static double arpFactor (int i)
    {
        // Kept as they stand, "1/64" included (the same as "1/32T").
        static constexpr float factors[numArp] = {
            0.125f, 1.0f / 6.0f, 0.1875f, 0.25f, 1.0f / 3.0f, 0.375f, 0.5f, 2.0f / 3.0f, 0.75f,
            1.0f, 4.0f / 3.0f, 1.5f, 2.0f, 8.0f / 3.0f, 3.0f, 3.0f, 4.0f, 4.5f
        };
        return factors[i < 0 ? 0 : i >= numArp ? numArp - 1 : i];
    }
};
