#pragma once

class EqSetting;

/** What a flat-top gain table needs from its bell: the correcting bells for a
    given plateau gain, and a copy of the band it serves. */
class IEqBellFlatTopLUTCallback
{
public:
    virtual void calculateFilterForTableCallback (float gainDb, EqSetting& firstBell, EqSetting& secondBell) = 0;
    virtual void getMainSettingCallback (EqSetting& copy) = 0;

protected:
    ~IEqBellFlatTopLUTCallback() = default;
};
