#pragma once

/** How the graph spreads an edit of one band over the other selected bands:
    each slot gets the index of the band that was edited (the source) first. */
class IMultiSelectionCallback
{
public:
    virtual void setEnabled (int source, bool enabled) = 0;
    virtual void setMode (int source, int mode) = 0;
    virtual void setGain (int source, float gainAtGestureStart, float newGain) = 0;
    virtual void setQDelta (int source, float delta) = 0;
    virtual void setFrequencyFactor (int source, float factor) = 0;
    virtual void setDynamicEnabled (int source, bool enabled) = 0;
    virtual void setDynamicSideGain (int source, bool sideChain) = 0;
    virtual void setDynamicAutoThreshold (int source, bool autoThreshold) = 0;
    virtual void setDynamicRangeDelta (int source, float delta) = 0;
    virtual void setDynamicThresholdDb (int source, float thresholdDb) = 0;
    virtual void setDynamicAttack (int source, float seconds) = 0;
    virtual void setDynamicRelease (int source, float seconds) = 0;
    virtual void setDbOctave (int source, int dbOctave) = 0;
    virtual ~IMultiSelectionCallback() = default;
};
