#pragma once

/** A band filter: stereo and mono processing, sample by sample or by block,
    plus the display pair the EQ editor draws its curves with. */
class EqFilterBase
{
public:
    virtual ~EqFilterBase() = default;

    virtual void process (float& left, float& right) = 0;
    virtual void process (float& sample) = 0;
    /** right may be null: mono. */
    virtual void processBuffer (float* left, float* right, int numSamples) = 0;
    virtual void processBuffer (float* samples, int numSamples) = 0;
    /** Per-sample gain offsets in dB for the dynamics path; not owned. */
    virtual void setGainBuffer (float* gainOffsets) = 0;
    virtual void reset() = 0;
    virtual void setSampleRate (float rate) = 0;
    virtual float getMagnitudeInDecibel (float frequency) = 0;
    /** Designs at once without smoothing, for drawing. */
    virtual void updateSettingsDirectViewEq (float gainDb) = 0;
};
