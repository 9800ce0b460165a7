#pragma once

#include "engine/EqFilterSimple.h"
#include "engine/EqSetting.h"
#include "engine/EqSvfGainLUT.h"
#include "engine/IEqBellFlatTopLUTCallback.h"
#include "engine/StateVariableFilterMultiChannelHalden.h"

#include <algorithm>
#include <cmath>

/** Gain table for one stage of a flat-top bell's correcting bell: its entries
    follow the plateau gain of the band it serves, not the stage's own gain. */
class EqBellFlatTopLUT : public EqSvfGainLUT<StateVariableFilterMultiChannelHalden<2>>
{
public:
    EqBellFlatTopLUT (IEqBellFlatTopLUTCallback& owner, bool servesFirstBell)
        : callback (owner), isFirstBell (servesFirstBell) {}

    void buildTable (float, float, FLT_TYPE, float, float) override
    {
        callback.getMainSettingCallback (mainBand);
        const float from = mainBand.gain;
        const float to = mainBand.gain + mainBand.dynamicRange;
        minGainDb = std::min (from, to);
        maxGainDb = std::max (from, to);
        const double count = std::ceil ((maxGainDb - minGainDb) * 2.0) + 1.0;
        entryCount = count >= 1.0 ? static_cast<int> (std::min (count, static_cast<double> (maxEntries))) : 0;

        for (int j = 0; j < entryCount; ++j)
        {
            callback.calculateFilterForTableCallback (static_cast<float> (minGainDb + 0.5 * j), firstBellBand, secondBellBand);
            const auto& bell = isFirstBell ? firstBellBand : secondBellBand;
            const float stages = static_cast<float> (EqFilterSimple::getNumStages (bell.dbOctave));
            entries[(size_t) j] = designAt (bell.gain / stages, bell.frequency, bell.q, BELL);
        }
    }

    // The table runs over the band's plateau gain; the per-stage offsets the
    // cascade passes are scaled back to that gain.
    EqSvfCoefficients sample (float, float offsetDb) override
    {
        const float stages = static_cast<float> (EqFilterSimple::getNumStages (mainBand.dbOctave));
        return lookUp (std::clamp (mainBand.gain + offsetDb * stages, -36.0f, 36.0f));
    }

    EqSetting mainBand;
    EqSetting firstBellBand;
    EqSetting secondBellBand;
    IEqBellFlatTopLUTCallback& callback;
    bool isFirstBell;

};
