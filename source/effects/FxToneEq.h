#pragma once

#include "engine/EqFilterSimple.h"
#include "engine/EqSetting.h"

#include <array>

/** The two-band tone filter of the delay and the reverb: a high pass and a low
    pass whose corners the owner's parameter listener moves.

    Threading: the corner setters run on whichever thread changes a parameter
    and reach the filters through the bands' dirty flags; processing, `reset`
    and `setSampleRate` run on the audio thread. */
class FxToneEq
{
public:
    /** Both bands get the same Q and gain (the tone filters differ only there). */
    FxToneEq (float q, float gainDb);

    void setHighPassFrequency (float hz) { bands[highPass].setFrequency (hz); }
    void setLowPassFrequency (float hz) { bands[lowPass].setFrequency (hz); }
    float getHighPassFrequency() const noexcept { return bands[highPass].frequency; }
    float getLowPassFrequency() const noexcept { return bands[lowPass].frequency; }

    /** The filters take the rate; their parameters glide in from the bands. */
    void setSampleRate (float rate);
    /** Clears the filters' states and jumps them to the bands' settings. */
    void reset();

    void process (float& sample);
    void process (float& left, float& right);
    /** a.process (xa) and b.process (xb), the two filters side by side. */
    static void processSideBySide (FxToneEq& a, FxToneEq& b, float& xa, float& xb);

    /** Whether both bands are settled (EqFilterSimple::settle): then the
        `...Settled` forms stand in for `process` and `processSideBySide`
        until the block ends. Asked once per block, before its first sample. */
    bool settle() noexcept
    {
        const bool high = highPassFilter.settle();
        return lowPassFilter.settle() && high;
    }
    void processSettled (float& left, float& right) noexcept
    {
        highPassFilter.processSettled (left, right);
        lowPassFilter.processSettled (left, right);
    }
    static void processSideBySideSettled (FxToneEq& a, FxToneEq& b, float& xa, float& xb) noexcept
    {
        EqFilterSimple::processSideBySideSettled (a.highPassFilter, b.highPassFilter, xa, xb);
        EqFilterSimple::processSideBySideSettled (a.lowPassFilter, b.lowPassFilter, xa, xb);
    }

    /** Whether a zero on `channel` would come out as a zero and change nothing. */
    bool isSteadyAndSilent (int channel) const noexcept
    {
        return highPassFilter.isSteadyAndSilent (channel) && lowPassFilter.isSteadyAndSilent (channel);
    }

    /** Response of both bands in dB (6 x log2 of the magnitude), from the current coefficients. */
    float getMagnitudeInDecibel (float frequency);

private:
    static constexpr size_t highPass = 0, lowPass = 1;

    std::array<EqSetting, 2> bands;
    EqFilterSimple highPassFilter { bands[highPass] };
    EqFilterSimple lowPassFilter { bands[lowPass] };

    FxToneEq (const FxToneEq&) = delete;
    FxToneEq& operator= (const FxToneEq&) = delete;
};
