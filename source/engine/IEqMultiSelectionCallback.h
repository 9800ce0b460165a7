#pragma once

/** The editor's per-band forwarder to its multi-selection handler, through
    which an edit of the selected band could be spread over the other selected
    bands. The band record only holds it: its setters never call it (a state
    load through the setters must not spread). Message thread only. */
class IEqMultiSelectionCallback
{
public:
    virtual ~IEqMultiSelectionCallback() = default;

    virtual void setEnabled (bool enabled) = 0;
    virtual void setMode (int mode) = 0;
    virtual void setGain (float startGain, float newGain) = 0;
    virtual void setQDelta (float delta) = 0;
    virtual void setFrequencyFactor (float factor) = 0;
    virtual void setDynamicEnabled (bool enabled) = 0;
    virtual void setDynamicSideGain (bool sideChain) = 0;
    virtual void setDynamicAutoThreshold (bool autoThreshold) = 0;
    virtual void setDynamicRangeDelta (float delta) = 0;
    virtual void setDynamicThresholdDb (float thresholdDb) = 0;
    virtual void setDynamicAttackSec (float attackSeconds) = 0;
    virtual void setDynamicReleaseSec (float releaseSeconds) = 0;
    virtual void setDbOctave (int dbOctave) = 0;
};
