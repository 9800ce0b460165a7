#pragma once

#include "engine/EqFilterSimple.h"
#include "engine/EqParameterSmoother.h"
#include "engine/EqSetting.h"
#include "engine/IEqBellFlatTopLUTCallback.h"

/** A bell with a flat top: a pair of opposite high shelves at the plateau's
    edges raises the region between them, and two correcting bells fill the
    dip the shelves leave at the centre. Owned by its band filter; runs on the
    owner's thread. */
class EqFlatTopBellCalculator : public IEqBellFlatTopLUTCallback
{
public:
    explicit EqFlatTopBellCalculator (EqSetting& bandToServe);

    void process (float& left, float& right);
    void processBuffer (float* left, float* right, int numSamples);
    void updateSettingsDirectViewEq (float gainDb);
    float getMagnitudeInDecibel (float frequency);
    void reset();
    void setSampleRate (float rate);
    void setGainBuffer (float* gainOffsets);

    void updateShelfFilterForBellOctaveSettings (EqSetting& main, EqSetting& upperBand, EqSetting& lowerBand, float gainDb);
    void updateBell (float gainDb, EqSetting& main, EqFilterSimple& reference, EqSetting& lowerBand,
                     EqSetting& firstBand, EqSetting& secondBand);
    static void copyFromWithoutTypeAndDynamics (const EqSetting& from, EqSetting& to);

    void calculateFilterForTableCallback (float gainDb, EqSetting& firstBand, EqSetting& secondBand) override;
    void getMainSettingCallback (EqSetting& copy) override;

    EqSetting lowerShelfBand, upperShelfBand, tableShelfBand, referenceShelfBand, firstBellBand, secondBellBand;
    EqFilterSimple lowerShelf { lowerShelfBand };
    EqFilterSimple upperShelf { upperShelfBand };
    EqFilterSimple tableShelf { tableShelfBand };
    EqFilterSimple referenceShelf { referenceShelfBand };
    EqFilterSimple firstBell { firstBellBand };
    EqFilterSimple secondBell { secondBellBand };
    EqSetting& mainBand;
    EqParameterSmoother gainSmoother { 0.001f };

private:
    void copyDynamicsToCascades();
};
