#include "EqSetting.h"

#include <algorithm>

EqSetting::EqSetting (const EqSetting& other)
{
    copyStoredFields (other);
}

// Assignment carries the same fields as a copy; the editor's own links and
// flags of the target (callback, repaint flag, bypass, gesture start) stay.
EqSetting& EqSetting::operator= (const EqSetting& other)
{
    if (this != &other)
        copyStoredFields (other);

    return *this;
}

void EqSetting::copyStoredFields (const EqSetting& other)
{
    dirty.store (other.dirty.load());
    on = other.on;
    enabled = other.enabled;
    gain = other.gain;
    gainScale = other.gainScale;
    dbOctave = other.dbOctave;
    mode = other.mode;
    frequency = other.frequency;
    q = other.q;
    type = other.type;
    dynamicEnabled = other.dynamicEnabled;
    dynamicAutoThreshold = other.dynamicAutoThreshold;
    dynamicRange = other.dynamicRange;
    dynamicSideChain = other.dynamicSideChain;
    dynamicThreshold = other.dynamicThreshold;
    dynamicAttack = other.dynamicAttack;
    dynamicRelease = other.dynamicRelease;
    crossoverFilter = other.crossoverFilter;
}

void EqSetting::setOn (bool newOn)
{
    on = newOn;
    dirty.exchange (true);
}

void EqSetting::setEnabled (bool newEnabled)
{
    enabled = newEnabled;
    dirty.exchange (true);
}

void EqSetting::setGain (float newGain)
{
    gain = newGain;
    dirty.exchange (true);
    changed = true;
}

void EqSetting::setQ (float newQ)
{
    q = newQ;
    dirty.exchange (true);
    changed = true;
}

void EqSetting::setFrequency (float newFrequency)
{
    frequency = newFrequency;
    dirty.exchange (true);
    changed = true;
}

void EqSetting::setDbOctave (int newDbOctave)
{
    dbOctave = newDbOctave;
    dirty.exchange (true);
    changed = true;
}

void EqSetting::setMode (int newMode)
{
    mode = newMode;
    dirty.exchange (true);
}

void EqSetting::setDynamicEnabled (bool newEnabled)
{
    dynamicEnabled = newEnabled;
    dynamicGainOffset.store (0.0f, std::memory_order_relaxed);
    changed = true;
    dynamicDirty = true;
}

void EqSetting::setDynamicAutoThreshold (bool newAutoThreshold)
{
    dynamicAutoThreshold = newAutoThreshold;
    dirty.exchange (true);
    changed = true;
    dynamicDirty = true;
}

void EqSetting::setDynamicRange (float newRange)
{
    dynamicRange = newRange;
    dynamicDirty = true;
}

void EqSetting::setDynamicThreshold (float newThreshold)
{
    dynamicThreshold = newThreshold;
    dynamicDirty = true;
}

void EqSetting::setDynamicAttack (float newAttack)
{
    dynamicAttack = newAttack;
    dynamicDirty = true;
}

void EqSetting::setDynamicRelease (float newRelease)
{
    dynamicRelease = newRelease;
    dynamicDirty = true;
}

void EqSetting::setDynamicSideChain (bool newSideChain)
{
    dynamicSideChain = newSideChain;
    dynamicDirty = true;
}

void EqSetting::setType (Type newType)
{
    type = newType;
    const int t = static_cast<int> (newType);
    const bool known = t >= Bell && t <= AllPass;

    if (t == Notch || t == Tilt || ! known)
        setDbOctave (0);

    if (! isGainType (t))
        setGain (0.0f);

    if (! canHaveDynamics (t))
    {
        setDynamicEnabled (false);
        dirty.exchange (true);
    }

    dirty.exchange (true);
    changed = true;
}

void EqSetting::reset()
{
    setOn (false);
    setEnabled (false);
    setGain (0.0f);
    setQ (0.70710677f);
    setFrequency (1000.0f);
    type = Bell;
    dirty.exchange (true);
    changed = true;
    setDbOctave (0);
    setMode (0);
    setDynamicEnabled (false);
    setDynamicAutoThreshold (true);
    setDynamicRange (-3.0f);
    setDynamicThreshold (-20.0f);
    setDynamicAttack (0.025f);
    setDynamicRelease (0.1f);
    setDynamicSideChain (false);
    crossoverFilter = false;
    gainScale = 1.0f;
    dynamicGainOffset.store (0.0f, std::memory_order_relaxed);
    dirty.exchange (true);
    changed = true;
}
