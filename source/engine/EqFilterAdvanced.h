#pragma once

#include "engine/EqFilterBase.h"
#include "engine/EqFilterSimple.h"
#include "engine/EqFlatTopBellCalculator.h"
#include "engine/EqSetting.h"

/** The band filter of the parametric EQ. Most bands run one cascade; bell,
    notch and band-pass bands with a slope above 0 build wider shapes from
    several cascades (flat-top bell, wide notch, steep band pass). Runs on the
    audio thread; the editor's display copies run on the message thread. */
class EqFilterAdvanced : public EqFilterBase
{
public:
    explicit EqFilterAdvanced (EqSetting& bandToFilter);

    void process (float& left, float& right) override;
    void process (float& sample) override;
    void processBuffer (float* left, float* right, int numSamples) override;
    void processBuffer (float* samples, int numSamples) override;
    void setGainBuffer (float* gainOffsets) override;
    void reset() override;
    void setSampleRate (float rate) override;
    float getMagnitudeInDecibel (float frequency) override;
    void updateSettingsDirectViewEq (float gainDb) override;

    EqSetting& band;
    EqSetting referenceHighPassBand, referenceLowPassBand;
    EqFilterSimple referenceHighPass { referenceHighPassBand };
    EqFilterSimple referenceLowPass { referenceLowPassBand };
    float referenceSampleRate = 44100.0f;
    float referenceFrequency = 1000.0f;
    EqFilterSimple mainFilter;
    EqSetting notchBand, highPassBand, lowPassBand;
    EqFlatTopBellCalculator flatTopBell;
    EqFilterSimple notchFilter { notchBand };
    EqFilterSimple highPassFilter { highPassBand };
    EqFilterSimple lowPassFilter { lowPassBand };
    float sampleRate = 44100.0f;
    float bandPassGain = 1.0f;

private:
    enum class Shape { ordinary, steepBandPass, wideNotch, flatTopBell };
    Shape currentShape() const;
    void recomputeBandPass();
    void recomputeWideNotch();
    void copyIntoSubBand (EqSetting& subBand) const;
};
